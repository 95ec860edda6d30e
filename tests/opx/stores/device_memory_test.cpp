// The store memory of the simulated KORVEX devices: when it takes writes, how far it reaches,
// prepared database images and persistence.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stores_fixture.h"

namespace {

using namespace storetest;

// Gives each test a directory of its own for the list, image and memory files it hands to the
// simulator.
class DeviceMemory : public Stores {
protected:
    // Some tests call this again halfway through. The path depends on the process and the test
    // name alone, and creating an existing directory is no error, so files written earlier in the
    // test are kept.
    void SetUp() override {
        Stores::SetUp();
        dir_ = std::filesystem::temp_directory_path() /
               ("korvex-stores-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    // The bus has to be reset before the directory goes, because the reset is what saves memory
    // files into it. The error code keeps a failed removal from throwing.
    void TearDown() override {
        Stores::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Binary mode keeps CRLF line ends and raw image bytes as given. The temporary stream closes
    // at the end of its statement, so the file is complete when the path is returned.
    std::string file(const std::string &name, const std::string &content) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Writes n bytes of 0x42 through endpoint class 4, the flash, going past the database
    // functions so that the device itself decides.
    static uint8_t writeFlash(OPX_CONNECTION c, uint32_t address, size_t n) {
        const Bytes data(n, 0x42);
        return ETP_WriteEndpointData(c, 4, address, data.data(), uint32_t(n), nullptr);
    }
    std::filesystem::path dir_;
};

// Walks through the ways into and out of the maintenance state. It takes task 0 first and the
// command second; either one alone, or both in the other order, leaves the guarded areas closed
// with error 6007.
TEST_F(DeviceMemory, DatabaseAndNfWaveTableTakeWritesOnlyInTheMaintenanceState) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k20", dev);
    // The last row straddles 0xC0000: 0xBFFF0 + 32 ends at 0xC0010, so a write is refused even
    // when it starts below that address.
    struct Area {
        uint32_t address;
        size_t length;
    } guarded[] = {{0x100000, 85}, {0x100000 + 62976, 512}, {0xC0000, 64}, {0xBFFF0, 32}};
    auto allRefused = [&](const char *when) {
        for (const Area &a : guarded) {
            SCOPED_TRACE(std::string(when) + " " + std::to_string(a.address));
            EXPECT_EQ(writeFlash(c, a.address, a.length), 0);
            EXPECT_EQ(lastError(), 6007);
        }
    };
    allRefused("normal task");
    ASSERT_EQ(ETP_SetDeviceTaskID(c, 0, 0, 0), 1);
    allRefused("task 0 without the command");
    ASSERT_EQ(ETP_WriteDeviceCommand(c, 1, 3), 1);
    EXPECT_TRUE(stores(dev).maintenance());
    // The same four writes now succeed. They also leave the 0x42 bytes that the read near the end
    // of the test expects.
    for (const Area &a : guarded) EXPECT_EQ(writeFlash(c, a.address, a.length), 1) << lastText();
    EXPECT_EQ(flash(dev, 0xC0000, 2), (Bytes{0x42, 0x42}));
    ASSERT_EQ(ETP_SetDeviceTaskID(c, 1, 2, 1), 1);
    EXPECT_FALSE(stores(dev).maintenance());
    allRefused("handed back");
    // The command in the normal task does not count once the device enters task 0.
    ASSERT_EQ(ETP_WriteDeviceCommand(c, 1, 3), 1);
    ASSERT_EQ(ETP_SetDeviceTaskID(c, 0, 0, 0), 1);
    allRefused("command before task 0");
    ASSERT_EQ(ETP_WriteDeviceCommand(c, 1, 3), 1);
    ASSERT_TRUE(stores(dev).maintenance());
    // Losing the connection to the bus ends the maintenance state, while the flash contents stay,
    // as the read at 0xC0000 shows afterwards.
    ASSERT_TRUE(bus().unplug(dev));
    ASSERT_TRUE(bus().replug(dev));
    EXPECT_FALSE(stores(dev).maintenance());

    // Reads are free; other flash addresses take writes in any state.
    ASSERT_EQ(OPX_CloseConnection(c), 1);
    c = connectAt(0x1011);
    Bytes back(64, 0);
    EXPECT_EQ(ETP_ReadEndpointData(c, 4, 0xC0000, back.data(), 64, nullptr), 1);
    EXPECT_EQ(back, Bytes(64, 0x42));
    EXPECT_EQ(writeFlash(c, 0x20000, 100), 1) << lastText();
}

// The flash ends at 0x100000 + 0x1E900000 = 0x1EA00000, the first address that does not exist. The
// maintenance state is entered first so that a refusal can only come from the reach of the flash.
TEST_F(DeviceMemory, FlashReachesTheEndOfTheDataArea) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k10", dev);
    ASSERT_EQ(ETP_SetDeviceTaskID(c, 0, 0, 0), 1);
    ASSERT_EQ(ETP_WriteDeviceCommand(c, 1, 3), 1);
    const uint32_t end = 0x100000 + 0x1E900000;
    EXPECT_EQ(writeFlash(c, end - 64, 64), 1) << lastText();
    EXPECT_EQ(flash(dev, end - 1, 1), Bytes{0x42});
    // Half of this block would still fit, but it is refused as a whole.
    EXPECT_EQ(writeFlash(c, end - 32, 64), 0);
    EXPECT_EQ(lastError(), 6006);
    Bytes one(1);
    EXPECT_EQ(ETP_ReadEndpointData(c, 4, end, one.data(), 1, nullptr), 0);
    EXPECT_EQ(lastError(), 6006);
}

// The size is the global and local area together: 48 + 32 = 80 bytes on a K20, 30 + 16 = 46 on the
// others. The endpoint calls skip the library's index checks, so error 6006 stands for the
// device's own limit.
TEST_F(DeviceMemory, DataAreaSizeByType) {
    struct Case {
        const char *model;
        uint32_t size;
    } cases[] = {{"korvex-k20", 80}, {"korvex-k10", 46}, {"korvex-k30", 46}, {"korvex-micro5", 46}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.model);
        SetUp();
        int32_t dev = 0;
        OPX_CONNECTION c = plugIn(k.model, dev);
        EXPECT_EQ(stores(dev).dataAreaSize(), k.size);
        uint8_t b = 0;
        EXPECT_EQ(ETP_ReadEndpointData(c, 2, k.size - 1, &b, 1, nullptr), 1);
        // Puts back the byte just read, so the contents do not change.
        EXPECT_EQ(ETP_WriteEndpointData(c, 2, k.size - 1, &b, 1, nullptr), 1);  // no task or level needed
        EXPECT_EQ(ETP_ReadEndpointData(c, 2, k.size, &b, 1, nullptr), 0);
        EXPECT_EQ(lastError(), 6006);
    }
}

// A list line holds ID, group, name and elements, one hex digit for each element in either case.
// The category rows are not in the list; they follow from the first number of the ID. The long
// name comes back cut to its first 15 characters, "Meine Sequenz m".
TEST_F(DeviceMemory, PreparedDatabaseFromAList) {
    const std::string listFile =
        file("k10.txt", w("# Beispiel\r\n"
                          "1.05.0123.4;Bäume;Große Eiche;0123456789ABCD\r\n"
                          "1.05.0124.0;Bäume;Kurz;\r\n"
                          "2.99.0001.7;Individuelle;Meine Sequenz mit langem Namen;fedc\r\n"));
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k10", dev, 0x1011, {{"lightseq-list", listFile}});
    ASSERT_NE(c, 0u);
    ASSERT_EQ(OPX_ReadLightSeqDB(c, nullptr), 1) << lastText();
    EXPECT_EQ(list(c), (std::vector<Listed>{{1, "1.x.x.x", "Substanz"},
                                            {2, "1.05.x.x", "Bäume"},
                                            {3, "1.05.0123.4", "Große Eiche"},
                                            {3, "1.05.0124.0", "Kurz"},
                                            {1, "2.x.x.x", "Mensch"},
                                            {2, "2.99.x.x", "Individuelle"},
                                            {3, "2.99.0001.7", "Meine Sequenz m"}}));
    EXPECT_EQ(elementsOf(c, "1.05.0123.4"), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    // The ID is given without its last digit here and still finds the sequence.
    EXPECT_EQ(elementsOf(c, "2.99.0001"), (Bytes{15, 14, 13, 12}));

    // Malformed lines, each with a fragment the parser's explanation must contain. A line that
    // fails must not leave a partial entry behind.
    struct Bad {
        const char *text, *why;
    } bad[] = {
        {"1.05.0123.4;G;N\n", "four fields"},   {"1.05.0123;G;N;01\n", "ID"},
        {"0.05.0123.4;G;N;01\n", "ID"},         {"1.5x.0123.4;G;N;01\n", "ID"},
        {"1.05.0123.4;G;N;0G\n", "hex digits"}, {"1.05.12345.4;G;N;01\n", "ID"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.text);
        std::vector<sim::SeqImageEntry> entries;
        std::string why;
        EXPECT_FALSE(sim::parseLightSeqList(b.text, entries, &why));
        EXPECT_NE(why.find(b.why), std::string::npos) << why;
        EXPECT_TRUE(entries.empty());
    }
    // An empty list formats an empty database.
    int32_t empty = 0;
    OPX_CONNECTION e = plugIn("korvex-micro5", empty, 0x1012, {{"lightseq-list", file("empty.txt", "")}});
    ASSERT_EQ(OPX_ReadLightSeqDB(e, nullptr), 1) << lastText();
    EXPECT_TRUE(list(e).empty());

    // Goes to the bus directly because attach() treats an ID of 0 as a test failure, and 0 is the
    // wanted answer for a malformed or missing list.
    std::string error;
    sim::DeviceParams p;
    p.model = "korvex-k10";
    p.location = 0x2000;
    p.options = {{"lightseq-list", file("bad.txt", "1.05;x\n")}};
    EXPECT_EQ(bus().attachModel(p, &error), 0);
    p.options = {{"lightseq-list", (dir_ / "missing.txt").string()}};
    EXPECT_EQ(bus().attachModel(p, &error), 0);
}

TEST_F(DeviceMemory, PreparedRawImageAndPersistence) {
    // The number packs the parts of the ID: 30100010 is 3, 01, 0001 and 0, listed as 3.01.0001.0.
    std::vector<sim::SeqImageEntry> es = {entry(30100010, "Tiere", "Katze", {1, 2, 3, 4, 5})};
    const Bytes raw = sim::composeLightSeqImage(100, es);
    const std::string image = file("micro.img", std::string(raw.begin(), raw.end()));
    const std::string memory = (dir_ / "micro.mem").string();
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-micro5", dev, 0x1011, {{"lightseq-image", image}});
    ASSERT_EQ(OPX_ReadLightSeqDB(c, nullptr), 1) << lastText();
    EXPECT_EQ(list(c, "3.01.*.*").back(), (Listed{3, "3.01.0001.0", "Katze"}));

    // A database the library writes survives in the device's memory file.
    bus().reset();
    SetUp();
    sim::DeviceParams p;
    p.model = "korvex-micro5";
    p.location = 0x1011;
    p.serial = "FT1011";
    p.memoryFile = memory;
    ASSERT_GT(bus().attachModel(p), 0);
    c = connectAt(0x1011);
    ASSERT_EQ(OPX_ClearLightSeqDB(c), 1);
    ASSERT_TRUE(add(c, "4.02.0002.2", "Pflanzen", "Rose", {9, 8, 7}));
    ASSERT_EQ(OPX_WriteLightSeqDB(c, nullptr), 1) << lastText();
    ASSERT_EQ(OPX_CloseConnection(c), 1);
    bus().reset();  // saves the memory file
    SetUp();
    // The memory file wins over a prepared image given as well.
    p.options = {{"lightseq-image", image}};
    ASSERT_GT(bus().attachModel(p), 0);
    c = connectAt(0x1011);
    ASSERT_EQ(OPX_ReadLightSeqDB(c, nullptr), 1) << lastText();
    EXPECT_EQ(list(c),
              (std::vector<Listed>{
                  {1, "4.x.x.x", "Pflanze"}, {2, "4.02.x.x", "Pflanzen"}, {3, "4.02.0002.2", "Rose"}}));
    EXPECT_EQ(elementsOf(c, "4.02.0002.2"), (Bytes{9, 8, 7}));
}

}  // namespace
