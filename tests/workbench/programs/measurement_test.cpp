// The biophysical measurement in the NF-wave window, driven through the GUI layer and the frame's
// event loop against a simulated NFW-K50 on the simulated bus, whose clock is the program's.
#include "programs/measurement.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/commands.h"
#include "app/event_loop.h"
#include "common/date.h"
#include "core/ids.h"
#include "device_fixture.h"
#include "devices/device_manager.h"
#include "programs/kwp_file.h"
#include "programs/nfv_templates.h"
#include "programs/nfwave_window.h"

using namespace wbtest;

namespace {

constexpr gui::Rgb kBlue{0, 0, 255};
constexpr gui::Rgb kYellow{255, 255, 0};
constexpr gui::Rgb kGrey{180, 180, 180};
constexpr const char *kTitleNew = "lumivane Biophysikalische Messung: Neu";

std::string twoDigits(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// "%dd.%mm.%yyyy %hh:%ii:%ss"
std::string pointTime(int32_t date) {
    const common::DateFields f = common::fromDateValue(date);
    return twoDigits(f.day) + "." + twoDigits(f.month) + "." + std::to_string(f.year) + " " +
           twoDigits(f.hour) + ":" + twoDigits(f.minute) + ":" + twoDigits(f.second);
}

// "%dd%mm%yyyy%hh%ii%ss"
std::string saveStamp(int32_t date) {
    const common::DateFields f = common::fromDateValue(date);
    return twoDigits(f.day) + twoDigits(f.month) + std::to_string(f.year) + twoDigits(f.hour) +
           twoDigits(f.minute) + twoDigits(f.second);
}

// A measurement file as the format has it, built by hand.
std::string kmsBytes(const std::string &line2, const std::vector<wb::MeasurementPoint> &points) {
    std::string s = "NFW #V2.25\r\n" + line2 + "\r\n";
    for (const auto &p : points) {
        s += char(uint8_t(p.bio));
        s += char(uint8_t(p.frequency));
        s += p.time + "\r\n";
    }
    return s;
}

class Measurement : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        writeFile(dir / "nfv.dat", wb::serializeNfvFile(wb::firstInstallationTemplates(), "V2.25"));
    }
    void TearDown() override {
        // Every question of a test had its answer queued.
        for (const auto &a : unexpected) ADD_FAILURE() << "unanswered: " << a.title << "|" << a.text;
        DeviceTest::TearDown();
    }
    gui::App &app() { return deviceApp(); }

    // Hands every queued event to the frame's dispatchers.
    void dispatch() {
        for (;;) {
            gui::Event e = app().waitEvent(0);
            switch (e.kind) {
                case gui::EventKind::None:
                    return;
                case gui::EventKind::Menu:
                    wb::Dispatch_Menu(*ctx, e);
                    break;
                case gui::EventKind::Gadget:
                    wb::Dispatch_Gadget(*ctx, e);
                    break;
                case gui::EventKind::CloseWindow:
                    wb::Dispatch_Close(*ctx, e);
                    break;
                case gui::EventKind::Repaint:
                    wb::Dispatch_Repaint(*ctx, e);
                    break;
                default:
                    break;
            }
            if (ctx->ended) return;
        }
    }
    bool menu(int command) {
        const bool ok = app().chooseMenuItem(wb::kMenuNfWave, command);
        dispatch();
        return ok;
    }
    bool click(int gadget) {
        const bool ok = app().clickGadget(gadget);
        dispatch();
        return ok;
    }
    bool menuEnabled(int command) { return app().menuItemEnabled(wb::kMenuNfWave, command); }
    // One turn of the program's event loop (its periodic checks included).
    void turn() {
        dispatch();
        wb::EventLoop_Turn(*ctx);
    }
    // A minute (and a second) later, one turn of the loop.
    void nextMinute() {
        deviceClock().advanceSeconds(61);
        turn();
    }
    int32_t attachNfw(const std::string &mode = "5", int bioWord = 480, int value = 50) {
        return attachDirect("NFW-K50",
                            {"device-serial=NF000001", "firmware=1.02.7", "mode=" + mode,
                             "bio-word=" + std::to_string(bioWord), "bio-value=" + std::to_string(value)});
    }
    void detect() {
        wb::Detect_Device(*ctx);
        ASSERT_TRUE(app().windowExists(wb::kWinNfWave));
        ASSERT_TRUE(ctx->device.connected);
        dispatch();
    }
    // A recording started with button 324; the first point comes at the next turn.
    void startRecording() {
        ASSERT_TRUE(click(wb::kGadNfRecord));
        ASSERT_TRUE(ctx->get<wb::NfWaveWindow>().state().recording);
        turn();
    }
    gui::Rgb px(int x, int y) { return app().windowPixel(wb::kWinNfWave, x, y); }
    gui::Rgb background() { return app().windowBackground(wb::kWinNfWave); }
    const std::vector<wb::MeasurementPoint> &points() {
        return ctx->get<wb::NfWaveWindow>().state().measurement;
    }
    std::string line2() { return "NF000001" + saveStamp(ctx->now()); }
    // The buttons 324-326 and the items 46-48, 51, 52.
    std::vector<bool> controls() {
        return {app().enabled(wb::kGadNfRecord),       app().enabled(wb::kGadNfRecordStop),
                app().enabled(wb::kGadNfRecordDelete), menuEnabled(wb::kCmdNfMeasureOpen),
                menuEnabled(wb::kCmdNfMeasureRecord),  menuEnabled(wb::kCmdNfMeasureStop),
                menuEnabled(wb::kCmdNfMeasureSaveAs),  menuEnabled(wb::kCmdNfMeasureDelete)};
    }
    std::vector<wb::MeasurementPoint> filePoints(size_t n, int bio, int freq) {
        std::vector<wb::MeasurementPoint> v;
        for (size_t i = 0; i < n; ++i)
            v.push_back({int16_t(bio), int8_t(freq), pointTime(kDeviceTestDate + int32_t(60 * i))});
        return v;
    }
    // A measurement file opened through menu 46.
    void openFile(const std::string &path) {
        dialogs.queueOpenFile(path);
        ASSERT_TRUE(menu(wb::kCmdNfMeasureOpen));
    }
};

TEST_F(Measurement, TheCommandsAreHandledAndKalibrierenIsNot) {
    for (int c : {wb::kCmdNfMeasureOpen, wb::kCmdNfMeasureRecord, wb::kCmdNfMeasureStop,
                  wb::kCmdNfMeasureSaveAs, wb::kCmdNfMeasureDelete})
        EXPECT_TRUE(ctx->router.hasCommand(c)) << c;
    EXPECT_FALSE(ctx->router.hasCommand(wb::kCmdNfMeasureCalibrate));
}

TEST_F(Measurement, RecordingTakesAPointAMinuteAndDrawsBothCurves) {
    const int32_t nfw = attachNfw();
    detect();
    // Not recording, a device connected, no points: open and record only.
    EXPECT_EQ(controls(), (std::vector<bool>{true, false, false, true, true, false, false, false}));

    ASSERT_TRUE(click(wb::kGadNfRecord));
    EXPECT_EQ(app().windowTitle(wb::kWinNfWave), kTitleNew);
    EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().modified, 2);  // no program file
    EXPECT_TRUE(points().empty());
    // Recording: only the stop commands.
    EXPECT_EQ(controls(), (std::vector<bool>{false, true, false, false, false, true, false, false}));

    const int32_t first = ctx->now();
    turn();  // the first point at once
    ASSERT_EQ(points().size(), 1u);
    EXPECT_EQ(points()[0], (wb::MeasurementPoint{60, 50, pointTime(first)}));
    // One point: the grid, no curve; the middle line stays black.
    EXPECT_EQ(px(200, 430), kGrey);
    EXPECT_EQ(px(10, 470), gui::kBlack);
    EXPECT_EQ(px(22, 445), kGrey);

    // Nothing before the minute is over.
    deviceClock().advanceSeconds(30);
    turn();
    EXPECT_EQ(points().size(), 1u);

    setOption(nfw, "bio-word", "0");
    setOption(nfw, "bio-value", "200");
    deviceClock().advanceSeconds(31);
    turn();
    ASSERT_EQ(points().size(), 2u);
    EXPECT_EQ(points()[1].bio, 15);
    EXPECT_EQ(points()[1].frequency, -56);
    // Two points: one segment of each curve, frequency from (10, 445) to (15, 498), bio from the
    // middle line to the bottom line.
    EXPECT_EQ(px(10, 470), kBlue);
    EXPECT_EQ(px(15, 515), kBlue);
    EXPECT_EQ(px(10, 445), kYellow);
    EXPECT_EQ(px(15, 498), kYellow);
    EXPECT_EQ(px(20, 470), gui::kBlack);  // tick, no third point
    // The legend marks.
    EXPECT_EQ(px(27, 526), kBlue);
    EXPECT_EQ(px(97, 526), kYellow);

    // Stop: the points stay and can be saved, not deleted (they are in no file).
    ASSERT_TRUE(click(wb::kGadNfRecordStop));
    EXPECT_FALSE(ctx->get<wb::NfWaveWindow>().state().recording);
    EXPECT_EQ(controls(), (std::vector<bool>{true, false, false, true, true, false, true, false}));
    nextMinute();
    EXPECT_EQ(points().size(), 2u);
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(Measurement, AWrongModeGivesNoPointAndTheRecordingGoesOn) {
    const int32_t nfw = attachNfw("1");
    detect();
    startRecording();
    EXPECT_TRUE(points().empty());
    nextMinute();
    EXPECT_TRUE(points().empty());
    EXPECT_TRUE(ctx->get<wb::NfWaveWindow>().state().recording);
    // In the measuring mode again, the next minute brings a point.
    setOption(nfw, "mode", "10");
    nextMinute();
    EXPECT_EQ(points().size(), 1u);
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(Measurement, TheRecordingEndsAfterEightyFourPoints) {
    attachNfw("7", 1000, 0);
    detect();
    startRecording();
    for (int i = 1; i < 84; ++i) nextMinute();
    ASSERT_EQ(points().size(), 84u);
    EXPECT_TRUE(ctx->get<wb::NfWaveWindow>().state().recording);
    EXPECT_TRUE(dialogs.asked().empty());
    // The 84th point is followed a minute later by the message.
    dialogs.queueMessage(gui::MsgResult::Ok);
    nextMinute();
    EXPECT_FALSE(ctx->get<wb::NfWaveWindow>().state().recording);
    EXPECT_EQ(points().size(), 84u);
    EXPECT_EQ(asked(), (std::vector<std::string>{"Info:|Maximale Anzahl der Messdaten erreicht!"}));
    EXPECT_EQ(dialogs.asked().back().icon, gui::MsgIcon::Information);
    // Bio 105 on the top line up to the last point at x = 425.
    EXPECT_EQ(px(425, 425), kBlue);
    EXPECT_FALSE(app().visible(wb::kGadNfChartScroll));
    EXPECT_EQ(controls(), (std::vector<bool>{true, false, false, true, true, false, true, false}));
}

TEST_F(Measurement, AnUnpluggedDeviceGivesNoPoint) {
    const int32_t nfw = attachNfw();
    detect();
    startRecording();
    ASSERT_EQ(points().size(), 1u);
    SIM_Unplug(nfw);
    nextMinute();
    EXPECT_EQ(points().size(), 1u);
    // Without a device the recording can only be stopped.
    nextMinute();
    EXPECT_EQ(points().size(), 1u);
    EXPECT_TRUE(ctx->get<wb::NfWaveWindow>().state().recording);
    EXPECT_TRUE(app().enabled(wb::kGadNfRecordStop));
    EXPECT_TRUE(click(wb::kGadNfRecordStop));
    EXPECT_FALSE(app().enabled(wb::kGadNfRecord));
}

TEST_F(Measurement, SaveAsWritesTheFileByteByByte) {
    struct Case {
        std::string typed, written;
    };
    const Case cases[] = {{"Messung", "Messung.kms"},
                          {"Messung.KMS", "Messung.KMS"},
                          {"a.Kms", "a.Kms"},
                          {"b.kmsx", "b.kmsx.kms"}};
    attachNfw();
    detect();
    startRecording();
    nextMinute();
    ASSERT_TRUE(click(wb::kGadNfRecordStop));
    ASSERT_EQ(points().size(), 2u);
    const std::vector<wb::MeasurementPoint> recorded = points();
    for (const Case &c : cases) {
        dialogs.queueSaveFile(dir / ("NFW/" + c.typed));
        ASSERT_TRUE(menu(wb::kCmdNfMeasureSaveAs));
        const std::string path = dir / ("NFW/" + c.written);
        ASSERT_TRUE(exists(path)) << c.written;
        EXPECT_EQ(readFile(path), kmsBytes(line2(), recorded)) << c.written;
        EXPECT_EQ(app().windowTitle(wb::kWinNfWave), "lumivane Biophysikalische Messung: " + c.written);
        EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().modified, 3);
        EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().currentFile, path);
    }
    const auto &save = dialogs.asked()[0];
    EXPECT_EQ(save.title, "Messung Speichern:");
    EXPECT_EQ(save.pattern, "Lumivane-BioMessung (*.KMS)|*.KMS");
    EXPECT_EQ(save.defaultValue, dir / "NFW/");
    EXPECT_EQ(dialogs.asked()[1].defaultValue, dir / "NFW/Messung.kms");
    // Held in a file: now it can be deleted.
    EXPECT_EQ(controls(), (std::vector<bool>{true, false, true, true, true, false, true, true}));
}

TEST_F(Measurement, AnExistingFileIsReplacedOnlyAfterYes) {
    attachNfw();
    detect();
    startRecording();
    ASSERT_TRUE(click(wb::kGadNfRecordStop));
    const std::string path = dir / "NFW/alt.kms";
    writeFile(path, "alt");
    dialogs.queueSaveFile(path);
    dialogs.queueMessage(gui::MsgResult::No);
    ASSERT_TRUE(menu(wb::kCmdNfMeasureSaveAs));
    EXPECT_EQ(readFile(path), "alt");
    EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().modified, 2);
    EXPECT_EQ(app().windowTitle(wb::kWinNfWave), kTitleNew);
    const auto &q = dialogs.asked().back();
    EXPECT_EQ(q.title, "Frage");
    EXPECT_EQ(q.text, "Die Datei {alt.kms} existiert bereits!\nMöchten Sie diese durch die Neue ersetzen?");
    EXPECT_EQ(q.icon, gui::MsgIcon::Exclamation);

    dialogs.queueSaveFile(path);
    dialogs.queueMessage(gui::MsgResult::Yes);
    ASSERT_TRUE(menu(wb::kCmdNfMeasureSaveAs));
    EXPECT_EQ(readFile(path), kmsBytes(line2(), points()));
    EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().modified, 3);

    // A file that cannot be created is reported; the state stays.
    ctx->get<wb::NfWaveWindow>().state().modified = 2;
    dialogs.queueSaveFile(dir / "Fehlt/x.kms");
    dialogs.queueMessage(gui::MsgResult::Ok);
    ASSERT_TRUE(menu(wb::kCmdNfMeasureSaveAs));
    EXPECT_EQ(asked().back(), "Fehler!|Speichern von {x.kms} nicht möglich!");
    EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().modified, 2);
    EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().currentFile, path);
}

TEST_F(Measurement, AFileOfAHundredPointsOpensAndWrapsTheChart) {
    attachNfw();
    detect();
    const std::string path = dir / "NFW/lang.kms";
    const auto hundred = filePoints(100, 60, 0);
    writeFile(path, kmsBytes("XY", hundred));
    openFile(path);
    EXPECT_EQ(points(), hundred);
    const auto &open = dialogs.asked().front();
    EXPECT_EQ(open.title, "Datei Öffnen:");
    EXPECT_EQ(open.pattern, "Lumivane-NF (*.KMS)|*.KMS");
    EXPECT_EQ(open.defaultValue, dir / "NFW/");
    EXPECT_EQ(app().windowTitle(wb::kWinNfWave), "lumivane Biophysikalische Messung: lang.kms");
    EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().modified, 3);
    EXPECT_FALSE(ctx->get<wb::NfWaveWindow>().state().programFile);
    EXPECT_EQ(app().text(wb::kGadNfFrequency), "10");
    // Wrapped at the 86th point: the scroll bar shows the hundred points, the chart points 84-99
    // from x = 10 to 85, the grey grid is gone.
    EXPECT_TRUE(app().visible(wb::kGadNfChartScroll));
    EXPECT_EQ(app().attribute(wb::kGadNfChartScroll, gui::Attribute::Maximum), 100);
    EXPECT_EQ(px(50, 470), kBlue);
    EXPECT_EQ(px(85, 470), kBlue);
    EXPECT_EQ(px(88, 470), gui::kBlack);
    EXPECT_EQ(px(300, 430), background());
    EXPECT_EQ(controls(), (std::vector<bool>{true, false, true, true, true, false, true, true}));

    // The repaint draws the chart again the same way.
    gui::Event repaint;
    repaint.kind = gui::EventKind::Repaint;
    repaint.window = wb::kWinNfWave;
    wb::Dispatch_Repaint(*ctx, repaint);
    EXPECT_EQ(px(300, 430), background());
    EXPECT_EQ(px(88, 470), gui::kBlack);
}

TEST_F(Measurement, OpeningAFileThatCannotBeReadChangesNothing) {
    attachNfw();
    detect();
    const std::string path = dir / "NFW/gut.kms";
    writeFile(path, kmsBytes("XY", filePoints(3, 40, 8)));
    openFile(path);
    ASSERT_EQ(points().size(), 3u);
    dialogs.queueMessage(gui::MsgResult::Ok);
    openFile(dir / "NFW/fehlt.kms");
    EXPECT_EQ(asked().back(),
              "Fehler!|Datei {fehlt.kms} ist nicht vorhanden oder kann nicht geöffnet werden!");
    EXPECT_EQ(points().size(), 3u);
    EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().currentFile, path);
    EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().modified, 3);
    EXPECT_TRUE(app().enabled(wb::kGadNfRecordDelete));
    EXPECT_EQ(app().windowTitle(wb::kWinNfWave), "lumivane Biophysikalische Messung: gut.kms");
    // The next dialog starts in the folder of the current file; cancelling changes nothing.
    openFile("");
    EXPECT_EQ(dialogs.asked().back().defaultValue, dir / "NFW/");
    EXPECT_EQ(points().size(), 3u);
    // A point cut off after its bio value is not taken.
    writeFile(path, kmsBytes("XY", filePoints(2, 40, 8)) + "\x28");
    openFile(path);
    EXPECT_EQ(points().size(), 2u);
}

TEST_F(Measurement, DeletingIsOfferedOnlyForAMeasurementInAFile) {
    attachNfw();
    detect();
    const std::string path = dir / "NFW/weg.kms";
    writeFile(path, kmsBytes("XY", filePoints(5, 70, 20)));
    openFile(path);
    ASSERT_TRUE(app().enabled(wb::kGadNfRecordDelete));

    dialogs.queueMessage(gui::MsgResult::No);
    ASSERT_TRUE(click(wb::kGadNfRecordDelete));
    EXPECT_EQ(asked().back(), "Achtung:|Möchten Sie die Messung/Datei weg.kms wirklich löschen?");
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(points().size(), 5u);

    dialogs.queueMessage(gui::MsgResult::Yes);
    ASSERT_TRUE(menu(wb::kCmdNfMeasureDelete));
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(points().empty());
    EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().modified, 0);
    EXPECT_EQ(app().windowTitle(wb::kWinNfWave), "lumivane NF-Wellen:");
    EXPECT_EQ(px(20, 480), background());  // the curves are gone
    EXPECT_EQ(controls(), (std::vector<bool>{true, false, false, true, true, false, false, false}));

    // A file that went away meanwhile is reported and the measurement stays.
    writeFile(path, kmsBytes("XY", filePoints(5, 70, 20)));
    openFile(path);
    std::remove(path.c_str());
    dialogs.queueMessage(gui::MsgResult::Yes);
    dialogs.queueMessage(gui::MsgResult::Ok);
    ASSERT_TRUE(click(wb::kGadNfRecordDelete));
    EXPECT_EQ(
        asked().back(),
        "Fehler!|weg.kms kann nicht gelöscht werden!\nDie Datei ist möglicherweise schreibgeschützt, oder "
        "wird momentan von einem anderen Programm verwendet.");
    EXPECT_EQ(points().size(), 5u);
    EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().modified, 3);

    // A new recording is in no file: nothing to delete.
    startRecording();
    ASSERT_TRUE(click(wb::kGadNfRecordStop));
    EXPECT_FALSE(app().enabled(wb::kGadNfRecordDelete));
    const size_t questions = dialogs.asked().size();
    wb::Delete_MeasurementFile(*ctx);
    EXPECT_EQ(dialogs.asked().size(), questions);
}

TEST_F(Measurement, WithoutADeviceSpeichernIsOfferedOnlyForPoints) {
    wb::Open_NfWaveWindow(*ctx);
    dispatch();
    ASSERT_FALSE(ctx->device.connected);
    auto saveOffered = [this] {
        return std::vector<bool>{menuEnabled(wb::kCmdNfSave),
                                 app().toolBarButtonEnabled(wb::kToolBarNfWave, wb::kTbNfSave),
                                 menuEnabled(wb::kCmdNfMeasureSaveWithProgram)};
    };
    // Nothing loaded: nothing to save, but a measurement file can be opened.
    EXPECT_EQ(saveOffered(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(controls(), (std::vector<bool>{false, false, false, true, false, false, false, false}));

    // A measurement from its file: "Speichern" is offered, "Speichern mit dem Programm" is not.
    const std::string path = dir / "NFW/ohne.kms";
    writeFile(path, kmsBytes("XY", filePoints(4, 50, 10)));
    openFile(path);
    EXPECT_EQ(saveOffered(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(controls(), (std::vector<bool>{false, false, true, true, false, false, true, true}));

    // Deleted: nothing loaded again.
    dialogs.queueMessage(gui::MsgResult::Yes);
    ASSERT_TRUE(menu(wb::kCmdNfMeasureDelete));
    ASSERT_TRUE(points().empty());
    EXPECT_EQ(saveOffered(), (std::vector<bool>{false, false, false}));
}

TEST_F(Measurement, AProgramSavedOverAMeasurementFileNoLongerOffersToDeleteIt) {
    // Without a device "Speichern" is offered for a measurement opened from its file.
    wb::Open_NfWaveWindow(*ctx);
    dispatch();
    const std::string path = dir / "NFW/gehalten.kms";
    writeFile(path, kmsBytes("XY", filePoints(3, 50, 10)));
    openFile(path);
    ASSERT_TRUE(app().enabled(wb::kGadNfRecordDelete));
    ASSERT_TRUE(menuEnabled(wb::kCmdNfSave));
    dialogs.queueSaveFile(dir / "NFW/Prog");
    ASSERT_TRUE(menu(wb::kCmdNfSave));
    ASSERT_TRUE(exists(dir / "NFW/Prog.kwp"));
    EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().modified, 0);
    // The window shows a program now; the measurement's file is no longer the one to delete.
    EXPECT_FALSE(app().enabled(wb::kGadNfRecordDelete));
    EXPECT_FALSE(menuEnabled(wb::kCmdNfMeasureDelete));
    EXPECT_TRUE(menuEnabled(wb::kCmdNfMeasureSaveAs));
    EXPECT_TRUE(exists(path));
}

TEST_F(Measurement, TheSaveQuestionKeepsANewRecordingBeforeTheNext) {
    attachNfw();
    detect();
    startRecording();
    ASSERT_TRUE(click(wb::kGadNfRecordStop));
    const std::vector<wb::MeasurementPoint> first = points();

    // Cancel: nothing starts.
    dialogs.queueMessage(gui::MsgResult::Cancel);
    ASSERT_TRUE(menu(wb::kCmdNfMeasureRecord));
    EXPECT_EQ(asked().back(), "Frage:|Möchten Sie die Änderungen Speichern?");
    EXPECT_FALSE(ctx->get<wb::NfWaveWindow>().state().recording);
    EXPECT_EQ(points(), first);

    // Yes: the recording goes into a file first, then the new one starts.
    dialogs.queueMessage(gui::MsgResult::Yes);
    dialogs.queueSaveFile(dir / "NFW/erste");
    ASSERT_TRUE(menu(wb::kCmdNfMeasureRecord));
    EXPECT_EQ(readFile(dir / "NFW/erste.kms"), kmsBytes(line2(), first));
    EXPECT_TRUE(ctx->get<wb::NfWaveWindow>().state().recording);
    EXPECT_TRUE(points().empty());
    EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().modified, 2);  // menu 47 records a new measurement
    turn();
    EXPECT_EQ(points().size(), 1u);
}

// The setting "Messungen immer mit dem Programm speichern" on (1) and off (0), with the program
// saved by menu 50 "Speichern mit dem Programm" or menu 27 "Speichern".
class MeasurementBesideProgram : public Measurement,
                                 public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(MeasurementBesideProgram, ARecordingIsNeverDroppedByAProgramSave) {
    const auto [setting, command] = GetParam();
    // Menu 50 writes the measurement whatever the setting; menu 27 only while it is on.
    const bool written = command == wb::kCmdNfMeasureSaveWithProgram || setting == 1;
    attachNfw();
    ctx->settings.alwaysSaveMeasurements = uint8_t(setting);
    detect();
    // A program file, then a recording: button 324 marks the program as changed.
    const std::string program = dir / "NFW/Prog.kwp";
    const std::string beside = dir / "NFW/Prog.kwb";
    wb::NfwSettings p;
    p.waveForm = 2;
    p.frequency = 20;
    p.onTime = 5;
    writeFile(program, wb::serializeProgramFile(p, "V2.25", "X"));
    dialogs.queueOpenFile(program);
    ASSERT_TRUE(menu(wb::kCmdNfOpen));
    ASSERT_TRUE(ctx->get<wb::NfWaveWindow>().state().programFile);
    startRecording();
    EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().modified, 1);
    nextMinute();
    ASSERT_TRUE(click(wb::kGadNfRecordStop));
    const std::vector<wb::MeasurementPoint> recorded = points();
    ASSERT_EQ(recorded.size(), 2u);
    ASSERT_TRUE(menuEnabled(command));
    dialogs.queueSaveFile(program);
    ASSERT_TRUE(menu(command));
    EXPECT_EQ(wb::parseProgramFile(readFile(program)).frequency, 20);
    EXPECT_EQ(exists(beside), written);
    if (written) {
        EXPECT_EQ(readFile(beside), kmsBytes(line2(), recorded));
        EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().modified, 0);
    } else {
        // The recording is in no file: "Neu" asks, and Yes saves it as a measurement file.
        EXPECT_EQ(ctx->get<wb::NfWaveWindow>().state().modified, 2);
        dialogs.queueMessage(gui::MsgResult::Yes);
        dialogs.queueSaveFile(dir / "NFW/Aufnahme");
        ASSERT_TRUE(menu(wb::kCmdNfNew));
        EXPECT_EQ(asked().back(), "Messung Speichern:|");
        EXPECT_EQ(readFile(dir / "NFW/Aufnahme.kms"), kmsBytes(line2(), recorded));
        EXPECT_TRUE(points().empty());
    }
    // Opening the program again brings a measurement saved with it back; only the new program
    // of "Neu" is asked about.
    const size_t questions = asked().size();
    if (!written) dialogs.queueMessage(gui::MsgResult::No);
    dialogs.queueOpenFile(program);
    ASSERT_TRUE(menu(wb::kCmdNfOpen));
    EXPECT_EQ(asked().size(), questions + (written ? 1 : 2));
    EXPECT_EQ(points().size(), written ? 2u : 0u);
    EXPECT_EQ(px(12, 470), written ? kBlue : background());
}

INSTANTIATE_TEST_SUITE_P(SettingAndCommand, MeasurementBesideProgram,
                         ::testing::Combine(::testing::Values(1, 0),
                                            ::testing::Values(int(wb::kCmdNfMeasureSaveWithProgram),
                                                              int(wb::kCmdNfSave))));

}  // namespace
