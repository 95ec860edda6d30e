// The library over the tty driver against korvex-sim-serve: a simulated KORVEX device behind a
// pty, its bridge in a fake sysfs tree, in real time. The library is loaded by file name from a
// program folder with the tty driver beside it and used through its exports only; the device's
// memory is checked through the server's control socket.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../opx/dl_module.h"
#include "opx.h"
#include "sim_server.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The program folder: libopx.so and the tty driver as libftd2xx.so beside it.
struct Library {
    std::string dir;
    std::unique_ptr<opxtest::Module> module;
    Library() {
        std::string tmpl = (fs::temp_directory_path() / "korvex-pty-lib-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        fs::create_symlink(OPX_LIBRARY_FILE, dir + "/libopx.so");
        fs::create_symlink(TTY_DRIVER_FILE, dir + "/libftd2xx.so");
        module = std::make_unique<opxtest::Module>((dir + "/libopx.so").c_str());
    }
    ~Library() {
        module.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Library &library() {
    static Library l;
    return l;
}

// An export of the loaded library by name, of its declared type.
#define X(name) library().module->fn<decltype(&::name)>(#name)

class PtyIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "korvex-pty-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        setenv("KORVEX_TTY_ROOT", root.c_str(), 1);
        opxtest::Module &m = *library().module;
        ASSERT_NE(m.lib, nullptr) << dlerror();
        static bool initialised = [&m] {
            BIND(m, OPX_Init);
            const uint8_t version[3] = {1, 3, 4};
            return OPX_Init(0, 0, version) == 1;
        }();
        ASSERT_TRUE(initialised);
    }
    void TearDown() override {
        for (OPX_CONNECTION c : open) X(OPX_CloseConnection)(c);
        server.stop();
        unsetenv("KORVEX_TTY_ROOT");
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void serve(const std::vector<std::string> &args) {
        ASSERT_TRUE(server.start(root, args)) << server.error();
    }

    // The one device listed, connected.
    OPX_CONNECTION connectTheDevice(uint16_t type) {
        EXPECT_EQ(X(OPX_ExamineConnection)(0x106, ""), 1) << X(OPX_GetLastError)();
        EXPECT_EQ(X(OPX_NextConnection)(), 1);
        const OPX_CONNECTION_INFO *info = X(OPX_GetConnectionInfo)();
        EXPECT_EQ(info->deviceType, type);
        EXPECT_EQ(X(OPX_NextConnection)(), 0);
        const OPX_CONNECTION c = X(OPX_Connect)(1, 0);
        EXPECT_NE(c, 0u) << X(OPX_GetLastError)();
        if (c) open.push_back(c);
        return c;
    }
    void closeConnection(OPX_CONNECTION c) {
        EXPECT_EQ(X(OPX_CloseConnection)(c), 1);
        open.erase(std::remove(open.begin(), open.end(), c), open.end());
    }
    std::string lastText() {
        return std::to_string(X(OPX_GetLastError)()) + " " + X(OPX_GetLastErrorString)();
    }

    std::string root;
    ttytest::SimServer server;
    std::vector<OPX_CONNECTION> open;
};

TEST_F(PtyIntegration, K10EnumerationIdentityClockNameAndTimers) {
    serve({"--model", "korvex-k10", "--serial", "K10PTY01", "--option", "name=Praxis Nord", "--option",
           "sw=2.5"});
    ASSERT_EQ(X(OPX_ExamineConnection)(0x106, ""), 1) << lastText();  // probing connects and closes
    ASSERT_EQ(X(OPX_NextConnection)(), 1);
    const OPX_CONNECTION_INFO *info = X(OPX_GetConnectionInfo)();
    EXPECT_EQ(std::string(info->typeName), "KORVEX K10");
    EXPECT_EQ(std::string(info->name), "Praxis Nord");
    EXPECT_EQ(info->software.major, 2);
    EXPECT_EQ(info->software.minor, 5);
    EXPECT_EQ(info->opened, 0);
    const OPX_CONNECTION c = X(OPX_Connect)(1, 0);
    ASSERT_NE(c, 0u) << lastText();
    open.push_back(c);
    EXPECT_EQ(X(OPX_GetConnectionState)(c), OPX_STATE_CONNECTED);
    EXPECT_EQ(std::string(X(OPX_GetDeviceName)(c)), "Praxis Nord");

    // The name reaches the identity block (class 1, after versions and serial).
    ASSERT_EQ(X(OPX_SetDeviceName)(c,
                                   "Praxis S\xFC"
                                   "d"),
              1)
        << lastText();
    const Bytes name = server.memory(1, 20, 11);
    EXPECT_EQ(std::string(name.begin(), name.end()), std::string("Praxis S\xFC"
                                                                 "d\0",
                                                                 11));

    // The clock: written, read back within the few seconds this takes.
    const int32_t date = 1000000000;
    ASSERT_EQ(X(OPX_WriteDeviceTime)(c, date), 1) << lastText();
    int32_t read = 0;
    ASSERT_EQ(X(OPX_ReadDeviceTime)(c, &read), 1) << lastText();
    EXPECT_GE(read, date);
    EXPECT_LE(read, date + 5);

    // Timers: the table in the device's flash.
    ASSERT_EQ(X(OPX_SetTimer)(c, 0, 3, date, 86400, 0, "1.05.0123.4;300", nullptr, 0), 1) << lastText();
    ASSERT_EQ(X(OPX_WriteTimer)(c), 1) << lastText();
    const Bytes table = server.memory(4, 0x1000, 36);
    ASSERT_EQ(table.size(), 36u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(table[size_t(i)], i);
    EXPECT_EQ(table[16], 1);  // state bit 0
    uint32_t interval, event;
    std::memcpy(&interval, &table[24], 4);
    std::memcpy(&event, &table[30], 4);
    EXPECT_EQ(interval, 86400u);
    EXPECT_EQ(event, 10501234u);
    ASSERT_EQ(X(OPX_ReadTimer)(c), 1) << lastText();
    EXPECT_EQ(X(OPX_GetTimerInterval)(c, 0), 86400);
    EXPECT_EQ(std::string(X(OPX_GetTimerEvent)(c, 0)), "1.05.0123.4;300");
}

TEST_F(PtyIntegration, LightSequenceDatabaseWrittenAndReadBack) {
    serve({"--model", "korvex-k10"});
    OPX_CONNECTION c = connectTheDevice(OPX_TYPE_K10);
    ASSERT_NE(c, 0u);
    const Bytes before = server.memory(4, 0x100000, 64);
    ASSERT_EQ(X(OPX_ClearLightSeqDB)(c), 1) << lastText();
    Bytes elements(300);
    for (size_t i = 0; i < elements.size(); ++i) elements[i] = uint8_t(i % 16);
    ASSERT_EQ(X(OPX_AddLightSeq)(c, "4.02.0002.2", "Pflanzen", "Rose", elements.data(),
                                 int32_t(elements.size()), nullptr, 0),
              1)
        << lastText();
    int32_t progress = -1;
    ASSERT_EQ(X(OPX_WriteLightSeqDB)(c, &progress), 1) << lastText();
    EXPECT_EQ(progress, 100);
    EXPECT_NE(server.memory(4, 0x100000, 64), before);
    closeConnection(c);

    c = connectTheDevice(OPX_TYPE_K10);
    ASSERT_NE(c, 0u);
    ASSERT_EQ(X(OPX_ReadLightSeqDB)(c, nullptr), 1) << lastText();
    ASSERT_EQ(X(OPX_GetLightSeqLen)(c, "4.02.0002.2"), 300);
    Bytes back(300);
    ASSERT_EQ(X(OPX_GetLightSeqData)(c, "4.02.0002.2", back.data()), 1);
    EXPECT_EQ(back, elements);
}

TEST_F(PtyIntegration, NfWaveProgramsOfAK20) {
    serve({"--model", "korvex-k20"});
    const OPX_CONNECTION c = connectTheDevice(OPX_TYPE_K20);
    ASSERT_NE(c, 0u);
    ASSERT_EQ(X(OPX_AddNFWProgram)(c, 2, 1, 60, 0, 80, 2400, 30, 4), 1) << lastText();
    ASSERT_EQ(X(OPX_WriteNFWProgramDB)(c, nullptr), 1) << lastText();
    const Bytes table = server.memory(4, 0xC0000, 24);
    EXPECT_EQ(Bytes(table.begin() + 16, table.end()), (Bytes{1, 60, 80, 4, 30, 0, 0x60, 0x09}));
    ASSERT_EQ(X(OPX_ClearNFWProgramDB)(c), 1);
    ASSERT_EQ(X(OPX_ReadNFWProgramDB)(c, nullptr), 1) << lastText();
    EXPECT_EQ(X(OPX_GetNFWProgramDuration)(c, 2), 2400);
}

// The server's bridge holds a short answer until the latency timer its port shows runs out: after
// an answer, every request and its answer cost a whole period. Three clock reads (each at least one
// request and its answer) take three periods, less the moment between the last answer and the
// start of the clock here: a lower bound that a busy machine can only make longer.
TEST_F(PtyIntegration, ShortAnswersWaitForTheLatencyTimerThePortShows) {
    serve({"--model", "korvex-k10", "--latency-timer", "100"});
    std::ifstream sysfs(root + "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer");
    int shown = 0;
    sysfs >> shown;
    EXPECT_EQ(shown, 100);
    const OPX_CONNECTION c = connectTheDevice(OPX_TYPE_K10);
    ASSERT_NE(c, 0u);
    int32_t date = 0;
    ASSERT_EQ(X(OPX_ReadDeviceTime)(c, &date), 1) << lastText();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(X(OPX_ReadDeviceTime)(c, &date), 1) << lastText();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST_F(PtyIntegration, UnplugMidWriteEndsWithAnErrorAndTheDeviceLeavesTheList) {
    serve({"--model", "korvex-k10"});
    const OPX_CONNECTION c = connectTheDevice(OPX_TYPE_K10);
    ASSERT_NE(c, 0u);
    Bytes elements(2000, 7);
    for (int k = 0; k < 5; ++k) {
        const std::string id = "4.02.000" + std::to_string(k + 1) + ".2";
        ASSERT_EQ(X(OPX_AddLightSeq)(c, id.c_str(), "Pflanzen", "Rose", elements.data(), 2000, nullptr, 0),
                  1);
    }
    // The pty goes away after 3000 bytes of the write, the bridge with it.
    ASSERT_EQ(server.command("unplug-after 3000"), "ok");
    EXPECT_EQ(X(OPX_WriteLightSeqDB)(c, nullptr), 0);
    const int32_t error = X(OPX_GetLastError)();
    EXPECT_EQ(error, 1005) << lastText();  // FT_IO_ERROR
    EXPECT_EQ(X(OPX_GetConnectionState)(c), OPX_STATE_NOT_CONNECTED);
    ASSERT_EQ(X(OPX_ExamineConnection)(0x106, ""), 1) << lastText();
    EXPECT_EQ(X(OPX_NextConnection)(), 0);
    closeConnection(c);
}

}  // namespace
