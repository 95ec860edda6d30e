// The sequence doctor, the combination and the text export, driven by number through the frame's
// dispatchers: windows 21 and 22, the slots they fill, the catalogue's treatment complexes (held
// locally or downloaded from the loopback vendor server) and the text file on disk.
#include <gtest/gtest.h>

#include "core/ksq_format.h"
#include "sequence_support.h"
#include "sequences/combine.h"
#include "sequences/doctor.h"
#include "sequences/sequence_view.h"
#include "sequences/text_export.h"
#include "vendor_server/vendor_server.h"

using namespace wbtest;

namespace {

// Builds the four bytes by shifting, lowest byte first, so the result doesn't depend on the host's
// byte order: 258 becomes 02 01 00 00. The cast to uint32_t keeps the shift well defined for
// negative values; -1 gives four FF bytes.
std::string le32Bytes(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xFF);
    return s;
}

// The last line gets its CR LF too, so blocks can be joined without a separator; an empty list
// gives an empty string.
std::string crlf(const std::vector<std::string> &lines) {
    std::string s;
    for (const auto &l : lines) s += common::utf8ToCp1252(l) + "\r\n";
    return s;
}

class SequenceWork : public SequenceViewTest {
protected:
    // A catalogue with two treatment complexes (the first held locally) and one other sequence.
    void writeCatalogue() {
        // The version and the number after it are repeated in the local index and the group file
        // below. Change them together, or the three files no longer describe the same catalogue
        // state.
        std::string index = "KSQ #V2.25#1700000000\r\n";
        // The counts are binary and sit between text lines: one byte for the two media, then four
        // bytes each for the groups and the sequences. A line added to a block needs its count
        // raised as well.
        index += char(2);
        index += crlf({"1 Substanz", "2 Mensch"});
        index += le32Bytes(2) + crlf({"1.01.Mineralien", "1.07.Behandlungskomplexe"});
        // An ID is the first four dotted parts, as in 1.07.0001.3, and the name follows. The last
        // entry shares group number 07 but starts with 2, so it checks that the doctor's list
        // doesn't go by the group number alone.
        index +=
            le32Bytes(4) + crlf({"1.01.0001.5.Magnesium.Muedigkeit", "1.07.0001.3.Komplex Entgiftung.Leber",
                                 "1.07.0002.1.Komplex Schlaf.Ruhe", "2.07.0001.2.Kein Komplex.x"});
        writeFile(dir / "PSD/KSQ_index.dat", index);
        // Leaving 1.07.0002.1 out of the local index is what sends the second complex down the
        // download path in the later tests.
        writeFile(dir / "PSD/LocalIndexKSQ.dat",
                  wb::serializeLocalIndex("V2.25", 1700000000, {"1.07.0001.3"}));
        // The line's key is the ID without its dots: 1.07.0001.3 becomes 10700013, and the file
        // name 107 comes from 1 and 07. SeqLen has to match the number of codes after it, here 2,
        // 3 and 4.
        writeFile(dir / "PSD/107.psd",
                  wb::serializeGroupFile("V2.25", 1700000000, {"10700013;x;SeqLen=3;2;3;4;"}));
    }

    // The files must be on disk before the two reads, which load the index and then the list of
    // locally held sequences.
    void openWithCatalogue() {
        writeCatalogue();
        openMainWindow();
        ASSERT_TRUE(ctx->catalogue.Read_KSQindex());
        ASSERT_EQ(ctx->catalogue.Read_LocalIndexKSQ(), 1);
    }

    void command(int cmd) {
        ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, cmd)) << cmd;
        turn();
    }
    // Fails if the gadget doesn't take the click, for example because its window is disabled. A
    // test that expects a refused click calls app.clickGadget itself.
    void click(int gadget) {
        ASSERT_TRUE(app.clickGadget(gadget)) << gadget;
        turn();
    }
    void choose(int gadget, int item) {
        ASSERT_TRUE(app.chooseItem(gadget, item));
        turn();
    }

    // The dialogs and messages shown, without the open dialogs of the sequence files.
    std::vector<gui::ScriptedDialogs::Asked> shown() const {
        // Keeps the order in which the dialogs were asked, so shown()[0] is the first message of
        // the test. Without the filter, opening sequences would add entries and upset the counts.
        std::vector<gui::ScriptedDialogs::Asked> out;
        for (const auto &a : dialogs.asked())
            if (a.kind != gui::ScriptedDialogs::Kind::OpenFile) out.push_back(a);
        return out;
    }

    std::vector<int> slotCodes(int slot) const {
        std::vector<int> out;
        for (const wb::SequenceElement &e : wb::sequenceView(*ctx).state().elements)
            if (e.slot == slot) out.push_back(e.code);
        return out;
    }
};

// ---- the sequence doctor ------------------------------------------------------------------------

TEST_F(SequenceWork, DoctorWindowListsTheTreatmentComplexes) {
    openWithCatalogue();
    openSequence(writeSequence("A.KSQ", {2, 1, 5, 6}));
    EXPECT_TRUE(app.menuItemEnabled(wb::kMenuMain, wb::kCmdDoctor));
    EXPECT_TRUE(app.toolBarButtonEnabled(wb::kToolBarMain, wb::kTbDoctor));
    ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarMain, wb::kTbDoctor));
    turn();

    ASSERT_TRUE(app.windowExists(wb::kWinSequenceDoctor));
    EXPECT_EQ(app.windowTitle(wb::kWinSequenceDoctor), "KORVEX Sequenz-Doktor:");
    EXPECT_EQ(app.windowRect(wb::kWinSequenceDoctor).w, 540);
    EXPECT_EQ(app.windowRect(wb::kWinSequenceDoctor).h, 300);
    EXPECT_EQ(app.text(wb::kGadDoctorFrame), "Modifikation:");
    EXPECT_EQ(app.text(wb::kGadDoctorMarkersOnly), "Nur Marker für Störungen setzen");
    EXPECT_EQ(app.text(wb::kGadDoctorWithComplex), "Behandlungskomplex erstellen");
    EXPECT_EQ(app.text(wb::kGadDoctorListFrame), "Datenbank für Behandlungskomplexe:");
    EXPECT_EQ(app.state(wb::kGadDoctorMarkersOnly), 1);
    EXPECT_FALSE(app.enabled(wb::kGadDoctorList));
    EXPECT_EQ(app.columnTitle(wb::kGadDoctorList, 0), "Sequenzkomplex");
    EXPECT_EQ(app.columnTitle(wb::kGadDoctorList, 1), "Sequenz-ID");
    EXPECT_EQ(app.columnWidth(wb::kGadDoctorList, 0), 200);
    ASSERT_EQ(app.countItems(wb::kGadDoctorList), 2);
    EXPECT_EQ(app.itemText(wb::kGadDoctorList, 0, 0), "Komplex Entgiftung");
    EXPECT_EQ(app.itemText(wb::kGadDoctorList, 0, 1), "1.07.0001.3");
    EXPECT_EQ(app.itemText(wb::kGadDoctorList, 1, 0), "Komplex Schlaf");
    EXPECT_NE(app.itemImage(wb::kGadDoctorList, 0), app.itemImage(wb::kGadDoctorList, 1));

    // The complex option opens the list; "Erstellen" waits for a row.
    click(wb::kGadDoctorWithComplex);
    EXPECT_TRUE(app.enabled(wb::kGadDoctorList));
    EXPECT_FALSE(app.enabled(wb::kGadDoctorCreate));
    choose(wb::kGadDoctorList, 1);
    EXPECT_TRUE(app.enabled(wb::kGadDoctorCreate));
    click(wb::kGadDoctorMarkersOnly);
    EXPECT_FALSE(app.enabled(wb::kGadDoctorList));
    EXPECT_TRUE(app.enabled(wb::kGadDoctorCreate));
    click(wb::kGadDoctorCancel);
    EXPECT_FALSE(app.windowExists(wb::kWinSequenceDoctor));
    EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 1);

    // The close box closes the window.
    command(wb::kCmdDoctor);
    ASSERT_TRUE(app.requestClose(wb::kWinSequenceDoctor));
    turn();
    EXPECT_FALSE(app.windowExists(wb::kWinSequenceDoctor));
}

TEST_F(SequenceWork, MarkersOnlyGoIntoTheNextSlots) {
    openWithCatalogue();
    openSequence(writeSequence("A.KSQ", {2, 1, 1, 1, 6, 9, 5, 9, 3}));
    command(wb::kCmdDoctor);
    click(wb::kGadDoctorCreate);

    EXPECT_FALSE(app.windowExists(wb::kWinSequenceDoctor));
    EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 2);
    EXPECT_EQ(slotCodes(1), (std::vector<int>{2, 1, 1, 1, 6, 9, 5, 9, 3}));
    EXPECT_EQ(slotCodes(2), (std::vector<int>{2, 1, 0, 13, 1, 6, 9, 0, 13, 5, 0, 13, 9, 3}));
    EXPECT_EQ(app.text(wb::kGadSlotFrame2), "Generierte Behandlungssequenz aus A.KSQ");
    EXPECT_EQ(app.state(wb::kGadSlotOption2), 1);
    EXPECT_TRUE(app.enabled(wb::kGadSlotOption2));
    EXPECT_EQ(app.text(wb::kGadMainStatus), "Gesamt: 23 Elemente geöffnet");
    EXPECT_TRUE(app.menuItemEnabled(wb::kMenuMain, wb::kCmdCombine));
    // Slot 2 is drawn: its third box is the marker 0 (black), its fourth the marker 13 (white).
    EXPECT_TRUE(sameColour(boxAt(3, 225), gui::kBlack));
    EXPECT_TRUE(sameColour(boxAt(4, 225), gui::kWhite));
    EXPECT_TRUE(sameColour(boxAt(15, 225), background()));

    // From the selected slot 1 again: the result goes into slot 3, and the doctor is done.
    click(wb::kGadSlotOption1);
    command(wb::kCmdDoctor);
    click(wb::kGadDoctorCreate);
    EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 3);
    EXPECT_EQ(slotCodes(3), slotCodes(2));
    EXPECT_EQ(app.text(wb::kGadSlotFrame3), "Generierte Behandlungssequenz aus A.KSQ");
    EXPECT_FALSE(app.toolBarButtonEnabled(wb::kToolBarMain, wb::kTbDoctor));
    EXPECT_FALSE(app.menuItemEnabled(wb::kMenuMain, wb::kCmdDoctor));
    for (const wb::SequenceElement &e : wb::sequenceView(*ctx).state().elements) {
        if (e.slot > 1) {
            EXPECT_EQ(e.number, 0);
        }
    }
}

TEST_F(SequenceWork, LocalTreatmentComplexPrecedesTheMarkedCopy) {
    openWithCatalogue();
    openSequence(writeSequence("A.KSQ", {6, 5, 5}));
    command(wb::kCmdDoctor);
    click(wb::kGadDoctorWithComplex);
    choose(wb::kGadDoctorList, 0);
    click(wb::kGadDoctorCreate);

    EXPECT_EQ(slotCodes(2), (std::vector<int>{2, 3, 4, 6, 5, 0, 13, 5}));
    // The complex's records carry the source's title and its medium code; the copy's neither.
    const auto &el = wb::sequenceView(*ctx).state().elements;
    ASSERT_EQ(el.size(), 11u);
    EXPECT_EQ(el[3].name, "A.KSQ");
    EXPECT_EQ(el[3].number, 1);
    EXPECT_EQ(el[6].name, "");
    EXPECT_EQ(el[6].number, 0);
    EXPECT_TRUE(ctx->catalogue.groupLines().empty());
    EXPECT_TRUE(shown().empty());
}

TEST_F(SequenceWork, ADamagedTreatmentComplexIsToldAsTheDatabaseWindowTellsIt) {
    openWithCatalogue();
    // The local line claims more elements than it holds.
    writeFile(dir / "PSD/107.psd", wb::serializeGroupFile("V2.25", 1700000000, {"10700013;x;SeqLen=5;2;3;"}));
    openSequence(writeSequence("A.KSQ", {6, 5, 5}));
    command(wb::kCmdDoctor);
    click(wb::kGadDoctorWithComplex);
    choose(wb::kGadDoctorList, 0);
    dialogs.queueMessage(gui::MsgResult::Ok);
    click(wb::kGadDoctorCreate);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].title, "Fehler!");
    EXPECT_EQ(shown()[0].text, "Datei 107.psd fehlerhaft!");
    EXPECT_FALSE(app.windowExists(wb::kWinSequenceDoctor));
    EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 1);
    EXPECT_EQ(slotCodes(2), std::vector<int>{});
}

TEST_F(SequenceWork, TreatmentComplexNotHeldLocallyIsDownloadedFirst) {
    std::filesystem::create_directories(site / "KORVEX/KSQ");
    // The served group file holds both complexes, while the local 107.psd has just the first. The
    // codes 11 and 12 can therefore only come from the download.
    writeFile(site / "KORVEX/KSQ/107.psd",
              wb::serializeGroupFile("V2.25", 1700000000,
                                     {"10700013;x;SeqLen=3;2;3;4;", "10700021;y;SeqLen=2;11;12;"}));
    server = std::make_unique<tools::VendorServer>(site.path());
    ASSERT_TRUE(server->start());
    openWithCatalogue();
    // Set after the server has started and the main window is open, but before "Erstellen"
    // triggers the download.
    ctx->services.vendorBaseUrl = server->baseUrl();
    openSequence(writeSequence("A.KSQ", {7, 1, 9}));
    command(wb::kCmdDoctor);
    click(wb::kGadDoctorWithComplex);
    choose(wb::kGadDoctorList, 1);
    click(wb::kGadDoctorCreate);

    EXPECT_TRUE(serverWasAsked("GET /KORVEX/KSQ/107.psd"));
    // The downloaded 11, 12 precede the copy of 7, 1, 9, which gets its marker pair between 1 and
    // 9.
    EXPECT_EQ(slotCodes(2), (std::vector<int>{11, 12, 7, 1, 0, 13, 9}));
    // The complex is now held locally.
    const auto &local = ctx->catalogue.localIndex();
    EXPECT_NE(std::find(local.begin(), local.end(), "1.07.0002.1"), local.end());
}

TEST_F(SequenceWork, FailedDownloadLeavesTheSlotsUntouched) {
    openWithCatalogue();
    ctx->services.vendorBaseUrl = unreachableUrl();
    openSequence(writeSequence("A.KSQ", {7, 1, 9}));
    command(wb::kCmdDoctor);
    click(wb::kGadDoctorWithComplex);
    choose(wb::kGadDoctorList, 1);
    dialogs.queueMessage(gui::MsgResult::Ok);
    click(wb::kGadDoctorCreate);

    EXPECT_FALSE(app.windowExists(wb::kWinSequenceDoctor));
    EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 1);
    EXPECT_EQ(slotCodes(2), std::vector<int>{});
    EXPECT_EQ(app.text(wb::kGadSlotFrame2), "2");
    // The download's message is the catalogue's: the broken-off transfer leaves an empty file.
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].title, "Fehler!");
    EXPECT_EQ(shown()[0].text, "Datei 107.psd fehlerhaft!");
    EXPECT_TRUE(logged("# Behandlungskomplex 1.07.0002.1 nicht geladen"));
}

TEST_F(SequenceWork, ThirdSequenceOpenedMeanwhileLeavesNoSlot) {
    openWithCatalogue();
    openSequence(writeSequence("A.KSQ", {1, 1}));
    openSequence(writeSequence("B.KSQ", {5, 5}));
    command(wb::kCmdDoctor);
    ASSERT_TRUE(app.windowExists(wb::kWinSequenceDoctor));
    openSequence(writeSequence("C.KSQ", {9, 9}));
    click(wb::kGadSlotOption1);
    click(wb::kGadDoctorCreate);
    EXPECT_FALSE(app.windowExists(wb::kWinSequenceDoctor));
    EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 3);
    EXPECT_EQ(slotCodes(3), (std::vector<int>{9, 9}));
    EXPECT_EQ(app.text(wb::kGadSlotFrame3), "C.KSQ");
}

// ---- the combination ----------------------------------------------------------------------------

TEST_F(SequenceWork, TwoSequencesInTheChosenOrder) {
    openMainWindow();
    openSequence(writeSequence("A.KSQ", {2, 3}));
    openSequence(writeSequence("B.KSQ", {6, 7, 8}));
    ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarMain, wb::kTbCombine));
    turn();

    ASSERT_TRUE(app.windowExists(wb::kWinCombine));
    EXPECT_EQ(app.windowTitle(wb::kWinCombine), "2 Sequenzen kombinieren {Gesammtlänge 5 Elemente}:");
    EXPECT_FALSE(app.windowEnabled(wb::kWinMain));
    EXPECT_EQ(app.text(wb::kGadCombineFrame), "Reihenfolge festlegen::");
    EXPECT_EQ(app.text(wb::kGadCombineTitle1), "A.KSQ");
    EXPECT_EQ(app.text(wb::kGadCombineTitle2), "B.KSQ");
    EXPECT_EQ(app.state(wb::combineOption(1, 1)), 1);
    EXPECT_EQ(app.state(wb::combineOption(2, 2)), 1);
    for (int g : {wb::combineOption(1, 3), wb::combineOption(2, 3), wb::combineOption(3, 1),
                  wb::combineOption(3, 2), wb::combineOption(3, 3)})
        EXPECT_FALSE(app.enabled(g)) << g;

    // Row 1 takes 2: row 2 switches to 1.
    click(wb::combineOption(1, 2));
    EXPECT_EQ(app.state(wb::combineOption(2, 1)), 1);
    EXPECT_EQ(app.state(wb::combineOption(2, 2)), 0);
    click(wb::kGadCombineCreate);

    EXPECT_FALSE(app.windowExists(wb::kWinCombine));
    EXPECT_TRUE(app.windowEnabled(wb::kWinMain));
    EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 3);
    EXPECT_EQ(slotCodes(1), (std::vector<int>{2, 3}));
    EXPECT_EQ(slotCodes(2), (std::vector<int>{6, 7, 8}));
    EXPECT_EQ(slotCodes(3), (std::vector<int>{6, 7, 8, 2, 3}));
    EXPECT_EQ(app.text(wb::kGadSlotFrame3), "Erstellte Kombination aus B.KSQ+A.KSQ");
    EXPECT_EQ(wb::sequenceView(*ctx).state().elements.back().name, "Erstellte Kombination aus B.KSQ+A.KSQ");
    EXPECT_EQ(app.state(wb::kGadSlotOption3), 1);
    EXPECT_FALSE(app.toolBarButtonEnabled(wb::kToolBarMain, wb::kTbDoctor));
    EXPECT_EQ(app.text(wb::kGadMainStatus), "Gesamt: 10 Elemente geöffnet");
    EXPECT_TRUE(sameColour(boxAt(1, 390), wb::elementColour(6)));
    EXPECT_TRUE(sameColour(boxAt(5, 390), wb::elementColour(3)));
}

TEST_F(SequenceWork, ThreeSequencesBecomeOne) {
    openMainWindow();
    openSequence(writeSequence("A.KSQ", {2}));
    openSequence(writeSequence("B.KSQ", {6, 7}));
    openSequence(writeSequence("C.KSQ", {10, 11, 12}));
    command(wb::kCmdCombine);
    EXPECT_EQ(app.windowTitle(wb::kWinCombine), "3 Sequenzen kombinieren {Gesammtlänge 6 Elemente}:");
    EXPECT_EQ(app.text(wb::kGadCombineTitle3), "C.KSQ");
    EXPECT_EQ(app.state(wb::combineOption(3, 3)), 1);
    // Choices 1, 3, 2.
    click(wb::combineOption(2, 3));
    EXPECT_EQ(app.state(wb::combineOption(3, 2)), 1);
    click(wb::kGadCombineCreate);

    EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 1);
    EXPECT_EQ(slotCodes(1), (std::vector<int>{2, 10, 11, 12, 6, 7}));
    EXPECT_EQ(slotCodes(2), std::vector<int>{});
    EXPECT_EQ(app.text(wb::kGadSlotFrame1), "Erstellte Kombination aus A.KSQ+C.KSQ+B.KSQ");
    EXPECT_EQ(app.text(wb::kGadSlotFrame2), "2");
    EXPECT_EQ(app.text(wb::kGadSlotFrame3), "3");
    EXPECT_EQ(app.state(wb::kGadSlotOption1), 1);
    EXPECT_FALSE(app.enabled(wb::kGadSlotOption2));
    EXPECT_FALSE(app.enabled(wb::kGadSlotOption3));
    EXPECT_TRUE(app.menuItemEnabled(wb::kMenuMain, wb::kCmdDoctor));
    EXPECT_FALSE(app.menuItemEnabled(wb::kMenuMain, wb::kCmdCombine));
    EXPECT_EQ(app.text(wb::kGadMainStatus), "Gesamt: 6 Elemente geöffnet");
    EXPECT_TRUE(sameColour(boxAt(1, 60), wb::elementColour(2)));
    EXPECT_TRUE(sameColour(boxAt(6, 60), wb::elementColour(7)));
    EXPECT_TRUE(sameColour(boxAt(1, 225), background()));

    // An earlier combination combined again keeps the prefix once.
    openSequence(writeSequence("D.KSQ", {3}));
    command(wb::kCmdCombine);
    click(wb::kGadCombineCreate);
    EXPECT_EQ(app.text(wb::kGadSlotFrame3), "Erstellte Kombination aus A.KSQ+C.KSQ+B.KSQ+D.KSQ");
}

TEST_F(SequenceWork, TheCombinationWorksOnTheSequencesItWasOpenedFor) {
    openWithCatalogue();
    openSequence(writeSequence("A.KSQ", {2, 3}));
    openSequence(writeSequence("B.KSQ", {6, 7, 8}));
    // The doctor and the database window are open when the combination starts: they are held
    // back until it ends.
    command(wb::kCmdDoctor);
    command(wb::kCmdOpenDatabase);
    ASSERT_TRUE(app.windowExists(wb::kWinSequenceDoctor));
    ASSERT_TRUE(app.windowExists(wb::kWinSequenceDatabase));
    command(wb::kCmdCombine);
    ASSERT_TRUE(app.windowExists(wb::kWinCombine));
    EXPECT_FALSE(app.windowEnabled(wb::kWinSequenceDoctor));
    EXPECT_FALSE(app.windowEnabled(wb::kWinSequenceDatabase));
    EXPECT_FALSE(app.clickGadget(wb::kGadDoctorCreate));
    turn();
    EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 2);
    click(wb::kGadCombineCreate);
    EXPECT_EQ(slotCodes(1), (std::vector<int>{2, 3}));
    EXPECT_EQ(slotCodes(2), (std::vector<int>{6, 7, 8}));
    EXPECT_EQ(slotCodes(3), (std::vector<int>{2, 3, 6, 7, 8}));
    EXPECT_TRUE(app.windowEnabled(wb::kWinSequenceDoctor));
    EXPECT_TRUE(app.windowEnabled(wb::kWinSequenceDatabase));

    // Should a third sequence arrive all the same (here: the doctor let through by hand),
    // "Erstellen" refuses instead of dropping it.
    command(wb::kCmdCloseAll);
    openSequence(writeSequence("A.KSQ", {2, 3}));
    openSequence(writeSequence("B.KSQ", {6, 7, 8}));
    click(wb::kGadSlotOption1);
    ASSERT_TRUE(app.windowExists(wb::kWinSequenceDoctor));
    command(wb::kCmdCombine);
    ASSERT_FALSE(app.windowEnabled(wb::kWinSequenceDoctor));
    app.enableWindow(wb::kWinSequenceDoctor, true);
    click(wb::kGadDoctorCreate);
    ASSERT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 3);
    dialogs.queueMessage(gui::MsgResult::Ok);
    click(wb::kGadCombineCreate);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].text,
              "Die geöffneten Sequenzen haben sich geändert!\nDie Kombination wird abgebrochen.");
    EXPECT_FALSE(app.windowExists(wb::kWinCombine));
    EXPECT_TRUE(app.windowEnabled(wb::kWinMain));
    EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 3);
    EXPECT_EQ(slotCodes(1), (std::vector<int>{2, 3}));
    EXPECT_EQ(slotCodes(2), (std::vector<int>{6, 7, 8}));
    EXPECT_EQ(slotCodes(3), (std::vector<int>{2, 3}));
}

TEST_F(SequenceWork, CancelledCombinationChangesNothing) {
    openMainWindow();
    openSequence(writeSequence("A.KSQ", {2}));
    EXPECT_FALSE(app.menuItemEnabled(wb::kMenuMain, wb::kCmdCombine));
    openSequence(writeSequence("B.KSQ", {6}));
    command(wb::kCmdCombine);
    click(wb::kGadCombineCancel);
    EXPECT_FALSE(app.windowExists(wb::kWinCombine));
    EXPECT_TRUE(app.windowEnabled(wb::kWinMain));
    command(wb::kCmdCombine);
    ASSERT_TRUE(app.requestClose(wb::kWinCombine));
    turn();
    EXPECT_FALSE(app.windowExists(wb::kWinCombine));
    EXPECT_TRUE(app.windowEnabled(wb::kWinMain));
    EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 2);
    EXPECT_EQ(wb::sequenceView(*ctx).state().elements.size(), 2u);
}

// ---- the text export ----------------------------------------------------------------------------

TEST_F(SequenceWork, TextExportWritesAndOpensTheFile) {
    openMainWindow();
    openSequence(writeSequence("A.KSQ", {2, 1, 5, 6}));
    openSequence(writeSequence("B.KSQ", {3}));
    click(wb::kGadSlotOption1);
    command(wb::kCmdTextExport);

    const std::string path = dir / "KSQ/SeqToTxt.txt";
    // The codes 2, 1, 5, 6 become the four names in the first line. The neighbours 1 and 5 count
    // as one disturbance, and the names on either side of them, from 2 and 6, are listed as
    // affected. Umlauts are single CP1252 bytes; a hex escape swallows any hex digits after it, so
    // the letter that follows matters when this text is edited.
    EXPECT_EQ(
        readFile(path),
        "Sequenz: A.KSQ\r\n\r\n - Feuer\r\n#Geist<->Energie# - #Energie<->K\xF6rper# - K\xF6rper\r\n\r\n\r\n"
        "Seqenzl\xE4nge: 4\r\n\r\nGefundene energetische Torst\xF6rungen: 1\r\nBetroffene Bereiche:\r\n"
        "  1  Feuer\r\n  1  K\xF6rper\r\n");
    EXPECT_EQ(dialogs.opened(), std::vector<std::string>{path});

    // Overwritten each time, for the slot selected.
    click(wb::kGadSlotOption2);
    command(wb::kCmdTextExport);
    // rfind with position 0 tests for a prefix. Had the second export been appended, the file
    // would still begin with A.KSQ.
    EXPECT_EQ(readFile(path).rfind("Sequenz: B.KSQ\r\n\r\n - Sonne\r\n\r\n", 0), 0u);
}

TEST_F(SequenceWork, TextFileThatCannotBeWrittenIsReported) {
    openMainWindow();
    openSequence(writeSequence("A.KSQ", {2, 3}));
    // Without its folder the file can't be created, and the export is expected to report that
    // instead of making the folder anew.
    std::filesystem::remove_all(dir / "KSQ");
    dialogs.queueMessage(gui::MsgResult::Ok);
    command(wb::kCmdTextExport);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].title, "Fehler!");
    EXPECT_EQ(shown()[0].text, "Speichern von {SeqToTxt.txt} nicht möglich!");
    EXPECT_EQ(shown()[0].icon, gui::MsgIcon::Error);
    // After a failed write, no file may be handed over for opening.
    EXPECT_TRUE(dialogs.opened().empty());
}

}  // namespace
