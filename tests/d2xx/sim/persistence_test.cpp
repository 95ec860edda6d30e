// Device memory files and the config file.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/config.h"
#include "sim/models.h"
#include "sim_fixture.h"

using namespace simtest;
namespace fs = std::filesystem;

namespace {

// Checks that device memory survives in files and that a config text sets up a bus. Each test
// works in a temporary directory of its own, made in SetUp and deleted in TearDown. Memory is
// tested first as a bare bank saved to a stream, then through a device that saves when its port is
// closed and loads when it is attached. The config tests write or pass in a text and inspect the
// resulting devices or the error message. Damaged input has to be refused with a reason.
class PersistenceTest : public SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        // Process id and test name together keep parallel runs and neighbouring tests out of each
        // other's files.
        dir = fs::temp_directory_path() / ("korvex_sim_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    // The directory is deleted last, so it still exists while the fixture shuts down.
    void TearDown() override {
        SimFixture::TearDown();
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(PersistenceTest, MemoryBankRoundTripsThroughItsFileForm) {
    sim::MemoryBank bank;
    // An address close to the end of class 4 shows that the file form copes with a sparse space.
    bank.space(4).write(0x1E8FF000, Bytes{1, 2, 3});
    bank.space(0).write(5, Bytes{9});
    std::stringstream ss;
    bank.save(ss);
    sim::MemoryBank back;
    back.space(4).write(0, Bytes{0x77});  // replaced by the load
    ASSERT_TRUE(back.load(ss));
    EXPECT_EQ(back.space(4).read(0x1E8FF000, 3), (Bytes{1, 2, 3}));
    // The load replaces the old content instead of merging with it, so the 0x77 is gone and the
    // address reads 0 again.
    EXPECT_EQ(back.space(4).at(0), 0);
    EXPECT_EQ(back.space(0).at(5), 9);
    // A cut file is refused and changes nothing.
    std::string s = ss.str();
    std::stringstream cut(s.substr(0, s.size() - 10));
    EXPECT_FALSE(back.load(cut));
    EXPECT_EQ(back.space(0).at(5), 9);
    std::stringstream foreign("not a memory file at all");
    EXPECT_FALSE(back.load(foreign));
}

TEST_F(PersistenceTest, DeviceKeepsItsMemoryAcrossRuns) {
    std::string file = (dir / "k10.mem").string();
    auto d = std::make_shared<sim::EtpDevice>();
    // Set before the device is plugged. The file does not exist yet, which is no error and leaves
    // the memory empty.
    d->setMemoryFile(file);
    plug(d);
    send(etpRequest(2, 4, 0x100000, 3));
    ASSERT_EQ(receive(1), Bytes{'K'});
    send(etpWriteBlock({4, 5, 6}));
    ASSERT_EQ(receive(1), Bytes{'K'});
    ASSERT_EQ(FT_Close(h), FT_OK);  // closing saves
    // The handle is closed, so it is cleared to keep it from being used again.
    h = nullptr;
    ASSERT_TRUE(fs::exists(file));
    // Drops the first device, so the bytes found below can only have come from the file.
    bus.reset();
    auto again = std::make_shared<sim::EtpDevice>();
    again->setMemoryFile(file);
    int32_t id2 = bus.attach(again);
    EXPECT_EQ(bus.memory(id2, 4, 0x100000, 3), (Bytes{4, 5, 6}));
}

TEST_F(PersistenceTest, DamagedMemoryFileIsRefusedAndKept) {
    std::string file = (dir / "broken.mem").string();
    std::ofstream(file, std::ios::binary) << "KXSIMMEM\x01\x00\x00\x00\x02";
    // Taken before the attach, to show later that the refused file was not overwritten.
    auto size = fs::file_size(file);
    auto d = std::make_shared<sim::EtpDevice>();
    d->setMemoryFile(file);
    std::string err;
    EXPECT_EQ(bus.attach(d, &err), 0);
    EXPECT_EQ(err, "damaged memory file: " + file);
    bus.reset();
    EXPECT_EQ(fs::file_size(file), size);
    // The memory path is relative and is looked up beside the config file, as the full path in the
    // expected error shows.
    std::ofstream(dir / "sim.cfg") << "device etp location=1 memory=broken.mem\n";
    // A failed load returns -1; a successful one returns the number of devices declared.
    EXPECT_EQ(sim::loadConfig(bus, (dir / "sim.cfg").string(), &err), -1);
    EXPECT_EQ(err, (dir / "sim.cfg").string() + ", line 1: damaged memory file: " + file);
}

TEST_F(PersistenceTest, ConfigDeclaresDevicesAndSettings) {
    // The text mixes a comment, a blank line and CR LF line ends, none of which may disturb the
    // parsing. Locations may be hexadecimal or decimal.
    std::ofstream(dir / "sim.cfg") << "# demo bus\r\n"
                                      "library-version 0x00030204\r\n"
                                      "device etp description=\"KORVEX K10\" location=0x1011 serial=FT1011 "
                                      "memory=k10.mem class2-size=0x200\r\n"
                                      "\r\n"
                                      "device rtt description=\"KORVEX K40D\" location=4660 targets=1,10\r\n";
    std::string err;
    ASSERT_EQ(sim::loadConfig(bus, (dir / "sim.cfg").string(), &err), 2) << err;
    EXPECT_EQ(bus.libraryVersion(), 0x00030204u);
    int32_t k10 = bus.findByLocation(0x1011), k40 = bus.findByLocation(4660);
    ASSERT_GT(k10, 0);
    ASSERT_GT(k40, 0);
    auto d = bus.device(k10);
    EXPECT_EQ(d->usb().description, "KORVEX K10");
    EXPECT_EQ(d->usb().serial, "FT1011");
    EXPECT_EQ(d->memoryFile(), (dir / "k10.mem").string());
    // The class2-size option replaces the model's default size for that class.
    EXPECT_EQ(d->memory().find(2)->size(), 0x200u);
    // Listing 10 under targets creates a memory space with that number.
    EXPECT_TRUE(bus.device(k40)->memory().has(10));
    EXPECT_EQ(bus.device(k40)->model(), "rtt");
}

TEST_F(PersistenceTest, ConfigErrorsNameTheLine) {
    struct Case {
        const char *text, *error;
    } cases[] = {
        {"device nosuch location=1\n", "line 1: unknown model: nosuch"},
        {"\ndevice etp location=banana\n", "line 2: bad location: banana"},
        {"device etp description=\"open\n", "line 1: unterminated quote"},
        {"device etp colour=red\n", "line 1: unknown option or bad value: colour=red"},
        {"frobnicate\n", "line 1: unknown statement: frobnicate"},
        {"clock sometimes\n", "line 1: clock realtime|virtual"},
    };
    for (const Case &c : cases) {
        std::string err;
        EXPECT_EQ(sim::loadConfigText(bus, c.text, "", &err), -1) << c.text;
        EXPECT_EQ(err, c.error);
    }
}

TEST_F(PersistenceTest, RegistryKnowsTheGenericModels) {
    // Checks only that these two names are present, so further models can be registered without
    // breaking the test.
    std::vector<std::string> names = sim::modelNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "etp"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "rtt"), names.end());
}

}  // namespace
