// The sequence data manager, driven by number through the frame's dispatchers against a simulated
// KORVEX K10 (and a simulated microKORVEX) with the device library bound by name. What the tests
// check on the device side is read back from the simulated device's flash memory.
#include "sequences/data_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <filesystem>

#include "app/commands.h"
#include "app/event_loop.h"
#include "app/main_state.h"
#include "backup/data_archive.h"
#include "common/checksum.h"
#include "core/ids.h"
#include "core/ksq_format.h"
#include "core/progress_window.h"
#include "device_fixture.h"
#include "devices/device_backups.h"
#include "devices/device_manager.h"
#include "sequences/sequence_view.h"
#include "vendor_server/vendor_server.h"

using namespace wbtest;

namespace {

// Area number that deviceMemory takes for the flash that holds the database.
constexpr uint32_t kFlash = 4;
// Start of the sequence database within the flash. The directory and record offsets stored in the
// database count from here, so readDeviceDb adds this base to each of them.
constexpr uint32_t kImage = 0x100000;

// ---- the device's database as its flash holds it ------------------------------------------------

struct DeviceSeq {
    int32_t id = 0;
    std::string name;
    std::vector<uint8_t> elements;
};

// What readDeviceDb found. When the header is not accepted, valid stays false and both lists stay
// empty, so a test that expects content should check valid first to tell a damaged database from
// an empty one.
struct DeviceDb {
    bool valid = false;
    std::vector<std::pair<int32_t, std::string>> groups;
    std::vector<DeviceSeq> sequences;

    // Returns a pointer into sequences, or null when the id is absent. The pointer lives only as
    // long as this DeviceDb, so callers keep the object in a variable instead of calling find on a
    // temporary and using the result later.
    const DeviceSeq *find(int32_t id) const {
        for (const DeviceSeq &s : sequences)
            if (s.id == id) return &s;
        return nullptr;
    }
    // An unknown group gives "?" instead of an empty string, so a failed comparison shows that the
    // group is missing and not that its name is blank.
    std::string groupName(int32_t id) const {
        for (const auto &[g, name] : groups)
            if (g == id) return name;
        return "?";
    }
};

// Copies up to the first zero byte or n bytes, whichever comes first. A name that fills its field
// has no terminator, and the limit keeps the scan from running into the next field.
std::string cString(const uint8_t *p, size_t n) {
    size_t len = 0;
    while (len < n && p[len]) ++len;
    return std::string(reinterpret_cast<const char *>(p), len);
}

// Decodes the database straight from flash, independently of the program and the device library,
// so that an error shared by their reading and writing code cannot hide. The path is header, group
// directory, sequence directory, then one record per sequence. All numbers are little-endian.
DeviceDb readDeviceDb(int32_t dev) {
    DeviceDb db;
    const auto header = deviceMemory(dev, kFlash, kImage, 85);
    // The 85 header bytes must add up to zero modulo 256. The cast on each step keeps the sum in
    // eight bits.
    uint8_t sum = 0;
    for (uint8_t b : header) sum = uint8_t(sum + b);
    // The first sixteen bytes must be 0, 1, 2 up to 15. This check is needed beside the sum: an
    // all-zero flash also adds up to zero, but fails here at index 1.
    for (int i = 0; i < 16; ++i)
        if (header[size_t(i)] != i) return db;
    if (sum != 0) return db;
    db.valid = true;
    // Two offsets follow the sixteen signature bytes: the group directory at 16 and the sequence
    // directory at 20, both relative to kImage.
    const uint32_t groupDir = common::le32(&header[16]);
    const uint32_t seqDir = common::le32(&header[20]);
    // The directory is a fixed table of 1000 entries of 30 bytes, read in one piece. Used entries
    // need not be contiguous, so the loop visits all of them.
    const auto groups = deviceMemory(dev, kFlash, kImage + groupDir, 1000 * 30);
    for (size_t e = 0; e < 1000; ++e) {
        const uint8_t *p = &groups[e * 30];
        const int32_t id = int32_t(common::le32(p));
        // An id has eight digits and starts with the medium, so anything below 10000000 is an
        // unused entry. Zero bytes read as 0 and 0xFF bytes as -1, and both are passed over.
        if (id >= 10000000) db.groups.push_back({id, cString(p + 4, 16)});
    }
    const auto dir = deviceMemory(dev, kFlash, kImage + seqDir, 1000 * 30);
    for (size_t e = 0; e < 1000; ++e) {
        const uint8_t *p = &dir[e * 30];
        DeviceSeq s;
        s.id = int32_t(common::le32(p));
        if (s.id < 10000000) continue;
        s.name = cString(p + 4, 16);
        // Within the 30-byte entry the id takes bytes 0 to 3, the name 4 to 19, the record offset
        // 20 to 23 and the element count 24 and 25.
        const uint32_t offset = common::le32(p + 20);
        const uint16_t length = common::le16(p + 24);
        // A record has 92 bytes before its elements, which are packed two to a byte. An odd count
        // is rounded up: three elements need 92 + 2 = 94 bytes.
        const auto record = deviceMemory(dev, kFlash, kImage + offset, 92 + (length + 1u) / 2);
        for (uint16_t i = 0; i < length; ++i) {
            const uint8_t b = record[92 + i / 2];
            // The even element sits in the low half of the byte and the odd one in the high half.
            // Elements 2, 3, 4 are stored as 0x32 0x04: index 0 gives 2, index 1 gives 3, and
            // index 2 takes 4 from the second byte.
            s.elements.push_back(i % 2 ? uint8_t(b >> 4) : uint8_t(b & 0x0F));
        }
        db.sequences.push_back(s);
    }
    return db;
}

// ---- the program directory: catalogue, local index, group files, sequence export files ------------

std::string le32Bytes(int32_t v) {
    std::string s(4, '\0');
    common::putLe32(reinterpret_cast<uint8_t *>(s.data()), uint32_t(v));
    return s;
}

// Ends every line with CR LF, including the last one. An empty list gives an empty string.
std::string crlf(const std::vector<std::string> &lines) {
    std::string s;
    for (const auto &l : lines) s += l + "\r\n";
    return s;
}

// The number in front is the medium, the first digit of the group and sequence ids below it.
const std::vector<std::string> kMedia = {"1 Substanz", "2 Mensch"};
const std::vector<std::string> kGroups = {"1.01.Aminosaeuren", "1.02.Mineralstoffe",
                                          "2.05.Organe und Gewebe lang"};
// Each entry is the full id including its check digit, then the name, then a last part that does
// not show up in the catalogue tree. The order here is the order in which the tree lists them.
const std::vector<std::string> kSequences = {
    "1.01.0001.5.Alanin.Muedigkeit", "1.01.0002.3.Glycin.Schlaf",
    "1.02.0001.7.Zink.Haut",         "2.05.0001.1.Herz.Kreislauf",
    "2.05.0002.9.Leber.Entgiftung",  // not local
};
// The group lines of the local sequences.
const std::vector<std::pair<std::string, std::vector<std::string>>> kGroupFiles = {
    {"101", {"10100015;x;SeqLen=3;2;3;4;", "10100023;x;SeqLen=2;13;0;"}},
    {"102", {"10200017;x;SeqLen=4;6;7;8;9;"}},
    {"205", {"20500011;x;SeqLen=1;11;"}},
};

// Writes the three kinds of file the catalogue tests rely on: the index of everything on offer,
// the local index naming what is already here, and the group files with the elements. Leber is in
// the first but in neither of the others, which makes it the sequence that has to be downloaded.
void writeCatalogue(const TempProgramDir &dir) {
    std::string index = "KSQ #V2.25#1700000000\r\n";
    // The media count is a single raw byte, whereas the group and sequence counts below are four
    // bytes each. All three are taken from the lists, so adding an entry to a list keeps its count
    // right.
    index += char(kMedia.size());
    index += crlf(kMedia);
    index += le32Bytes(int32_t(kGroups.size())) + crlf(kGroups);
    index += le32Bytes(int32_t(kSequences.size())) + crlf(kSequences);
    writeFile(dir / "PSD/KSQ_index.dat", index);
    writeFile(dir / "PSD/LocalIndexKSQ.dat",
              wb::serializeLocalIndex("V2.25", 1700000000,
                                      {"1.01.0001.5", "1.01.0002.3", "1.02.0001.7", "2.05.0001.1"}));
    // The file name is the group id without its dot: group 1.01 lives in PSD/101.psd.
    for (const auto &[code, lines] : kGroupFiles)
        writeFile(dir / ("PSD/" + code + ".psd"), wb::serializeGroupFile("V2.25", 1700000000, lines));
}

// A sequence export file line with the element code in field 6.
std::string exportLine(int code) {
    return "0;0;1;0;0;" + std::to_string(code) + ";0;0;0.00;0;0.00;0;01.02.2026 10:00.00;Datei";
}

// The device's prepared database.
const char *const kDeviceList =
    "1.01.0009.1;Aminosaeuren;Valin;1234\n"
    "1.99.0001.2;Individuelle;Eigene;56\n"
    "2.99.0002.9;Individuelle;Meine;789\n"
    "2.05.0003.0;Organe;Niere;ABCD\n";

// The rows that kDeviceList must produce: a medium or group row is put in before the first
// sequence that needs it. Groups follow the list instead of being sorted, which is why 2.99 stands
// before 2.05. Tests address some rows by index, so a change in the list has to be carried over
// here.
const std::vector<std::string> kDeviceTree = {
    "Substanz {1}",         "Aminosaeuren {1.01}", "Valin {1.01.0009.1}", "Individuelle {1.99}",
    "Eigene {1.99.0001.2}", "Mensch {2}",          "Individuelle {2.99}", "Meine {2.99.0002.9}",
    "Organe {2.05}",        "Niere {2.05.0003.0}",
};

class DataManager : public DeviceTest {
protected:
    // The base class is set up first. The catalogue files are then in place before a test connects
    // a device, and the folder exists before tests write sequence files into it.
    void SetUp() override {
        DeviceTest::SetUp();
        writeCatalogue(dir);
        std::filesystem::create_directory(dir / "Sequenz");
    }

    // A K10 with the given prepared list (nullptr: a fresh device without a database), connected
    // with its main window open.
    int32_t startK10(const char *list = kDeviceList) {
        std::vector<std::string> options;
        if (list) {
            writeFile(dir / "k10.list", list);
            options.push_back("lightseq-list=" + (dir / "k10.list"));
        }
        const int32_t dev = attachLibrary("korvex-k10", "KORVEX K10", 0x1011, options);
        wb::Detect_Device(context());
        // EXPECT and not ASSERT, because a fatal googletest assertion returns without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(context().device.connected);
        EXPECT_TRUE(app().windowExists(wb::kWinMain));
        pumpAll();
        return dev;
    }

    gui::App &app() { return deviceApp(); }
    wb::DataManagerWindow &dataManager() { return context().get<wb::DataManagerWindow>(); }

    // The frame's dispatchers, as the event loop calls them.
    void pumpAll() { wb::Dispatch_QueuedEvents(context()); }

    // Chooses the entry and runs its handler. A failing ASSERT in this helper, as in the ones
    // below, leaves only the helper: the calling test carries on unless it checks for itself.
    void command(int menu, int cmd) {
        ASSERT_TRUE(app().chooseMenuItem(menu, cmd)) << cmd;
        pumpAll();
    }
    void openManager() {
        command(wb::kMenuMain, wb::kCmdSequenceData);
        ASSERT_TRUE(app().windowExists(wb::kWinDataManager));
    }

    // Flattens the tree into its rows from top to bottom. The nesting level is not part of the
    // result, so a comparison checks texts and order only.
    std::vector<std::string> treeTexts(int tree) {
        std::vector<std::string> t;
        for (int i = 0; i < app().countItems(tree); ++i) t.push_back(app().itemText(tree, i));
        return t;
    }
    // Finds the first row whose text matches exactly, including the id in braces. When there is
    // none the test is marked as failed and -1 returned, so a caller using the index for more than
    // a harmless lookup should check it first.
    int itemWithText(int tree, const std::string &text) {
        for (int i = 0; i < app().countItems(tree); ++i)
            if (app().itemText(tree, i) == text) return i;
        ADD_FAILURE() << "no item " << text;
        return -1;
    }
    // Clicks the box as a user would instead of setting a state, so the outcome depends on how the
    // box stood before.
    void check(int tree, const std::string &text) {
        const int i = itemWithText(tree, text);
        ASSERT_GE(i, 0);
        ASSERT_TRUE(app().clickItemCheckBox(tree, i));
        pumpAll();
    }
    void click(int gadget) {
        ASSERT_TRUE(app().clickGadget(gadget)) << gadget;
        pumpAll();
    }
    std::string deviceFrame() { return app().text(wb::kGadDmDeviceFrame); }
    // The flag for changes that are in the library's working data but not yet on the device.
    // Adding, removing and renaming raise it; a successful write or a declined save question
    // clears it.
    bool changed() { return context().deviceState.sequenceDataChanged; }
};

// ---- opening -----------------------------------------------------------------------------------

TEST_F(DataManager, OpensWithDeviceAndCatalogueTrees) {
    startK10();
    openManager();
    gui::App &a = app();
    EXPECT_EQ(a.windowTitle(wb::kWinDataManager), "Sequenzdaten Manager KORVEX K10");
    EXPECT_EQ(treeTexts(wb::kGadDmDeviceTree), kDeviceTree);
    // The device has 1000 places, so used and free always add up to that: 4 and 996 here.
    EXPECT_EQ(deviceFrame(), "KORVEX K10 [Belegt:4 / Frei:996]");
    EXPECT_TRUE(a.itemExpanded(wb::kGadDmDeviceTree, 0));

    EXPECT_EQ(
        treeTexts(wb::kGadDmCatalogueTree),
        (std::vector<std::string>{"Substanz", "Aminosaeuren", "Alanin {1.01.0001.5}", "Glycin {1.01.0002.3}",
                                  "Mineralstoffe", "Zink {1.02.0001.7}", "Mensch", "Organe und Gewebe lang",
                                  "Herz {2.05.0001.1}", "Leber {2.05.0002.9}"}));
    // Row 9 is Leber, the one sequence left out of the local index. Row 8, Herz, is local and
    // serves as the counterexample.
    EXPECT_EQ(a.itemColor(wb::kGadDmCatalogueTree, 9), gui::Rgb(0, 0, 255));  // not local
    EXPECT_FALSE(a.itemColor(wb::kGadDmCatalogueTree, 8) == gui::Rgb(0, 0, 255));

    // Enabling after opening: nothing checked, nothing selected.
    EXPECT_TRUE(a.menuItemEnabled(wb::kMenuDataManager, wb::kCmdDmAddFromFile));
    EXPECT_TRUE(a.toolBarButtonEnabled(wb::kToolBarDataManager, wb::kTbDmWrite));
    EXPECT_FALSE(a.toolBarButtonEnabled(wb::kToolBarDataManager, wb::kTbDmSearch));
    EXPECT_FALSE(a.enabled(wb::kGadDmAddButton));
    EXPECT_FALSE(a.enabled(wb::kGadDmRemoveButton));
    EXPECT_FALSE(a.menuItemEnabled(wb::kMenuDataManager, wb::kCmdDmRename));
    check(wb::kGadDmCatalogueTree, "Zink {1.02.0001.7}");
    EXPECT_TRUE(a.enabled(wb::kGadDmAddButton));
    EXPECT_TRUE(a.menuItemEnabled(wb::kMenuDataManager, wb::kCmdDmAdd));
    // Renaming works on the selected row while removing works on checked rows, so the two are
    // tried separately. Row 2 is Valin, a sequence.
    ASSERT_TRUE(a.chooseItem(wb::kGadDmDeviceTree, 2));
    pumpAll();
    EXPECT_TRUE(a.menuItemEnabled(wb::kMenuDataManager, wb::kCmdDmRename));
    check(wb::kGadDmDeviceTree, "Valin {1.01.0009.1}");
    // Valin is still selected, yet its check mark switches renaming off: as soon as something is
    // checked, the window offers removal instead.
    EXPECT_FALSE(a.menuItemEnabled(wb::kMenuDataManager, wb::kCmdDmRename));
    EXPECT_TRUE(a.enabled(wb::kGadDmRemoveButton));

    // The main window's entries for the data manager and the timer programs wait for its closing.
    EXPECT_FALSE(a.menuItemEnabled(wb::kMenuMain, wb::kCmdSequenceData));
    EXPECT_FALSE(a.menuItemEnabled(wb::kMenuMain, wb::kCmdTimerPrograms));
    ASSERT_TRUE(a.requestClose(wb::kWinDataManager));
    pumpAll();
    EXPECT_FALSE(a.windowExists(wb::kWinDataManager));
    EXPECT_TRUE(a.menuItemEnabled(wb::kMenuMain, wb::kCmdSequenceData));
    // Opening reads the database from the device before it lists it. inOrder looks at the sequence
    // of these log lines.
    EXPECT_TRUE(
        inOrder(logTexts(), {"> Open_Window_KSQ_Transfer", "> OPX Read_DeviceKSQ", "> OPX List_DeviceKSQ"}));
    EXPECT_TRUE(unexpected.empty());
}

// Closing all sequence files refreshes the main menu. That refresh must not bring back the two
// entries that are locked while the data manager is open, or a second device window could be
// started from the menu.
TEST_F(DataManager, ClosingAllSequencesKeepsTheEntriesThatWaitForItsClosing) {
    startK10();
    writeFile(dir / "Sequenz/Eins.KSQ", crlf({exportLine(2), exportLine(3)}));
    dialogs.queueOpenFile(dir / "Sequenz/Eins.KSQ");
    command(wb::kMenuMain, wb::kCmdOpenFile);
    ASSERT_EQ(wb::sequenceView(context()).openSequenceCount(), 1);
    openManager();
    gui::App &a = app();
    command(wb::kMenuMain, wb::kCmdCloseAll);
    ASSERT_EQ(wb::sequenceView(context()).openSequenceCount(), 0);
    EXPECT_FALSE(a.menuItemEnabled(wb::kMenuMain, wb::kCmdSequenceData));
    EXPECT_FALSE(a.menuItemEnabled(wb::kMenuMain, wb::kCmdTimerPrograms));
    // The same for a connection update (the battery check and the beep setting run one).
    wb::Update_MainWindowState(context(), 2);
    EXPECT_FALSE(a.menuItemEnabled(wb::kMenuMain, wb::kCmdSequenceData));
    EXPECT_FALSE(a.menuItemEnabled(wb::kMenuMain, wb::kCmdTimerPrograms));
    ASSERT_TRUE(a.requestClose(wb::kWinDataManager));
    pumpAll();
    ASSERT_FALSE(a.windowExists(wb::kWinDataManager));
    EXPECT_TRUE(a.menuItemEnabled(wb::kMenuMain, wb::kCmdSequenceData));
    EXPECT_TRUE(a.menuItemEnabled(wb::kMenuMain, wb::kCmdTimerPrograms));
    EXPECT_TRUE(unexpected.empty());
}

// ---- adding catalogue sequences -------------------------------------------------------------------

struct CatalogueCase {
    const char *checked;         // catalogue item checked
    std::vector<int32_t> added;  // sequences that reach the device
};

// Checking a medium or a group stands for everything below it. Each case follows the additions
// through both stages: first they exist only in the window and the library, then the refresh
// command puts them on the device.
TEST_F(DataManager, CheckedCatalogueItemsReachTheDevice) {
    const CatalogueCase cases[] = {
        {"Substanz", {10100015, 10100023, 10200017}},
        {"Aminosaeuren", {10100015, 10100023}},
        {"Zink {1.02.0001.7}", {10200017}},
    };
    // Each case gets its own device with the original four sequences, because the additions of the
    // previous case have been written to the old one.
    for (const CatalogueCase &c : cases) {
        SCOPED_TRACE(c.checked);
        SIM_Reset();
        // Closing the window at the end of a case leaves the device connected, so the old handle
        // has to be given up before startK10 connects again.
        if (context().device.handle) wb::Disconnect_Device(context());
        const int32_t dev = startK10();
        openManager();
        check(wb::kGadDmCatalogueTree, c.checked);
        click(wb::kGadDmAddButton);
        EXPECT_TRUE(changed());
        // For the whole medium Substanz three sequences are added, which makes 7 used and 993
        // free.
        EXPECT_EQ(deviceFrame(), "KORVEX K10 [Belegt:" + std::to_string(4 + c.added.size()) +
                                     " / Frei:" + std::to_string(996 - c.added.size()) + "]");
        // Nothing reached the device yet.
        EXPECT_EQ(readDeviceDb(dev).sequences.size(), 4u);

        // The refresh command is what writes the changes to the device; until here the flash has
        // been left alone.
        command(wb::kMenuDataManager, wb::kCmdDmRefresh);
        EXPECT_FALSE(changed());
        EXPECT_FALSE(app().windowExists(wb::kWinProgress));
        const DeviceDb db = readDeviceDb(dev);
        ASSERT_TRUE(db.valid);
        EXPECT_EQ(db.sequences.size(), 4 + c.added.size());
        for (int32_t id : c.added) EXPECT_NE(db.find(id), nullptr) << id;
        EXPECT_NE(db.find(10100091), nullptr);  // the device's own stay
        if (const DeviceSeq *s = db.find(10100015)) {
            EXPECT_EQ(s->name, "Alanin");
            // These come from the group file line "10100015;x;SeqLen=3;2;3;4;": the elements are
            // the values after the length.
            EXPECT_EQ(s->elements, (std::vector<uint8_t>{2, 3, 4}));
        }
        if (const DeviceSeq *s = db.find(10100023)) {
            // 13 is the highest code these tests send to the device, and 0 is a real element
            // rather than an end mark. Packed together they make the single byte 0x0D.
            EXPECT_EQ(s->elements, (std::vector<uint8_t>{13, 0}));
        }
        if (db.find(10200017)) {
            // A group's id is the sequence id with its last five digits set to zero: 10200017
            // belongs to 10200000.
            EXPECT_EQ(db.groupName(10200000), "Mineralstoffe");
        }
        ASSERT_TRUE(app().requestClose(wb::kWinDataManager));
        pumpAll();
        EXPECT_FALSE(app().windowExists(wb::kWinDataManager));  // written: no question
    }
    EXPECT_TRUE(unexpected.empty());
}

// One sequence that cannot be had does not hold up the others: of the two below Mensch, Herz is
// added and Leber left out, and the user is told once.
TEST_F(DataManager, CatalogueSequenceWithoutLineIsSkipped) {
    const int32_t dev = startK10();
    openManager();
    // "Leber" is not local and the vendor's server cannot be reached.
    check(wb::kGadDmCatalogueTree, "Mensch");
    dialogs.queueMessage(gui::MsgResult::Ok);
    click(wb::kGadDmAddButton);
    EXPECT_EQ(deviceFrame(), "KORVEX K10 [Belegt:5 / Frei:995]");
    const auto texts = treeTexts(wb::kGadDmDeviceTree);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Herz {2.05.0001.1}"), texts.end());
    // The search leaves out the check digit, so it finds Leber whatever stands behind the number.
    for (const auto &t : texts) EXPECT_EQ(t.find("2.05.0002"), std::string::npos) << t;
    // The catalogue's group name, cut to 14 characters, names the device group.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Organe und Gew {2.05}"), texts.end());
    EXPECT_EQ(dataManager().Write_DeviceKSQ(), 1);
    // The device came with this group named "Organe", from Niere. Adding a catalogue sequence
    // replaces that name, whereas renaming a sequence keeps it, as
    // RenameKeepsTheGroupNamesTheDeviceHolds shows.
    EXPECT_EQ(readDeviceDb(dev).groupName(20500000), "Organe und Gew");
}

TEST_F(DataManager, ARefusedGroupDownloadIsTriedOnceMoreAndToldOnce) {
    // Only "Alanin" is local; the server answers 102.psd at the second try and has no 205.psd.
    writeFile(dir / "PSD/LocalIndexKSQ.dat", wb::serializeLocalIndex("V2.25", 1700000000, {"1.01.0001.5"}));
    TempProgramDir site(false);
    std::filesystem::create_directories(site / "KORVEX/KSQ");
    writeFile(site / "KORVEX/KSQ/101.psd", wb::serializeGroupFile("V2.25", 1, kGroupFiles[0].second));
    writeFile(site / "KORVEX/KSQ/102.psd", wb::serializeGroupFile("V2.25", 1, kGroupFiles[1].second));
    tools::VendorServer server(site.path().substr(0, site.path().size() - 1));
    ASSERT_TRUE(server.start());
    // The first request for this file is refused and the second answered, which leads to the two
    // requests counted below.
    server.failNextGets("/KORVEX/KSQ/102.psd", 1);
    // Has to be set before the add button is clicked, since the downloads run inside that click.
    context().services.vendorBaseUrl = server.baseUrl();

    const int32_t dev = startK10();
    openManager();
    check(wb::kGadDmCatalogueTree, "Substanz");
    // With both media checked, all three groups are involved, and the failing one has two
    // sequences. That is what shows whether the message comes per group or per sequence.
    check(wb::kGadDmCatalogueTree, "Mensch");
    dialogs.queueMessage(gui::MsgResult::Ok);
    click(wb::kGadDmAddButton);
    // One message for the group that could not be had, however many of its sequences were asked.
    EXPECT_EQ(asked(), std::vector<std::string>{"Fehler!|Datei 205.psd fehlerhaft!"});
    size_t gets101 = 0, gets102 = 0, gets205 = 0;
    for (const std::string &r : server.requests()) {
        // Adding a bool counts the match as 0 or 1.
        gets101 += r == "GET /KORVEX/KSQ/101.psd";
        gets102 += r == "GET /KORVEX/KSQ/102.psd";
        gets205 += r == "GET /KORVEX/KSQ/205.psd";
    }
    // One request for a file that arrives at once, two for one that is refused first, and two for
    // one that never comes: a group gets exactly one more try, however many of its sequences are
    // wanted.
    EXPECT_EQ(gets101, 1u);
    EXPECT_EQ(gets102, 2u);
    EXPECT_EQ(gets205, 2u);
    // Nothing of the batch is left in "Temp/".
    for (const auto &f : std::filesystem::directory_iterator(std::filesystem::path(dir.path()) / "Temp"))
        EXPECT_NE(f.path().extension(), ".psd") << f.path();
    ASSERT_EQ(dataManager().Write_DeviceKSQ(), 1);
    const DeviceDb db = readDeviceDb(dev);
    for (int32_t id : {10100015, 10100023, 10200017}) EXPECT_NE(db.find(id), nullptr) << id;
    // Zink's group came only at the second try, so its elements prove that the repeated download
    // was really used.
    if (const DeviceSeq *s = db.find(10200017)) EXPECT_EQ(s->elements, (std::vector<uint8_t>{6, 7, 8, 9}));
    // Herz and Leber: the server did not have their group.
    EXPECT_EQ(db.find(20500011), nullptr);
    EXPECT_EQ(db.find(20500029), nullptr);
    EXPECT_TRUE(unexpected.empty());
}

// ---- individual sequences ------------------------------------------------------------------------

TEST(DataManagerIds, CheckDigitsAndIndividualNumbers) {
    // The argument is the id without dots and check digit: medium 1, group 99, number 0005 make
    // 1990005. The digit found is appended as the last part, giving "1.99.0005.6".
    EXPECT_EQ(wb::individualCheckDigit(1990005), 6);
    EXPECT_EQ(wb::individualId(1, 5), "1.99.0005.6");
    EXPECT_EQ(wb::individualId(3, 3), "3.99.0003.6");
    struct Case {
        std::vector<std::string> ids;
        int free;
    };
    std::vector<std::string> all;
    // Spreads the numbers 1 to 1000 over the four media. Every number is taken once although no
    // single medium holds them all, so the expected 0, meaning none free, shows that numbers are
    // shared across the media.
    for (int n = 1; n <= 1000; ++n) all.push_back(wb::individualId(1 + n % 4, n));
    const Case cases[] = {
        {{}, 1},
        {{"1.99.0001.2", "2.99.0002.9"}, 3},
        {{"1.99.0002.1", "1.05.0001.3"}, 1},  // other groups do not count
        {all, 0},
    };
    // The lowest free number is wanted. With 1 used in medium 1 and 2 used in medium 2 the answer
    // is 3; in the third case only 0002 belongs to group 99, so 1 is still free.
    for (const Case &c : cases) EXPECT_EQ(wb::freeIndividualNumber(c.ids), c.free);
    EXPECT_EQ(wb::itemId("Valin {1.01.0009.1}"), "1.01.0009.1");
    EXPECT_EQ(wb::itemName("Valin {1.01.0009.1}"), "Valin");
}

// Takes a sequence file through the chooser into group 99 of the chosen medium, tries two files
// that must be refused, and finally writes by way of the save question. The counter in the frame
// shows after each step whether something was added.
TEST_F(DataManager, FileSequenceBecomesTheNextIndividualSequence) {
    const int32_t dev = startK10();
    openManager();
    // The name has two dots to show that the sequence name ends at the first one: "Hausmittel",
    // not "Hausmittel.Nr1".
    writeFile(dir / "Sequenz/Hausmittel.Nr1.KSQ", crlf({exportLine(3), exportLine(12), exportLine(0)}));
    dialogs.queueOpenFile(dir / "Sequenz/Hausmittel.Nr1.KSQ");
    command(wb::kMenuDataManager, wb::kCmdDmAddFromFile);
    ASSERT_TRUE(app().windowExists(wb::kWinChooser));
    EXPECT_EQ(treeTexts(wb::kGadChooserTree),
              (std::vector<std::string>{"Substanz", "Mensch", "Tier", "Pflanze"}));
    EXPECT_FALSE(app().enabled(wb::kGadChooserOk));
    // Row 2 is the third medium, so the id begins with 3. The device already uses the individual
    // numbers 1 and 2, under media 1 and 2, and the next one is therefore 3.99.0003.6.
    ASSERT_TRUE(app().chooseItem(wb::kGadChooserTree, 2));  // Tier
    pumpAll();
    click(wb::kGadChooserOk);
    EXPECT_FALSE(app().windowExists(wb::kWinChooser));
    EXPECT_EQ(deviceFrame(), "KORVEX K10 [Belegt:5 / Frei:995]");
    const auto texts = treeTexts(wb::kGadDmDeviceTree);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Hausmittel {3.99.0003.6}"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Individuelle {3.99}"), texts.end());

    // A file that cannot be read adds nothing.
    dialogs.queueOpenFile(dir / "Sequenz/Fehlt.KSQ");
    command(wb::kMenuDataManager, wb::kCmdDmAddFromFile);
    ASSERT_TRUE(app().chooseItem(wb::kGadChooserTree, 0));
    pumpAll();
    // The answer is queued only now because the file is read after OK in the chooser, not when it
    // is picked in the open dialog.
    dialogs.queueMessage(gui::MsgResult::Ok);
    click(wb::kGadChooserOk);
    EXPECT_EQ(asked().back(), "Fehler! {Fehlt.KSQ}|Daten konnte nicht geladen werden!");
    EXPECT_EQ(deviceFrame(), "KORVEX K10 [Belegt:5 / Frei:995]");
    // A code outside the element vocabulary would not survive the device's four bits: the file
    // is refused whole.
    writeFile(dir / "Sequenz/Kaputt.KSQ", crlf({exportLine(4), exportLine(14)}));
    dialogs.queueOpenFile(dir / "Sequenz/Kaputt.KSQ");
    command(wb::kMenuDataManager, wb::kCmdDmAddFromFile);
    ASSERT_TRUE(app().chooseItem(wb::kGadChooserTree, 0));
    pumpAll();
    dialogs.queueMessage(gui::MsgResult::Ok);
    click(wb::kGadChooserOk);
    EXPECT_EQ(asked().back(), "Fehler! {Kaputt.KSQ}|Daten konnte nicht geladen werden!");
    EXPECT_EQ(deviceFrame(), "KORVEX K10 [Belegt:5 / Frei:995]");
    // The open dialog starts in the folder of the last file.
    EXPECT_EQ(dialogs.asked()[dialogs.asked().size() - 2].defaultValue, dir / "Sequenz/");

    // Yes to the save question writes the device.
    dialogs.queueMessage(gui::MsgResult::Yes);
    command(wb::kMenuDataManager, wb::kCmdDmClose);
    EXPECT_FALSE(app().windowExists(wb::kWinDataManager));
    EXPECT_EQ(asked().back(),
              "Änderungen speichern:|Möchten Sie die geänderten Daten im Gerät KORVEX K10 aktualisieren?");
    const DeviceDb db = readDeviceDb(dev);
    const DeviceSeq *s = db.find(39900036);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "Hausmittel");
    // The closing 0 must survive as an element, which also shows that the stored length is 3 and
    // not cut at a zero.
    EXPECT_EQ(s->elements, (std::vector<uint8_t>{3, 12, 0}));
    EXPECT_EQ(db.groupName(39900000), "Individuelle");
    EXPECT_TRUE(unexpected.empty());
}

// Uses up all 1000 places and with them all individual numbers. The add must stop with a message
// and leave the count alone.
TEST_F(DataManager, FullDeviceCountsAndHasNoIndividualPlace) {
    std::string list;
    for (int n = 1; n <= 1000; ++n)
        list += wb::individualId(1, n) + ";Individuelle;S" + std::to_string(n) + ";1\n";
    startK10(list.c_str());
    openManager();
    EXPECT_EQ(deviceFrame(), "KORVEX K10 [Belegt:1000 / Frei:0]");
    writeFile(dir / "Sequenz/Neu.KSQ", crlf({exportLine(1)}));
    dialogs.queueOpenFile(dir / "Sequenz/Neu.KSQ");
    command(wb::kMenuDataManager, wb::kCmdDmAddFromFile);
    ASSERT_TRUE(app().chooseItem(wb::kGadChooserTree, 1));
    pumpAll();
    // The file itself is fine and the medium can be chosen; the lack of space comes up only after
    // OK, so that is where the message is expected.
    dialogs.queueMessage(gui::MsgResult::Ok);
    click(wb::kGadChooserOk);
    EXPECT_EQ(asked().back(), "Vorgang abgebrochen:|Kein freier Speicherplatz im Gerät vorhanden!");
    EXPECT_EQ(deviceFrame(), "KORVEX K10 [Belegt:1000 / Frei:0]");
}

// ---- removing and renaming -------------------------------------------------------------------------

TEST_F(DataManager, RemovingAMediumAsksAndNoKeepsTheDevice) {
    const int32_t dev = startK10();
    openManager();
    // No: the medium keeps everything and loses its check mark.
    check(wb::kGadDmDeviceTree, "Mensch {2}");
    dialogs.queueMessage(gui::MsgResult::No);
    click(wb::kGadDmRemoveButton);
    EXPECT_EQ(
        asked().back(),
        "Medium entfernen!|Soll das ganze Medium Mensch {2}\nmit allen enthaltenen Gruppen und Sequenzen "
        "entfernt werden?");
    EXPECT_EQ(treeTexts(wb::kGadDmDeviceTree), kDeviceTree);

    // Yes: the whole medium goes; a checked sequence of another medium as well.
    check(wb::kGadDmDeviceTree, "Mensch {2}");
    check(wb::kGadDmDeviceTree, "Eigene {1.99.0001.2}");
    dialogs.queueMessage(gui::MsgResult::Yes);
    click(wb::kGadDmRemoveButton);
    // Eigene was the only sequence in group 1.99, so the group row disappears with it. Valin is
    // the only one of the four sequences left, hence 1 used and 999 free.
    EXPECT_EQ(treeTexts(wb::kGadDmDeviceTree),
              (std::vector<std::string>{"Substanz {1}", "Aminosaeuren {1.01}", "Valin {1.01.0009.1}"}));
    EXPECT_EQ(deviceFrame(), "KORVEX K10 [Belegt:1 / Frei:999]");
    // Nothing is checked any more after the removal, so there is nothing the button could act on.
    EXPECT_FALSE(app().enabled(wb::kGadDmRemoveButton));

    // Closing with No: the device was never written and the flag is cleared.
    dialogs.queueMessage(gui::MsgResult::No);
    command(wb::kMenuDataManager, wb::kCmdDmClose);
    EXPECT_FALSE(app().windowExists(wb::kWinDataManager));
    EXPECT_FALSE(changed());
    // The removals were made in the library's working data only, so the flash still holds all four
    // sequences.
    EXPECT_EQ(readDeviceDb(dev).sequences.size(), 4u);
    EXPECT_TRUE(unexpected.empty());
}

TEST_F(DataManager, RenameKeepsTheElementsAndRefusesBraces) {
    const int32_t dev = startK10();
    openManager();
    const int valin = itemWithText(wb::kGadDmDeviceTree, "Valin {1.01.0009.1}");
    ASSERT_TRUE(app().chooseItem(wb::kGadDmDeviceTree, valin));
    pumpAll();
    // The same name, a cancelled question and a name with "{" change nothing.
    dialogs.queueInput("Valin");
    dialogs.queueInput("");
    dialogs.queueInput("Va{lin");
    dialogs.queueMessage(gui::MsgResult::Ok);
    // Each command takes one of the three queued inputs in turn. Only the last, with the brace,
    // raises a message, so a single answer is enough. Braces are refused because itemId and
    // itemName find the id in a row by them.
    for (int i = 0; i < 3; ++i) command(wb::kMenuDataManager, wb::kCmdDmRename);
    EXPECT_FALSE(changed());
    EXPECT_EQ(asked().back(), "Eingabefehler!|''Va{lin''\nenthält unlerlaube Zeichen!");
    EXPECT_EQ(dialogs.asked()[0].title, "Sequenz umbenennen");
    EXPECT_EQ(dialogs.asked()[0].text, "Maximal 14 Zeichen");
    EXPECT_EQ(dialogs.asked()[0].defaultValue, "Valin");

    dialogs.queueInput("Isoleucin");
    command(wb::kMenuDataManager, wb::kCmdDmRename);
    EXPECT_TRUE(changed());
    // The row index found before the rename is still valid: the new name does not move the
    // sequence, and its id stays the same.
    EXPECT_EQ(app().itemText(wb::kGadDmDeviceTree, valin), "Isoleucin {1.01.0009.1}");
    ASSERT_TRUE(app().clickToolBarButton(wb::kToolBarDataManager, wb::kTbDmWrite));
    pumpAll();
    const DeviceDb db = readDeviceDb(dev);
    const DeviceSeq *s = db.find(10100091);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "Isoleucin");
    // Renaming replaces the sequence in the library as a whole, so its elements have to be carried
    // over. Valin's "1234" from the prepared list must still be there.
    EXPECT_EQ(s->elements, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(db.sequences.size(), 4u);
    // Nothing selected: nothing to rename.
    app().setState(wb::kGadDmDeviceTree, -1);
    // Returns 0 when there was nothing to do, as distinct from the -1 that the operations give
    // without a connection.
    EXPECT_EQ(dataManager().Rename_DeviceSequence(), 0);
}

// Renaming writes back the group names the device holds: a group the catalogue names otherwise,
// one it does not list, and every group when no catalogue is loaded.
TEST_F(DataManager, RenameKeepsTheGroupNamesTheDeviceHolds) {
    for (const bool catalogue : {true, false}) {
        SCOPED_TRACE(catalogue ? "with catalogue" : "without catalogue");
        // Clears away the window left by the first pass before its device disappears. On the first
        // pass there is no such window yet.
        app().closeWindow(wb::kWinDataManager);
        SIM_Reset();
        if (context().device.handle) wb::Disconnect_Device(context());
        if (!catalogue) std::filesystem::remove(dir / "PSD/KSQ_index.dat");
        // The index is held in memory, so deleting the file is not enough: it must be read again
        // before the second pass really runs without a catalogue.
        context().catalogue.Read_KSQindex();
        const std::string list = std::string(kDeviceList) + "3.07.0001.4;Hunde;Bello;12\n";
        const int32_t dev = startK10(list.c_str());
        openManager();
        struct Case {
            std::string item, renamed;
        };
        // One sequence for each kind of group: 2.05 has a longer name in the catalogue, 3.07 is
        // not in it, and 1.01 has the same name in both.
        const Case cases[] = {{"Niere {2.05.0003.0}", "Nieren"},
                              {"Bello {3.07.0001.4}", "Struppi"},
                              {"Valin {1.01.0009.1}", "Isoleucin"}};
        for (const Case &c : cases) {
            // The row is looked up afresh for every rename, because each one can rebuild the tree.
            const int item = itemWithText(wb::kGadDmDeviceTree, c.item);
            ASSERT_GE(item, 0);
            ASSERT_TRUE(app().chooseItem(wb::kGadDmDeviceTree, item));
            pumpAll();
            dialogs.queueInput(c.renamed);
            command(wb::kMenuDataManager, wb::kCmdDmRename);
        }
        // The tree shows what the device's database now holds, the last renamed one selected.
        const std::vector<std::string> tree = treeTexts(wb::kGadDmDeviceTree);
        for (const char *t : {"Organe {2.05}", "Nieren {2.05.0003.0}", "Hunde {3.07}",
                              "Struppi {3.07.0001.4}", "Aminosaeuren {1.01}", "Isoleucin {1.01.0009.1}"})
            EXPECT_NE(std::find(tree.begin(), tree.end(), t), tree.end()) << t;
        EXPECT_EQ(app().itemText(wb::kGadDmDeviceTree, app().state(wb::kGadDmDeviceTree)),
                  "Isoleucin {1.01.0009.1}");
        ASSERT_EQ(dataManager().Write_DeviceKSQ(), 1);
        const DeviceDb db = readDeviceDb(dev);
        ASSERT_TRUE(db.valid);
        // With the catalogue loaded, a name taken from there would read "Organe und Gew". The
        // short one proves that the device's own name was written back.
        EXPECT_EQ(db.groupName(20500000), "Organe");
        EXPECT_EQ(db.groupName(30700000), "Hunde");
        EXPECT_EQ(db.groupName(10100000), "Aminosaeuren");
        EXPECT_EQ(db.find(20500030)->name, "Nieren");
        EXPECT_EQ(db.find(30700014)->name, "Struppi");
    }
    EXPECT_TRUE(unexpected.empty());
}

// A device read that fails for another reason than a damaged database says so: the device's
// sequence data are not lost.
TEST_F(DataManager, AReadThatFailsIsNoLossOfTheDevicesData) {
    const int32_t dev = startK10();
    const DeviceDb before = readDeviceDb(dev);
    ASSERT_TRUE(before.valid);
    // Armed after the device is connected and the first copy is taken, so the fault hits the read
    // that opening the window starts.
    ASSERT_EQ(SIM_FaultStall(dev, 1000), 1) << SIM_GetLastError();
    // Three messages are expected, in this order: the library's error, the lost connection, and
    // the outcome of the read. The exact count below makes sure that none is shown twice.
    dialogs.queueMessage(gui::MsgResult::Ok);
    dialogs.queueMessage(gui::MsgResult::Ok);
    dialogs.queueMessage(gui::MsgResult::Ok);
    command(wb::kMenuMain, wb::kCmdSequenceData);
    const std::vector<std::string> questions = asked();
    ASSERT_EQ(questions.size(), 3u);
    // rfind with position 0 can match only at the very start, so this tests for a prefix. The rest
    // of the text depends on the library's error.
    EXPECT_EQ(questions[0].rfind("OPX Fehler: ", 0), 0u) << questions[0];
    // The lost device closes the window with its message; then what the read came to.
    EXPECT_EQ(
        questions[2],
        "Daten Fehler!|Die Sequenzdaten konnten nicht aus dem Gerät gelesen werden!\nDie Daten im Gerät "
        "sind davon nicht betroffen.");
    // This word belongs to the message for a damaged database, which would wrongly tell the user
    // to enter everything again.
    for (const std::string &q : questions) EXPECT_EQ(q.find("verlorengegangen"), std::string::npos) << q;
    EXPECT_FALSE(app().windowExists(wb::kWinDataManager));
    EXPECT_FALSE(context().device.connected);
    SIM_FaultClear(dev);
    const DeviceDb after = readDeviceDb(dev);
    EXPECT_EQ(after.sequences.size(), before.sequences.size());
}

// "Sequenzdaten" and "Timer Programme" wait until neither the data manager nor the timer
// programs window is open.
TEST_F(DataManager, MainEntriesWaitForBothDeviceWindows) {
    startK10();
    command(wb::kMenuMain, wb::kCmdTimerPrograms);
    ASSERT_TRUE(app().windowExists(wb::kWinTimerPrograms));
    // With the timer window open the data manager comes from sending a sequence to the device.
    ASSERT_EQ(dataManager().Open_DataManager(), 1);
    // Reads both entries anew at each call, so one comparison covers the pair at that moment.
    auto entries = [this] {
        return std::vector<bool>{app().menuItemEnabled(wb::kMenuMain, wb::kCmdSequenceData),
                                 app().menuItemEnabled(wb::kMenuMain, wb::kCmdTimerPrograms)};
    };
    EXPECT_EQ(entries(), (std::vector<bool>{false, false}));
    ASSERT_TRUE(app().requestClose(wb::kWinDataManager));
    pumpAll();
    ASSERT_FALSE(app().windowExists(wb::kWinDataManager));
    // One of the two windows is still open, so closing the other must not unlock anything. The
    // second half of the test repeats this with the windows exchanged.
    EXPECT_EQ(entries(), (std::vector<bool>{false, false}));
    ASSERT_TRUE(app().requestClose(wb::kWinTimerPrograms));
    pumpAll();
    ASSERT_FALSE(app().windowExists(wb::kWinTimerPrograms));
    EXPECT_EQ(entries(), (std::vector<bool>{true, true}));
    // The other order: the timer window closes first.
    command(wb::kMenuMain, wb::kCmdTimerPrograms);
    ASSERT_EQ(dataManager().Open_DataManager(), 1);
    ASSERT_TRUE(app().requestClose(wb::kWinTimerPrograms));
    pumpAll();
    EXPECT_EQ(entries(), (std::vector<bool>{false, false}));
    ASSERT_TRUE(app().requestClose(wb::kWinDataManager));
    pumpAll();
    EXPECT_EQ(entries(), (std::vector<bool>{true, true}));
}

// Ending the program with changes in the data manager: its save question first; Cancel, or a
// write that fails because the device was unplugged while the question was up, keeps the program
// running; no normal end reports a lost connection.
TEST_F(DataManager, TheSaveQuestionComesBeforeTheEnd) {
    struct Case {
        const char *name;
        bool byMenu;
        gui::MsgResult answer;
        bool unplug, ended, written;
    };
    // The case that ends the program has to stay last: the loop stops after it, since no further
    // device can be started in an ended program.
    const Case cases[] = {
        {"cancel", false, gui::MsgResult::Cancel, false, false, false},
        {"unplugged", true, gui::MsgResult::Yes, true, false, false},
        {"yes", false, gui::MsgResult::Yes, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first two cases leave the window open with unsaved changes. It is closed here
        // directly, so that the next case does not begin with the save question of the previous
        // one.
        app().closeWindow(wb::kWinDataManager);
        SIM_Reset();
        if (context().device.handle) wb::Disconnect_Device(context());
        // Makes questions[0] below the first question of this case and not one left from an
        // earlier case.
        dialogs.clear();
        const int32_t dev = startK10();
        openManager();
        check(wb::kGadDmCatalogueTree, "Alanin {1.01.0001.5}");
        click(wb::kGadDmAddButton);
        ASSERT_TRUE(changed());
        if (c.unplug) {
            // The callback pulls the device while the question is up, so the Yes that follows
            // starts a write that cannot succeed. The two further answers are for the library's
            // error and the lost connection.
            dialogs.queueMessage(c.answer, [dev] { SIM_Unplug(dev); });
            dialogs.queueMessage(gui::MsgResult::Ok);
            dialogs.queueMessage(gui::MsgResult::Ok);
        } else {
            dialogs.queueMessage(c.answer);
        }
        if (c.byMenu) {
            command(wb::kMenuMain, wb::kCmdQuit);
        } else {
            // True here means that the window took the request. It holds in the cancel case as
            // well, where the program goes on running.
            ASSERT_TRUE(app().requestClose(wb::kWinMain));
            pumpAll();
        }
        const std::vector<std::string> questions = asked();
        ASSERT_FALSE(questions.empty());
        EXPECT_EQ(
            questions[0],
            "Änderungen speichern:|Möchten Sie die geänderten Daten im Gerät KORVEX K10 aktualisieren?");
        EXPECT_EQ(context().ended, c.ended);
        if (!c.unplug) {
            EXPECT_EQ(questions.size(), 1u);
            // Only Yes may put Alanin on the device; after Cancel the flash must be without it.
            // The unplugged case checks the messages and the main window instead.
            EXPECT_EQ(readDeviceDb(dev).find(10100015) != nullptr, c.written);
        } else {
            ASSERT_GE(questions.size(), 2u);
            EXPECT_EQ(questions[1].rfind("OPX Fehler: ", 0), 0u) << questions[1];
            EXPECT_TRUE(app().windowExists(wb::kWinMain));
        }
        if (c.ended) break;
    }
    EXPECT_TRUE(unexpected.empty());
}

TEST_F(DataManager, RenameTheLibraryRefusesLeavesTheOldName) {
    // A full device: the library refuses even the replacement that renames a sequence.
    std::string list;
    for (int n = 1; n <= 1000; ++n)
        list += wb::individualId(1, n) + ";Individuelle;S" + std::to_string(n) + ";1\n";
    const int32_t dev = startK10(list.c_str());
    openManager();
    // The check digit depends on the number, so the row text is built with the same function that
    // produced the list.
    const std::string old = "S7 {" + wb::individualId(1, 7) + "}";
    const int item = itemWithText(wb::kGadDmDeviceTree, old);
    ASSERT_TRUE(app().chooseItem(wb::kGadDmDeviceTree, item));
    pumpAll();
    dialogs.queueInput("Neu");
    command(wb::kMenuDataManager, wb::kCmdDmRename);
    // The tree must follow the library and not the input: after a refusal it goes on showing the
    // old name.
    EXPECT_EQ(app().itemText(wb::kGadDmDeviceTree, item), old);
    bool refusal = false;
    // The refusal is looked for in the log by its error number, at the start of the line. The loop
    // keeps a hit once it has one.
    for (const auto &l : logTexts()) refusal = refusal || l.rfind("# OPX Fehler 8001", 0) == 0;
    EXPECT_TRUE(refusal);
    EXPECT_EQ(dataManager().Write_DeviceKSQ(), 1);
    const DeviceDb db = readDeviceDb(dev);  // held: find() points into it
    // Medium 1, group 99, number 0007 give 19900070 with the last digit open, and the check digit
    // fills it.
    const DeviceSeq *s = db.find(19900070 + wb::individualCheckDigit(1990007));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "S7");
}

// ---- reading and writing failures --------------------------------------------------------------------

TEST_F(DataManager, DamagedDatabaseIsReportedAndRebuilt) {
    const int32_t dev = startK10(nullptr);  // a fresh device: all-zero flash
    dialogs.queueMessage(gui::MsgResult::Ok);
    openManager();
    EXPECT_EQ(asked(),
              (std::vector<std::string>{
                  "Daten Fehler!|Die Sequenzdaten im Gerät sind verlorengegangen, oder beschädigt!\nMachen "
                  "Sie die Eingaben neu und übertragen Diese zum Gerät."}));
    EXPECT_TRUE(logged("# OPX Fehler 8004OPX: Die Sequenzdatenbank des Gerätes ist beschädigt.!"));
    // A damaged database is an error in the data and not in the connection, so the device must
    // stay usable. The test goes on to write a new database to it.
    EXPECT_TRUE(context().device.connected);
    EXPECT_EQ(deviceFrame(), "KORVEX K10 [Belegt:0 / Frei:1000]");
    EXPECT_FALSE(app().enabled(wb::kGadDmDeviceTree));

    check(wb::kGadDmCatalogueTree, "Glycin {1.01.0002.3}");
    click(wb::kGadDmAddButton);
    // The write must produce a complete database, header and directories included, from nothing
    // but the one added sequence, since the flash held nothing to build on.
    EXPECT_EQ(dataManager().Write_DeviceKSQ(), 1);
    const DeviceDb db = readDeviceDb(dev);
    ASSERT_TRUE(db.valid);
    ASSERT_EQ(db.sequences.size(), 1u);
    EXPECT_EQ(db.sequences[0].id, 10100023);
    EXPECT_EQ(db.groupName(10100000), "Aminosaeuren");
}

TEST_F(DataManager, DeviceUnpluggedWhileWritingIsReportedAndDisconnected) {
    const int32_t dev = startK10();
    openManager();
    check(wb::kGadDmCatalogueTree, "Alanin {1.01.0001.5}");
    click(wb::kGadDmAddButton);
    // Armed only after the window is open and the sequence added, so the opening read is
    // undisturbed and the break falls into the write. It counts only the traffic towards the
    // device.
    ASSERT_EQ(SIM_FaultUnplugAfter(dev, 300, SIM_DIR_HOST_TO_DEVICE), 1) << SIM_GetLastError();
    dialogs.queueMessage(gui::MsgResult::Ok);  // the library error
    dialogs.queueMessage(gui::MsgResult::Ok);  // the lost connection
    ASSERT_TRUE(app().clickToolBarButton(wb::kToolBarDataManager, wb::kTbDmWrite));
    pumpAll();
    ASSERT_GE(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].title.rfind("OPX Fehler: ", 0), 0u) << dialogs.asked()[0].title;
    EXPECT_FALSE(context().device.connected);
    EXPECT_EQ(context().device.handle, 0u);
    // The flag may be cleared only by a write that succeeded; otherwise the changes would look
    // saved although the device never got them.
    EXPECT_TRUE(changed());  // nothing was written
    EXPECT_FALSE(app().windowExists(wb::kWinProgress));
    EXPECT_FALSE(app().windowExists(wb::kWinDataManager));
    EXPECT_TRUE(inOrder(asked(), {"USB Geräte:|Die Verbindung zum Gerät ist unterbrochen!\nDer "
                                  "Sequenzdaten-Manager wird geschlossen."}));
    // The library's error is logged after the disconnection.
    const auto lines = logTexts();
    const auto error = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string &l) { return l.rfind("# OPX Fehler ", 0) == 0; });
    const auto disconnect = std::find(lines.begin(), lines.end(), "* Disconnect Device KORVEX K10");
    ASSERT_NE(error, lines.end());
    ASSERT_NE(disconnect, lines.end());
    // Both iterators point into the same list, so the differences are line numbers. The program
    // disconnects first and logs the error afterwards.
    EXPECT_LT(disconnect - lines.begin(), error - lines.begin());
    // Without a connection every operation refuses silently.
    EXPECT_EQ(dataManager().Write_DeviceKSQ(), -1);
    EXPECT_EQ(dataManager().Read_DeviceKSQ(), -1);
    EXPECT_EQ(dataManager().Add_DeviceSequence("1.99.0001.2", "x", 1, "1;"), -1);
    EXPECT_EQ(dataManager().Open_DataManager(), -1);
}

// ---- the shown sequence --------------------------------------------------------------------------

TEST_F(DataManager, ShownSequenceGoesIntoTheDataManager) {
    const int32_t dev = startK10();
    // The long prefix is there to be removed: "Morgenroutine.KSQ" is left, and its first 14
    // characters, including the dot, are offered as the default name.
    writeFile(dir / "Sequenz/Generierte Behandlungssequenz ausMorgenroutine.KSQ",
              crlf({exportLine(9), exportLine(8), exportLine(7), exportLine(6)}));
    dialogs.queueOpenFile(dir / "Sequenz/Generierte Behandlungssequenz ausMorgenroutine.KSQ");
    command(wb::kMenuMain, wb::kCmdOpenFile);
    ASSERT_EQ(wb::sequenceView(context()).openSequenceCount(), 1);
    // The entered name is cut at its dot as well, so the tree shows "Morgens".
    dialogs.queueInput("Morgens.alt");
    ASSERT_TRUE(app().clickToolBarButton(wb::kToolBarMain, wb::kTbSend));
    pumpAll();
    ASSERT_TRUE(app().windowExists(wb::kWinDataManager));
    const auto &q = dialogs.asked().back();
    EXPECT_EQ(q.title, "Sequenzname:");
    EXPECT_EQ(q.text, "Name der Sequenz (wird auf max. 14 Zeichen Gekürzt)");
    EXPECT_EQ(q.defaultValue, "Morgenroutine.");
    ASSERT_TRUE(app().chooseItem(wb::kGadChooserTree, 0));
    pumpAll();
    // Row 0 of the chooser is medium 1, and the numbers 1 and 2 are taken on the device, so the
    // sequence becomes number 3 of group 1.99.
    click(wb::kGadChooserOk);
    const auto texts = treeTexts(wb::kGadDmDeviceTree);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Morgens {" + wb::individualId(1, 3) + "}"), texts.end());
    EXPECT_TRUE(inOrder(logTexts(), {"> KSQ_DisplayToDevice", "> Open_Window_KSQ_TRansfer"}));
    EXPECT_EQ(dataManager().Write_DeviceKSQ(), 1);
    const DeviceDb db = readDeviceDb(dev);
    const DeviceSeq *s = db.find(19900030 + wb::individualCheckDigit(1990003));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->elements, (std::vector<uint8_t>{9, 8, 7, 6}));
    EXPECT_TRUE(unexpected.empty());
}

// This model has no data manager: the same send command transfers the shown sequence at once and
// reports success. What arrived is checked byte by byte in the device's memory.
TEST_F(DataManager, ShownSequenceGoesStraightToTheMicro) {
    const int32_t mk = attachDirect("microKORVEX", {"firmware=1.01.351"});
    wb::Detect_Device(context());
    ASSERT_EQ(context().device.model, "microKORVEX");
    ASSERT_TRUE(app().windowExists(wb::kWinMain));
    pumpAll();
    writeFile(dir / "Sequenz/Abend.KSQ", crlf({exportLine(0), exportLine(13), exportLine(5)}));
    dialogs.queueOpenFile(dir / "Sequenz/Abend.KSQ");
    command(wb::kMenuMain, wb::kCmdOpenFile);
    dialogs.queueMessage(gui::MsgResult::Ok);
    command(wb::kMenuMain, wb::kCmdSendToDevice);
    EXPECT_EQ(asked().back(), "microKORVEX|Sequenz 0 Abend.KSQ wurde erfolgreich übertragen");
    EXPECT_TRUE(logged("> SendKSQ --> microKORVEX"));
    const auto area = deviceMemory(mk, kArea2, 512, 512);
    EXPECT_EQ(area[0], '0');
    // The element count stands at byte 40 as a 16-bit number and the elements start at byte 64,
    // one whole byte each and not packed in halves as on the K10.
    EXPECT_EQ(common::le16(&area[40]), 3);
    // Each element is stored as its code plus 20: 0, 13 and 5 become 20, 33 and 25.
    EXPECT_EQ(std::vector<uint8_t>(area.begin() + 64, area.begin() + 67), (std::vector<uint8_t>{20, 33, 25}));
    EXPECT_FALSE(app().windowExists(wb::kWinDataManager));
}

}  // namespace

// ---- backups before a write ------------------------------------------------------------------------

namespace {

// The folder depends on the model and serial number of the device in the context, so this must be
// called while that device is connected. The newest backup comes first in the result.
std::vector<bk::KeptBackup> keptBackups(wb::Context &ctx) {
    return bk::listBackups(bk::deviceBackupDir(ctx.programDir, ctx.device.model, ctx.device.serial));
}

// Sorted, because a restored database may hold the same sequences in a different order.
std::vector<int32_t> ids(const DeviceDb &db) {
    std::vector<int32_t> v;
    for (const DeviceSeq &s : db.sequences) v.push_back(s.id);
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// Each write first saves what the device held before it. Two writes therefore leave two backups,
// with 4 and then 7 sequences, and restoring the older one must undo both.
TEST_F(DataManager, AWriteLeavesABackupThatRestoresTheOldDatabase) {
    const int32_t dev = startK10();
    const DeviceDb old = readDeviceDb(dev);
    openManager();
    check(wb::kGadDmCatalogueTree, "Substanz");
    click(wb::kGadDmAddButton);
    command(wb::kMenuDataManager, wb::kCmdDmRefresh);
    ASSERT_EQ(readDeviceDb(dev).sequences.size(), 7u);
    // What the window read when it opened, with every sequence's elements.
    std::vector<bk::KeptBackup> kept = keptBackups(context());
    // One write, one backup: adding sequences in the window alone does not create any.
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_TRUE(kept[0].valid) << kept[0].error;
    ASSERT_TRUE(kept[0].backup.lightSeq);
    const bk::LightSeqDb &first = *kept[0].backup.lightSeq;
    ASSERT_EQ(first.sequences.size(), 4u);
    EXPECT_EQ(first.sequences[0].id, "1.01.0009.1");
    EXPECT_EQ(first.sequences[0].name, "Valin");
    EXPECT_EQ(first.sequences[0].elements, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(kept[0].backup.device.serial, context().device.serial);

    // The next write starts from what the first one wrote.
    check(wb::kGadDmDeviceTree, "Eigene {1.99.0001.2}");
    click(wb::kGadDmRemoveButton);
    command(wb::kMenuDataManager, wb::kCmdDmRefresh);
    ASSERT_EQ(readDeviceDb(dev).sequences.size(), 6u);
    kept = keptBackups(context());
    ASSERT_EQ(kept.size(), 2u);
    // The second backup has the 7 sequences the first write produced and not the 6 now on the
    // device. This shows that the baseline was renewed after the first write.
    EXPECT_EQ(kept[0].backup.lightSeq->sequences.size(), 7u);  // the newest first
    EXPECT_EQ(kept[1].backup.lightSeq->sequences.size(), 4u);

    // Restoring is refused while the window holds the device's database.
    dialogs.queueMessage(gui::MsgResult::Ok);
    command(wb::kMenuMain, wb::kCmdRestoreBackup);
    EXPECT_EQ(asked().back().rfind("Sicherung wiederherstellen|Bitte schließen Sie zuerst", 0), 0u)
        << asked().back();
    ASSERT_TRUE(app().requestClose(wb::kWinDataManager));
    pumpAll();
    ASSERT_FALSE(app().windowExists(wb::kWinDataManager));

    // Index 1 is the older backup, from before the first change. The Yes confirms the overwriting
    // and the Ok closes the report at the end.
    dialogs.queueOpenFile(kept[1].path);
    dialogs.queueMessage(gui::MsgResult::Yes);
    dialogs.queueMessage(gui::MsgResult::Ok);
    command(wb::kMenuMain, wb::kCmdRestoreBackup);
    const std::vector<std::string> said = asked();
    ASSERT_GE(said.size(), 2u);
    // The last message is the result, so the confirmation is the one before it. It must name what
    // is about to be written, here four sequences.
    EXPECT_NE(said[said.size() - 2].find("(Photonensequenzen (4 Sequenzen)) wird in das Gerät KORVEX K10"),
              std::string::npos)
        << said[said.size() - 2];
    EXPECT_EQ(said.back(),
              "Sicherung wiederherstellen|Die Sicherung wurde in das Gerät geschrieben und geprüft.");
    const DeviceDb back = readDeviceDb(dev);
    ASSERT_TRUE(back.valid);
    EXPECT_EQ(ids(back), ids(old));
    // Ids alone would not show a wrongly restored sequence, so names and elements are compared
    // with the copy taken at the start.
    for (const DeviceSeq &s : old.sequences) {
        const DeviceSeq *r = back.find(s.id);
        ASSERT_NE(r, nullptr) << s.id;
        EXPECT_EQ(r->name, s.name);
        EXPECT_EQ(r->elements, s.elements);
    }
    EXPECT_TRUE(context().device.connected);
    EXPECT_TRUE(unexpected.empty());
}

namespace {

// Counts the progress windows the program shows ("Daten <-> <model>"), and whether each was shown
// on the GUI thread, from the window system's own show events.
class ProgressWindows : public QObject {
public:
    explicit ProgressWindows(std::string title) : title_(std::move(title)) { qApp->installEventFilter(this); }
    ~ProgressWindows() override { qApp->removeEventFilter(this); }
    int shown = 0;
    bool offThread = false;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        auto *w = qobject_cast<QWidget *>(o);
        // The cast gives null for objects that are not widgets. isWindow leaves out the child
        // widgets, which get show events of their own, and the title tells the progress window
        // from other windows.
        if (e->type() == QEvent::Show && w && w->isWindow() && w->windowTitle().toStdString() == title_) {
            ++shown;
            // Widgets may be used only on the GUI thread. The flag stays set once a window was
            // shown from another thread, whatever follows.
            if (QThread::currentThread() != qApp->thread()) offThread = true;
        }
        // Passes every event on; returning true would swallow it and the window would not react.
        return false;
    }

private:
    std::string title_;
};

}  // namespace

// Reading every sequence's elements takes device traffic of its own, beyond listing the database.
// Both reads must show the progress window, and the result must be the baseline from which the
// next backup is made.
TEST_F(DataManager, TheBackupReadOfEverySequenceRunsBehindTheProgressWindow) {
    startK10();
    {
        // The database read, then the elements of every sequence for the backup.
        ProgressWindows windows("Daten <-> KORVEX K10");
        openManager();
        EXPECT_EQ(windows.shown, 2);
        EXPECT_FALSE(windows.offThread);
    }
    EXPECT_FALSE(app().windowExists(wb::kWinProgress));
    // No progress is running any more: -1 is the idle value, which a window closed halfway would
    // not leave behind.
    EXPECT_EQ(context().get<wb::ProgressWindow>().progress(), -1);
    // The baseline exists as soon as the window has opened, before any change, so that the first
    // write already has something to save.
    ASSERT_TRUE(context().get<wb::DeviceBackups>().baselines.lightSeq);
    ASSERT_EQ(context().get<wb::DeviceBackups>().baselines.lightSeq->sequences.size(), 4u);
    EXPECT_EQ(context().get<wb::DeviceBackups>().baselines.lightSeq->sequences[0].elements,
              (std::vector<uint8_t>{1, 2, 3, 4}));

    check(wb::kGadDmCatalogueTree, "Zink {1.02.0001.7}");
    click(wb::kGadDmAddButton);
    {
        // The write, then the new baseline read back from the device.
        ProgressWindows windows("Daten <-> KORVEX K10");
        command(wb::kMenuDataManager, wb::kCmdDmRefresh);
        EXPECT_EQ(windows.shown, 2);
        EXPECT_FALSE(windows.offThread);
    }
    EXPECT_FALSE(app().windowExists(wb::kWinProgress));
    ASSERT_TRUE(context().get<wb::DeviceBackups>().baselines.lightSeq);
    const std::vector<bk::LightSeq> &after = context().get<wb::DeviceBackups>().baselines.lightSeq->sequences;
    // The baseline now has the original four and Zink, as read back after the write.
    ASSERT_EQ(after.size(), 5u);
    const auto zinc =
        std::find_if(after.begin(), after.end(), [](const bk::LightSeq &q) { return q.id == "1.02.0001.7"; });
    ASSERT_NE(zinc, after.end());
    EXPECT_EQ(zinc->elements, (std::vector<uint8_t>{6, 7, 8, 9}));
    EXPECT_FALSE(changed());
    EXPECT_TRUE(unexpected.empty());
}

// Without a backup there is no write: the device keeps its content, the connection stays up and
// the changes remain in the window, so the user can try again.
TEST_F(DataManager, ABackupThatCannotBeWrittenStopsTheWrite) {
    const int32_t dev = startK10();
    writeFile(dir / "Backup", "no folder");  // the backup folder cannot be made
    openManager();
    check(wb::kGadDmCatalogueTree, "Zink {1.02.0001.7}");
    click(wb::kGadDmAddButton);
    // Only the message about the failed backup needs an answer. Opening the window and adding Zink
    // go through without complaint, because the folder is needed only when the write begins.
    dialogs.queueMessage(gui::MsgResult::Ok);
    command(wb::kMenuDataManager, wb::kCmdDmRefresh);
    EXPECT_EQ(
        asked().back().rfind("Sicherung fehlgeschlagen|Vor dem Schreiben in das Gerät konnte sein bisheriger "
                             "Inhalt nicht gesichert werden:",
                             0),
        0u)
        << asked().back();
    EXPECT_NE(asked().back().find("Es wurde nichts in das Gerät geschrieben."), std::string::npos);
    // Read from the flash itself, so the message that nothing was written is checked against the
    // device.
    EXPECT_EQ(readDeviceDb(dev).sequences.size(), 4u);
    EXPECT_TRUE(changed());  // the changes wait, unwritten
    EXPECT_TRUE(context().device.connected);
    EXPECT_TRUE(unexpected.empty());
}
