// The program's own direct access over the tty driver against a direct-access model behind a
// pty (korvex-sim-serve), in real time: the binding opens the bridge by its USB description at
// 57600 baud, and a verified MMA block write lands in the device's memory area 1.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "common/clock.h"
#include "direct/direct_access.h"
#include "sim_server.h"

namespace {

namespace fs = std::filesystem;

TEST(PtyDirectAccess, VerifiedMmaBlockWriteReachesTheDevice) {
    std::string tmpl = (fs::temp_directory_path() / "korvex-pty-da-XXXXXX").string();
    const std::string root = mkdtemp(tmpl.data());
    setenv("KORVEX_TTY_ROOT", root.c_str(), 1);
    {
        ttytest::SimServer server;
        ASSERT_TRUE(server.start(root, {"--model", "direct", "--description", "QRM-A1"})) << server.error();
        da::D2xxBinding binding(TTY_DRIVER_FILE);
        ASSERT_TRUE(binding.bind());
        da::DirectPort port(common::systemClock());
        port.setBinding(&binding);
        std::vector<std::string> log;
        da::DirectAccessHooks hooks;
        hooks.log = [&](const std::string &l) { log.push_back(l); };
        hooks.showError = [&](const std::string &t, const std::string &m) { log.push_back(t + "|" + m); };
        da::DirectAccess da(port, hooks);
        ASSERT_TRUE(port.open("QRM-A1"));

        // A transfer is opened with bit 0 of the control byte, as the palette transfer does.
        ASSERT_EQ(da.writeGlobalByte(1, uint8_t(da.readGlobalByte(1) | 1)), 1);
        uint8_t block[512];
        for (int i = 0; i < 512; ++i) block[i] = uint8_t(i * 7);
        EXPECT_EQ(da.verifiedBlockWrite(block, 512), 1);
        EXPECT_EQ(da.error(), da::kDaNoError);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "Datenblock ins MMA geschrieben (;Adresse=00000200 ;Versuche=1)");
        EXPECT_EQ(server.memory(1, 512, 512), std::vector<uint8_t>(block, block + 512));

        // Unplugged: every attempt's driver call fails at once; after the attempts the command
        // ends with no valid answer.
        ASSERT_EQ(server.command("unplug"), "ok");
        EXPECT_EQ(da.readGlobalByte(1), 0);
        EXPECT_EQ(da.error(), da::kDaNoAnswer);
        port.close();
    }
    unsetenv("KORVEX_TTY_ROOT");
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
