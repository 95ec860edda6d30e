// korvex against the simulated devices, in-process: the program linked against libopx.so, the
// simulated driver beside it, every command with its table and --json output and exit status,
// device backups written back store by store and compared with the device's memory byte for
// byte, refused and broken backups, a device unplugged while a backup is written back.
#include "cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "backup/backup_file.h"
#include "backup/data_archive.h"
#include "common/checksum.h"
#include "common/cp1252.h"
#include "hex_image.h"
#include "opx.h"
#include "sim/sim_control.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Bytes = std::vector<uint8_t>;

// Where the light-sequence database begins in space 4; the directory and record offsets stored in
// the database count from here.
constexpr uint32_t kImageBase = 0x100000;

// What one call of run leaves behind. status starts at -1 so that a Result never filled in cannot
// pass for success.
struct Result {
    int status = -1;
    std::string out, err;
};

// Each test gets a freshly reset simulator and an empty folder of its own. The commands run in
// this process, so a device attached or altered through the SIM_ functions is the one the next run
// sees, and faults or options stay in force from one run to the next.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        SIM_Reset();
        // The process ID and test name keep test programs running side by side out of each other's
        // files; the folder is emptied first in case an aborted run with the same ID left one.
        dir = fs::temp_directory_path() / ("korvex-cli-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The simulator's state outlives the fixture object, so devices and faults are cleared
        // here too.
        SIM_Reset();
        fs::remove_all(dir);
    }

    Result run(std::vector<std::string> args) {
        std::ostringstream out, err;
        cli::Io io{out, err, false, ""};
        Result r;
        r.status = cli::run(args, io);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    std::string path(const std::string &name) const { return (dir / name).string(); }
    std::string write(const std::string &name, const std::string &text) {
        // Binary mode keeps line ends and junk bytes as given. The stream is a temporary, closed
        // at the end of the statement, so the file is complete when its path is returned.
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }

    int32_t attach(const char *model, const char *description, uint32_t location, const char *serial,
                   const std::vector<std::pair<std::string, std::string>> &options = {}) {
        const int32_t id = SIM_Attach(model, description, location, serial);
        // EXPECT instead of ASSERT, because gtest's fatal assertions need a function returning
        // void. A failed attach is reported and the test goes on with the bad ID.
        EXPECT_GT(id, 0) << SIM_GetLastError();
        for (const auto &[k, v] : options)
            EXPECT_EQ(SIM_SetOption(id, k.c_str(), v.c_str()), 1) << SIM_GetLastError();
        return id;
    }
    // A KORVEX device with a light-sequence database of three sequences, written by the library
    // as another program would (so its directories are in the library's layout).
    int32_t attachWithDatabase(const char *model, const char *description, const char *serial) {
        // The device's sequence list is given an empty file; the tests later count just the three
        // sequences added below.
        const std::string empty = write("empty.txt", "");
        const int32_t dev =
            attach(model, description, 0x1011, serial, {{"device-serial", serial}, {"lightseq-list", empty}});
        const OPX_CONNECTION c = libraryConnection();
        // Sequences of 16, 2 and 18 elements, with values from 0 to 15. The different lengths make
        // mixed-up records visible.
        const uint8_t e1[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, e2[] = {3, 3},
                      e3[] = {15, 0, 15, 0, 15, 0, 15, 0, 15, 0, 15, 0, 15, 0, 15, 0, 15, 0};
        const uint8_t app[4] = {1, 2, 3, 4};
        // The library takes its texts in CP1252, while this source is UTF-8: "Bäume" shrinks from
        // six bytes to five. The first two sequences share this group, so three sequences make two
        // groups.
        EXPECT_EQ(OPX_AddLightSeq(c, "1.05.0123.4", common::utf8ToCp1252("Bäume").c_str(),
                                  common::utf8ToCp1252("Müller").c_str(), e1, 16, app, 4),
                  1);
        EXPECT_EQ(OPX_AddLightSeq(c, "1.05.0124.0", common::utf8ToCp1252("Bäume").c_str(), "Eiche", e2, 2,
                                  nullptr, 0),
                  1);
        EXPECT_EQ(OPX_AddLightSeq(c, "2.10.0001.7", "Mensch", "Herz", e3, 18, nullptr, 0), 1);
        // The sequences added above reach the device with this call. The connection is closed
        // afterwards because the commands under test open the device themselves.
        EXPECT_EQ(OPX_WriteLightSeqDB(c, nullptr), 1) << OPX_GetLastErrorString();
        OPX_CloseConnection(c);
        return dev;
    }
    // Initialises the library, looks for devices and opens the first one, in that order. The
    // device meant must therefore be number 1, and the caller has to close the connection.
    OPX_CONNECTION libraryConnection() {
        const uint8_t v[3] = {1, 3, 4};
        EXPECT_EQ(OPX_Init(0, 0, v), 1);
        EXPECT_EQ(OPX_ExamineConnection(2, ""), 1);
        const OPX_CONNECTION c = OPX_Connect(1, 0);
        EXPECT_NE(c, 0u) << OPX_GetLastErrorString();
        return c;
    }
    // Each row holds the eight values of one program in the library's parameter order; a shorter
    // row would be read past its end.
    void writeNfwPrograms(const std::vector<std::vector<int32_t>> &programs) {
        const OPX_CONNECTION h = libraryConnection();
        for (const auto &p : programs)
            EXPECT_EQ(OPX_AddNFWProgram(h, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]), 1)
                << OPX_GetLastErrorString();
        EXPECT_EQ(OPX_WriteNFWProgramDB(h, nullptr), 1) << OPX_GetLastErrorString();
        OPX_CloseConnection(h);
    }

    // Reads the simulated device directly, past the library and the command line, so that a
    // comparison does not depend on the code under test.
    Bytes memory(int32_t dev, uint32_t space, uint32_t address, uint32_t length) {
        Bytes b(length);
        EXPECT_EQ(SIM_GetMemory(dev, space, address, b.data(), length), 1) << SIM_GetLastError();
        return b;
    }
    void setMemory(int32_t dev, uint32_t space, uint32_t address, const Bytes &b) {
        EXPECT_EQ(SIM_SetMemory(dev, space, address, b.data(), uint32_t(b.size())), 1) << SIM_GetLastError();
    }

    // The device's light-sequence database as its bytes: header and group directory whole, the
    // sequence directory without the record offsets, and each record without its date stamp (the
    // device stamps a sequence with the time it is written), keyed by sequence ID.
    std::map<std::string, Bytes> lightSeqBytes(int32_t dev, uint32_t entries) {
        std::map<std::string, Bytes> m;
        const Bytes header = memory(dev, 4, kImageBase, 85);
        m["header"] = header;
        // Bytes 16 and 20 of the header hold the offsets of the group and the sequence directory.
        // Both have one slot of 30 bytes per entry, so a capacity of 1000 means 30000 bytes each.
        const uint32_t groups = common::le32(&header[16]), seqs = common::le32(&header[20]);
        m["groups"] = memory(dev, 4, kImageBase + groups, entries * 30);
        Bytes dirBytes = memory(dev, 4, kImageBase + seqs, entries * 30);
        for (uint32_t i = 0; i < entries; ++i) {
            uint8_t *e = &dirBytes[i * 30];
            const uint32_t id = common::le32(e), offset = common::le32(e + 20), length = common::le16(e + 24);
            // Slots whose ID is below 10000000 hold no sequence and stay in the directory bytes as
            // they are; a record is read only for the others.
            if (id < 10000000) continue;
            // A record is 92 bytes plus the elements packed two to a byte, rounded up: 16, 2 and
            // 18 elements give 100, 93 and 101 bytes.
            Bytes rec = memory(dev, 4, kImageBase + offset, 92 + (length + 1) / 2);
            std::fill(rec.begin() + 24, rec.begin() + 28, 0);
            m["record " + std::to_string(id)] = rec;
            // The offset is blanked only after the record has been read through it. A restored
            // record may lie elsewhere; its place is not compared, its content is.
            std::fill(e + 20, e + 24, 0);
        }
        // Stored after the loop, so that the copy has the blanked offsets.
        m["sequence directory"] = dirBytes;
        return m;
    }

    // Timers through the library itself, as another program would set them.
    void setTimers(int32_t devIndex) {
        // A failed ASSERT leaves only this helper; the test that called it goes on, already marked
        // as failed.
        const uint8_t v[3] = {1, 3, 4};
        ASSERT_EQ(OPX_Init(0, 0, v), 1);
        ASSERT_EQ(OPX_ExamineConnection(2, ""), 1);
        const OPX_CONNECTION c = OPX_Connect(devIndex, 0);
        ASSERT_NE(c, 0u) << OPX_GetLastErrorString();
        const uint8_t app[3] = {7, 8, 9};
        // Slot 0 is switched on and repeats every 86400 s, a day; slot 5 is off and has one
        // release. The differing values let the timer test see that each slot and field comes back
        // in its own place.
        ASSERT_EQ(OPX_SetTimer(c, 0, 1, 1760000000, 86400, 0, "1.05.0123.4;300", app, 3), 1);
        ASSERT_EQ(OPX_SetTimer(c, 5, 0, 1760500000, 0, 1, "2.10.0001.7;20", nullptr, 0), 1);
        ASSERT_EQ(OPX_WriteTimer(c), 1) << OPX_GetLastErrorString();
        OPX_CloseConnection(c);
    }

    fs::path dir;
};

// The order of attaching gives the numbers #1 and #2, which table and JSON have to agree on. The
// devices are then addressed once by number and once by serial.
TEST_F(Cli, ListsLibraryAndDirectDevicesAsTableAndJson) {
    attachWithDatabase("korvex-k10", "KORVEX K10", "K10D4711");
    attach("direct", "QRM-A1", 0x2050, "FTQRM", {{"device-serial", "QRM00042"}});
    const Result table = run({"list"});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.err, "");
    std::istringstream lines(table.out);
    std::string header, first, second;
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, second);
    // rfind with position 0 matches only at the start of the line, so nothing may come before the
    // heading.
    EXPECT_EQ(header.rfind("Nr.  Gerät", 0), 0u) << header;
    EXPECT_NE(first.find("#1"), std::string::npos);
    EXPECT_NE(first.find("K10D4711"), std::string::npos);
    EXPECT_NE(second.find("QRM00042"), std::string::npos);

    const Result js = run({"list", "--json"});
    ASSERT_EQ(js.status, 0) << js.err;
    const json j = json::parse(js.out);
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0]["type"], "KORVEX K10");
    EXPECT_EQ(j[0]["serial"], "K10D4711");
    EXPECT_EQ(j[0]["access"], "library");
    EXPECT_EQ(j[0]["opened"], false);
    EXPECT_EQ(j[1]["type"], "QRM-A1");
    EXPECT_EQ(j[1]["access"], "direct");
    EXPECT_EQ(j[1]["number"], 2);

    const Result info = run({"info", "#2", "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(json::parse(info.out)["stores"], json::array({"palette"}));
    const Result k10 = run({"info", "K10D4711", "--json"});
    ASSERT_EQ(k10.status, 0) << k10.err;
    EXPECT_EQ(json::parse(k10.out)["stores"],
              json::array({"lightSequences", "timers", "configuration", "dataAreas"}));
}

// Runs a table of bad calls and checks exit status, message and that standard output stays empty.
// The table keeps the kinds apart: wrong usage, no such device, unusable file, refusal and failure
// on the device.
TEST_F(Cli, ExitStatusOfEveryKindOfFailure) {
    // With the battery at 80 the firmware rows are refused for the reason they name, not for a low
    // charge.
    SIM_SetOption(attachWithDatabase("korvex-k10", "KORVEX K10", "K10D4711"), "battery-state", "80");
    attach("direct", "QRM-A1", 0x2050, "FTQRM");
    const std::string image = write("fw.hex", fwtest::firmwareImage({{0x3000, 0x123456}}));
    const std::string junk = write("junk.json", "{\"format\": \"korvex-backup\"");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *err;  // part of the message on stderr
    };
    // Two devices are attached, so #3 is the first number without one. #1 is reached through the
    // library and #2 directly, which is why naming #2 or giving it firmware is refused.
    const Case cases[] = {
        {{}, cli::kUsage, "Aufruf:"},
        {{"frobnicate"}, cli::kUsage, "Unbekannter Befehl"},
        {{"list", "--bogus"}, cli::kUsage, "Unbekannte Angabe --bogus"},
        {{"info"}, cli::kUsage, "korvex info DEV"},
        {{"info", "#1", "surplus"}, cli::kUsage, "korvex info DEV"},
        {{"backup", "#1", "x.json", "--only", "bogus"}, cli::kUsage, "Unbekannter Datenspeicher"},
        {{"clock", "set", "#1", "2026-13-01 10:00"}, cli::kUsage, "Ungültige Zeit"},
        {{"clock", "wind", "#1"}, cli::kUsage, "get, set oder sync"},
        {{"info", "NOSUCHDEV"}, cli::kNoDevice, "Kein Gerät NOSUCHDEV"},
        {{"info", "#3"}, cli::kNoDevice, "Kein Gerät #3"},
        {{"restore", "#1", path("missing.json")}, cli::kFileError, "kann nicht gelesen werden"},
        {{"restore", "#1", junk}, cli::kFileError, "kein gültiges JSON"},
        {{"backup", "#1", path("no/such/folder/b.json"), "--only", "lightSequences"},
         cli::kFileError,
         "kann nicht angelegt werden"},
        {{"name", "#2", "Neu"}, cli::kRefused, "wird direkt angesprochen"},
        {{"nfwave", "#1"}, cli::kRefused, "hat keine NF-Wellen Programme"},
        {{"backup", "#2", path("q.json"), "--only", "timers"},
         cli::kRefused,
         "hat keinen solchen Datenspeicher"},
        {{"firmware", "#1", image}, cli::kRefused, "--yes"},
        {{"firmware", "#2", image, "--yes"}, cli::kRefused, "wird direkt angesprochen"},
        {{"firmware", "#1", path("missing.hex"), "--yes"}, cli::kFileError, "kann nicht gelesen werden"},
        {{"timers", "#1"}, cli::kFailed, "OPX Fehler 9005"},  // a fresh device's timer table
    };
    // EXPECT lets the rest of the rows run after a mismatch; the command is spelled out in the
    // message to tell which row it was.
    for (const Case &c : cases) {
        const Result r = run(c.args);
        std::string shown;
        for (const auto &a : c.args) shown += a + " ";
        EXPECT_EQ(r.status, c.status) << shown << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << shown << "\n" << r.err;
        // Even a command that fails late must leave nothing on standard output.
        EXPECT_EQ(r.out, "") << shown;
    }
    // Help: on standard output, status 0.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--help"}, {"help", "restore"}, {"restore", "--help"}, {"clock", "-h"}}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("korvex"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_NE(run({"restore", "--help"}).out.find("--force"), std::string::npos);
}

// Writes values through one command or the library and reads them back with a separate run.
TEST_F(Cli, ClockNameSequencesAndTimersReadBackWhatWasWritten) {
    attachWithDatabase("korvex-k10", "KORVEX K10", "K10D4711");
    const Result set = run({"clock", "set", "K10D4711", "2031-02-03 04:05:06"});
    ASSERT_EQ(set.status, 0) << set.err;
    // Sixteen characters reach as far as the minute. The seconds are left out because the clock
    // runs on; starting at :06 leaves 54 s before the minute changes.
    EXPECT_EQ(set.out.substr(0, 16), "2031-02-03 04:05");
    const Result get = run({"clock", "get", "#1", "--json"});
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(json::parse(get.out)["clock"].get<std::string>().substr(0, 16), "2031-02-03 04:05");
    ASSERT_EQ(run({"clock", "sync", "#1"}).status, 0);

    const Result name = run({"name", "#1", "Praxis Süd"});
    ASSERT_EQ(name.status, 0) << name.err;
    EXPECT_EQ(json::parse(run({"list", "--json"}).out)[0]["name"], "Praxis Süd");
    // A name of 49 characters counts as wrong usage, not as a failure of the device.
    EXPECT_EQ(run({"name", "#1", std::string(49, 'x')}).status, cli::kUsage);

    const Result seqs = run({"sequences", "#1", "--json"});
    ASSERT_EQ(seqs.status, 0) << seqs.err;
    const json s = json::parse(seqs.out);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0]["id"], "1.05.0123.4");  // by ID
    EXPECT_EQ(s[0]["name"], "Müller");
    EXPECT_EQ(s[0]["group"], "Bäume");
    EXPECT_EQ(s[0]["elements"], 16);
    EXPECT_EQ(s[2]["elements"], 18);
    const Result table = run({"sequences", "#1"});
    // The four spaces after Herz are two to fill the column to the six characters of Müller and
    // two between columns. Counting the ü as its two UTF-8 bytes would give five.
    EXPECT_NE(table.out.find("2.10.0001.7  Mensch  Herz    18"), std::string::npos) << table.out;

    setTimers(1);
    const Result timers = run({"timers", "#1", "--json"});
    ASSERT_EQ(timers.status, 0) << timers.err;
    const json t = json::parse(timers.out);
    // The list has a row for each of the eight timer slots, set or not, so the index in the JSON
    // is the slot number: setTimers filled 0 and 5.
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(t[0]["on"], true);
    EXPECT_EQ(t[0]["event"], "1.05.0123.4;300");
    EXPECT_EQ(t[0]["interval"], 86400);
    EXPECT_EQ(t[5]["maxReleases"], 1);
    EXPECT_EQ(t[5]["date"], 1760500000);
}

// Every store of every kind of device: backed up, overwritten on the device, written back;
// afterwards the device's memory holds the same bytes as before.
TEST_F(Cli, RestoreRoundTripOfEveryStoreIsByteForByteOnTheDevice) {
    // A stretch of device memory that has to come back unchanged; space selects one of the
    // simulator's memories.
    struct Region {
        uint32_t space, address, length;
    };
    // A lightSeqEntries of 0 also changes how the device is attached and skips the database
    // comparison; timers decides whether setTimers runs.
    struct Case {
        const char *model, *description, *serial;
        std::vector<Region> regions;  // compared whole
        uint32_t lightSeqEntries;     // directory capacity, 0 = no light-sequence database
        bool timers;
    };
    // Gaps between regions are neither wiped nor compared. For NFW-K50 that is byte 6 of space 3;
    // for microKORVEX it is the four bytes at 544 to 547, as the second region starts at 512 + 36
    // and its 988 bytes complete the 1024 filled below.
    const Case cases[] = {
        {"korvex-k10",
         "KORVEX K10",
         "K10D4711",
         {{0, 4, 2}, {2, 0, 46}, {4, 0x1000, 176}, {4, 0x1400, 512}},
         1000,
         true},
        {"korvex-micro5",
         "KORVEX micro5",
         "M5000001",
         {{0, 4, 2}, {2, 0, 46}, {4, 0x1000, 176}, {4, 0x1400, 512}},
         100,
         true},
        {"korvex-k20", "KORVEX K20", "K20D0815", {{2, 0, 80}}, 1000, false},
        {"direct", "QRM-B2", "QRM00001", {{1, 0, 512}}, 0, false},
        {"direct", "NFW-K50", "NFW00001", {{3, 2, 4}, {3, 7, 2}}, 0, false},
        {"direct", "microKORVEX", "MK000001", {{2, 512, 32}, {2, 512 + 36, 1024 - 36}}, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        // Only one device is attached in each round, so index 1 always means the device of this
        // row.
        SIM_Reset();
        const int32_t dev =
            c.lightSeqEntries ? attachWithDatabase(c.model, c.description, c.serial)
                              : attach(c.model, c.description, 0x2050, "FTD", {{"device-serial", c.serial}});
        // Something in every store.
        if (c.timers) setTimers(1);
        const bool k20 = std::string(c.model) == "korvex-k20";
        if (k20) writeNfwPrograms({{2, 1, 50, 0, 80, 900, 12, 3}, {7, 3, 20, 250, 40, 1800, 0, 0}});
        if (c.lightSeqEntries) {
            if (c.timers) setMemory(dev, 0, 4, {0x05, 0x00});
            // The result is used without a comparison with end(): each row with a light-sequence
            // database must list a region in space 2.
            const Region data = *std::find_if(c.regions.begin(), c.regions.end(),
                                              [](const Region &r) { return r.space == 2; });
            Bytes area(data.length);
            // The step of 7 shares no factor with 256, so no value repeats within an area of 46 or
            // 80 bytes, and shifted or swapped bytes show up.
            for (size_t i = 0; i < area.size(); ++i) area[i] = uint8_t(i * 7 + 1);
            setMemory(dev, 2, 0, area);
        }
        Bytes palette(512), nf = {2, 40, 9, 3}, micro(1024);
        // The first 192 bytes run from 0 to 63 three times; the other 320 stay 0.
        for (size_t i = 0; i < 192; ++i) palette[i] = uint8_t(i % 64);
        if (std::string(c.description) == "QRM-B2") setMemory(dev, 1, 0, palette);
        if (std::string(c.description) == "NFW-K50") {
            setMemory(dev, 3, 2, nf);
            setMemory(dev, 3, 7, {70, 15});
            setMemory(dev, 0, 0, {4});  // a mode that takes a program
        }
        if (std::string(c.description) == "microKORVEX") {
            const char name[] = "Abendruhe                      ";
            std::copy(name, name + 31, micro.begin());
            // The 600 stored here matches the 600 bytes filled from 64 to 663 just below.
            common::putLe16(&micro[40], 600);
            for (size_t i = 64; i < 664; ++i) micro[i] = uint8_t(i % 14);
            setMemory(dev, 2, 512, micro);
        }

        // Taken after everything is set up and before the backup, so it is the state the restore
        // has to bring back. Space and address form the key.
        std::map<std::string, Bytes> before;
        for (const Region &r : c.regions)
            before[std::to_string(r.space) + ":" + std::to_string(r.address)] =
                memory(dev, r.space, r.address, r.length);
        const auto seqBefore =
            c.lightSeqEntries ? lightSeqBytes(dev, c.lightSeqEntries) : std::map<std::string, Bytes>{};
        const Bytes nfwBefore = k20 ? memory(dev, 4, 0xC0000, 64) : Bytes{};

        const std::string file = path(std::string(c.serial) + ".json");
        // The device is named by its serial, and the restore goes to the same one, so no --force
        // is needed.
        const Result backup = run({"backup", c.serial, file, "--json"});
        ASSERT_EQ(backup.status, 0) << backup.err;
        const json summary = json::parse(backup.out);
        EXPECT_EQ(summary["serial"], c.serial);
        if (c.lightSeqEntries) {
            EXPECT_EQ(summary["stores"]["lightSequences"], 3);
        }

        // The device loses everything the backup holds.
        for (const Region &r : c.regions) setMemory(dev, r.space, r.address, Bytes(r.length, 0x5A));
        // With its header zeroed the database can no longer be found by its offsets; restore has
        // to write a whole header again.
        if (c.lightSeqEntries) setMemory(dev, 4, kImageBase, Bytes(85, 0));
        // Space 0 is not among this row's regions, so the mode is set by hand to one in which the
        // device takes a program.
        if (std::string(c.description) == "NFW-K50") setMemory(dev, 0, 0, {4});
        // The library writes the program table up to its highest program only: another table.
        if (k20) writeNfwPrograms({{0, 2, 99, 0, 10, 600, 1, 0}, {7, 0, 10, 0, 0, 3600, 60, 9}});

        const Result restore = run({"restore", c.serial, file});
        ASSERT_EQ(restore.status, 0) << restore.err;
        EXPECT_NE(restore.out.find("Zurückgeschrieben und geprüft"), std::string::npos);
        for (const Region &r : c.regions)
            EXPECT_EQ(memory(dev, r.space, r.address, r.length),
                      before[std::to_string(r.space) + ":" + std::to_string(r.address)])
                << "space " << r.space << " address " << r.address;
        if (k20) {
            EXPECT_EQ(memory(dev, 4, 0xC0000, 64), nfwBefore);
        }
        if (c.lightSeqEntries) {
            // at throws if a record is missing, and comparing the sizes catches a record too many.
            const auto seqAfter = lightSeqBytes(dev, c.lightSeqEntries);
            for (const auto &[what, bytes] : seqBefore) EXPECT_EQ(seqAfter.at(what), bytes) << what;
            EXPECT_EQ(seqAfter.size(), seqBefore.size());
        }
    }
}

TEST_F(Cli, BackupOfAnotherDeviceIsRefusedUnlessForced) {
    attachWithDatabase("korvex-k10", "KORVEX K10", "K10D4711");
    const std::string file = path("a.json");
    // Two stores go into the file; the forced restore below then picks out dataAreas alone.
    ASSERT_EQ(run({"backup", "#1", file, "--only", "lightSequences,dataAreas"}).status, 0);
    SIM_Reset();
    // Same model, other serial: the serial alone must be enough for a refusal.
    const int32_t other = attachWithDatabase("korvex-k10", "KORVEX K10", "K10OTHER");
    const Bytes area = memory(other, 2, 0, 46);
    // Merely identifying the device raises this count too, so the data area is compared as well to
    // show that its content was left alone.
    const uint32_t writes = SIM_HostWriteCount(other);
    const Result refused = run({"restore", "#1", file});
    EXPECT_EQ(refused.status, cli::kRefused);
    EXPECT_NE(
        refused.err.find("Die Sicherung stammt von KORVEX K10 K10D4711, das Gerät ist KORVEX K10 K10OTHER"),
        std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(memory(other, 2, 0, 46), area);
    // Listing and identifying the device is all that reached it.
    EXPECT_GT(SIM_HostWriteCount(other), writes);
    const Result forced = run({"restore", "#1", file, "--force", "--only", "dataAreas"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    // Another model: refused as well, and forcing it cannot give a K20's areas to a K10.
    SIM_Reset();
    // This time the serial is the same and only the model differs.
    attachWithDatabase("korvex-k20", "KORVEX K20", "K10D4711");
    EXPECT_EQ(run({"restore", "#1", file}).status, cli::kRefused);
    // --force lifts the check of the origin, not that of the size: the K10's area is 46 bytes, the
    // K20's 80, and the command ends with kFailed instead of kRefused.
    const Result wrongSize = run({"restore", "#1", file, "--force", "--only", "dataAreas"});
    EXPECT_EQ(wrongSize.status, cli::kFailed);
    EXPECT_NE(wrongSize.err.find("passt nicht zur Größe"), std::string::npos) << wrongSize.err;
}

// Derives several damaged files from one good backup. Each must end with kFileError even under
// --force and with the device's write count unchanged, so the file has to be judged before the
// device is even asked who it is.
TEST_F(Cli, BrokenBackupFilesAreRefusedBeforeTheDeviceIsTouched) {
    const int32_t dev = attachWithDatabase("korvex-k10", "KORVEX K10", "K10D4711");
    const std::string good = path("good.json");
    ASSERT_EQ(run({"backup", "#1", good, "--only", "lightSequences"}).status, 0);
    std::ifstream in(good);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    json edited = json::parse(text);
    // Still valid JSON, but the content no longer matches the checksum stored with it.
    edited["stores"]["lightSequences"]["sequences"][0]["elements"] = "000";
    json future = json::parse(text);
    // The expected message names the version, so an unknown version has to be reported as such and
    // not as a checksum error.
    future["version"] = 2;
    std::string noChecksum = text;
    // "sha256:" is seven characters long, so + 7 lands on the first digit of the checksum.
    noChecksum.replace(noChecksum.find("sha256:") + 7, 4, "0000");
    std::string junk(4096, '\0');
    // A formula instead of random numbers makes the junk the same in every run; it begins 7, 138,
    // 13, as the values wrap at 256.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = char(i * 131 + 7);
    const std::string huge = path("huge.json");
    {
        const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // ftruncate sets the size without writing data, so the file takes almost no disk space. A
        // reader without a size limit would try to take in 1073741824 zero bytes.
        ASSERT_EQ(ftruncate(fd, off_t(1) << 30), 0);  // 1 GB, sparse
        ::close(fd);
    }
    struct Case {
        std::string file;
        const char *err;
    };
    const Case cases[] = {
        {write("truncated.json", text.substr(0, text.size() / 2)), "kein gültiges JSON"},
        {write("edited.json", edited.dump(2)), "Prüfsumme"},
        {write("checksum.json", noChecksum), "Prüfsumme"},
        {write("future.json", future.dump(2)), "Version 2"},
        {write("junk.json", junk), "kein gültiges JSON"},
        {write("other.json", "{\"format\": \"something else\", \"version\": 1}"),
         "keine KORVEX Gerätesicherung"},
        {huge, "zu groß"},
    };
    const Bytes header = memory(dev, 4, kImageBase, 85);
    for (const Case &c : cases) {
        // Taken anew for every file, so a write is blamed on the file that caused it.
        const uint32_t writes = SIM_HostWriteCount(dev);
        const Result r = run({"restore", "#1", c.file, "--force"});
        EXPECT_EQ(r.status, cli::kFileError) << c.file;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.file << ": " << r.err;
        EXPECT_EQ(SIM_HostWriteCount(dev), writes) << c.file;
    }
    EXPECT_EQ(memory(dev, 4, kImageBase, 85), header);
    // Values the device cannot take, with a checksum that fits them, are refused just the same.
    json bad = json::parse(text);
    bad["stores"]["lightSequences"]["sequences"][0]["id"] = "1.05.12345.0";
    bad.erase("checksum");
    bk::ParseResult p = bk::parseBackup(bad.dump());
    EXPECT_FALSE(p.ok);
}

TEST_F(Cli, DeviceUnpluggedWhileWritingBackLeavesADamagedDatabaseThatTheNextRestoreMends) {
    const int32_t dev = attachWithDatabase("korvex-k10", "KORVEX K10", "K10D4711");
    const std::string file = path("b.json");
    ASSERT_EQ(run({"backup", "#1", file, "--only", "lightSequences"}).status, 0);
    const auto before = lightSeqBytes(dev, 1000);

    // Gone a few blocks into the database write.
    SIM_FaultUnplugAfter(dev, 3000, SIM_DIR_HOST_TO_DEVICE);
    const Result cut = run({"restore", "#1", file});
    EXPECT_EQ(cut.status, cli::kFailed);
    EXPECT_NE(cut.err.find("OPX Fehler"), std::string::npos) << cut.err;
    // A restore cut off halfway must not print a success message.
    EXPECT_EQ(cut.out, "");
    // The fault is lifted before the device returns, so that it cannot cut off the later commands
    // as well.
    SIM_FaultClear(dev);
    SIM_Replug(dev);
    const Result damaged = run({"sequences", "#1"});
    // A half-written database has to be reported with 8004, not listed with whatever sequences
    // happen to be readable.
    EXPECT_EQ(damaged.status, cli::kFailed);
    EXPECT_NE(damaged.err.find("OPX Fehler 8004"), std::string::npos) << damaged.err;

    // The backup is complete and from this device, so a plain restore is enough; it must not
    // stumble over the damaged database it replaces.
    const Result mended = run({"restore", "#1", file});
    ASSERT_EQ(mended.status, 0) << mended.err;
    const auto after = lightSeqBytes(dev, 1000);
    for (const auto &[what, bytes] : before) EXPECT_EQ(after.at(what), bytes) << what;
}

// The library reads back what it writes: a device whose flash keeps wrong bits fails the restore
// with the verification's exit status, and the database it left reads as damaged, not as wrong.
TEST_F(Cli, AFlashThatKeepsWrongBitsFailsTheRestoreAsAVerification) {
    const int32_t dev = attachWithDatabase("korvex-k10", "KORVEX K10", "K10D4711");
    const std::string file = path("b.json");
    ASSERT_EQ(run({"backup", "#1", file, "--only", "lightSequences"}).status, 0);
    // The option stays on the device until it is set back to 0 below; the restore that fails and
    // the one that succeeds use the same file.
    ASSERT_EQ(SIM_SetOption(dev, "bad-writes", "1000"), 1) << SIM_GetLastError();
    const Result worn = run({"restore", "#1", file});
    // A status of its own separates data that came back wrong from a transfer that broke off,
    // which gives kFailed in the test with the unplugged device.
    EXPECT_EQ(worn.status, cli::kVerifyFailed);
    EXPECT_NE(worn.err.find("OPX Fehler 8008"), std::string::npos) << worn.err;
    ASSERT_EQ(SIM_SetOption(dev, "bad-writes", "0"), 1);
    const Result damaged = run({"sequences", "#1"});
    EXPECT_NE(damaged.err.find("OPX Fehler 8004"), std::string::npos) << damaged.err;
    EXPECT_EQ(run({"restore", "#1", file}).status, 0);
}

// Each refusal is followed by an info command, which shows that the device still runs its
// application. Only then is a real update made and its version read back.
TEST_F(Cli, FirmwareChecksComeBeforeTheBootloaderAndTheNewVersionIsReadBack) {
    const int32_t dev = attachWithDatabase("korvex-k10", "KORVEX K10", "K10D4711");
    std::map<uint32_t, uint32_t> words = fwtest::instructionPattern(0x3000, 64, 5);
    words[0] = 0x041800;
    const std::string image = write("fw.hex", fwtest::firmwareImage(words));
    // A single word at address 180000, past the end of the program memory: the size has to be
    // judged by the highest address, not by the number of words.
    const std::string tooBig = write("big.hex", fwtest::firmwareImage({{2 * 90000, 0x000001}}));
    struct Case {
        std::vector<std::pair<std::string, std::string>> options;
        std::vector<std::string> args;
        int status;
        const char *err;
    };
    const Case refused[] = {
        {{{"battery-state", "12"}}, {"firmware", "#1", image, "--yes"}, cli::kRefused, "nur noch 12 %"},
        {{{"battery-state", "80"}},
         {"firmware", "#1", tooBig, "--yes"},
         cli::kRefused,
         "größer als der Programmspeicher"},
        {{{"battery-state", "80"}}, {"firmware", "#1", image}, cli::kRefused, "--yes"},
        {{{"battery-state", "80"}},
         {"firmware", "#1", image, "--yes", "--version", "x"},
         cli::kUsage,
         "Ungültige Version"},
    };
    for (const Case &c : refused) {
        // The battery level stays as the previous row left it, so each row sets its own.
        for (const auto &[k, v] : c.options) SIM_SetOption(dev, k.c_str(), v.c_str());
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(run({"info", "#1"}).status, 0) << "still in its application";
    }
    SIM_SetOption(dev, "battery-state", "80");
    const Result r = run({"firmware", "K10D4711", image, "--yes", "--version", "9.4", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The version given on the command line has to appear both in the command's own result and in
    // a fresh list.
    EXPECT_EQ(json::parse(r.out)["hardware"], "9.4");
    EXPECT_EQ(json::parse(run({"list", "--json"}).out)[0]["hardware"], "9.4");
}

// Fills a data folder with the user's files and with files that do not count as such, then checks
// export-data and support-bundle by unpacking their archives again.
TEST_F(Cli, ProgramDataArchiveAndSupportBundleHoldWhatTheySay) {
    attachWithDatabase("korvex-k10", "KORVEX K10", "K10D4711");
    const fs::path data = dir / "data";
    // Some names lie in subfolders, so the paths inside the archive must be kept. The expected
    // list below is made from this map.
    const std::map<std::string, std::string> own = {
        {"config.cfg", "cfg"},
        {"Settings.ini", "[Vendor]\r\n"},
        {"K10D4711Config.ini", "[Palette1]\r\n"},
        {"nfv.dat", "templates"},
        {"PSD/LocalIndexKSQ.dat", "index"},
        {"KSQ/Notiz/1.05.0123.4.rtf", "{\\rtf1}"},
        {"NFW/Abend.kwp", "program"},
    };
    for (const auto &[name, text] : own) {
        fs::create_directories((data / name).parent_path());
        std::ofstream(data / name, std::ios::binary) << text;
    }
    // Not the user's own data: logs, downloads, the simulator's set-up, the backups.
    fs::create_directories(data / "Log");
    fs::create_directories(data / "Temp");
    std::ofstream(data / "Log/Sys.log") << "> KORVEX gestartet\r\n";
    std::ofstream(data / "Log/Batt.log") << "Batt\r\n";
    std::ofstream(data / "Temp/download.part") << "x";
    std::ofstream(data / "ftd2xx_sim.cfg") << "device korvex-k10\n";
    ASSERT_EQ(run({"backup", "#1", path("b.json"), "--only", "dataAreas"}).status, 0);
    const bk::ParseResult kept = bk::readBackupFile(path("b.json"));
    ASSERT_TRUE(kept.ok);
    std::string error;
    // Puts the backup into the data folder, under Backup/KORVEX K10-K10D4711. export-data must
    // leave it out, while the support bundle lists it.
    const std::string backupFile =
        bk::keepBackup(bk::deviceBackupDir(data.string(), "KORVEX K10", "K10D4711"), kept.backup, error);
    ASSERT_FALSE(backupFile.empty()) << error;

    const Result exported = run({"export-data", path("daten.tar.gz"), "--data-dir", data.string(), "--json"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::vector<std::string> expected;
    for (const auto &[name, text] : own) expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    // An exact comparison: a log, a partial download or the backup in the archive would fail it as
    // much as a missing file.
    EXPECT_EQ(json::parse(exported.out)["files"].get<std::vector<std::string>>(), expected);
    const bk::ArchiveResult unpacked = bk::extractDataArchive(path("daten.tar.gz"), path("unpacked"));
    ASSERT_TRUE(unpacked.ok) << unpacked.error;
    for (const auto &[name, text] : own) {
        std::ifstream in(path("unpacked") + "/" + name, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), text)
            << name;
    }

    const std::string trace = write("trace.txt", "0.000100 > 69 01\n");
    ::setenv("KORVEX_WIRE_TRACE", trace.c_str(), 1);
    // The trace variable is set only for this call and removed before the next assertion, so a
    // failing test cannot leave it behind for others.
    const Result bundle =
        run({"support-bundle", path("support.tar.gz"), "--data-dir", data.string(), "--json"});
    ::unsetenv("KORVEX_WIRE_TRACE");
    ASSERT_EQ(bundle.status, 0) << bundle.err;
    const std::vector<std::string> files = json::parse(bundle.out)["files"].get<std::vector<std::string>>();
    const std::vector<std::string> wanted = {"Log/Batt.log", "Log/Sys.log", "config.cfg",  "Settings.ini",
                                             "versions.txt", "devices.txt", "backups.txt", "wire-trace.txt"};
    // Comparing vectors fixes the order as well as the names. The user's own sequences and
    // programs are not among them.
    EXPECT_EQ(files, wanted);
    ASSERT_TRUE(bk::extractDataArchive(path("support.tar.gz"), path("support")).ok);
    // A file that is missing reads as an empty string, so the searches below fail instead of
    // crashing.
    auto read = [&](const std::string &name) {
        std::ifstream in(path("support") + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_NE(read("versions.txt").find("Bibliothek: 1.3.4"), std::string::npos) << read("versions.txt");
    EXPECT_NE(read("devices.txt").find("K10D4711"), std::string::npos);
    const std::string manifest = read("backups.txt");
    // The manifest tells of a backup by file name, device and stores.
    EXPECT_NE(manifest.find(fs::path(backupFile).filename().string()), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("KORVEX K10 K10D4711"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("dataAreas"), std::string::npos) << manifest;
    EXPECT_EQ(read("wire-trace.txt"), "0.000100 > 69 01\n");
    // The backups themselves only when asked for.
    const Result withBackups = run(
        {"support-bundle", path("support2.tar.gz"), "--data-dir", data.string(), "--with-backups", "--json"});
    ASSERT_EQ(withBackups.status, 0) << withBackups.err;
    const auto files2 = json::parse(withBackups.out)["files"].get<std::vector<std::string>>();
    EXPECT_EQ(files2.size(), wanted.size());  // no trace without the variable, one backup instead
    EXPECT_NE(std::find(files2.begin(), files2.end(),
                        "Backup/KORVEX K10-K10D4711/" + fs::path(backupFile).filename().string()),
              files2.end());

    // Where nothing can be written, or nothing is to be archived: a file error, and no file left.
    const Result nowhere = run({"export-data", path("no/such/d.tar.gz"), "--data-dir", data.string()});
    EXPECT_EQ(nowhere.status, cli::kFileError);
    EXPECT_NE(nowhere.err.find("kann nicht angelegt werden"), std::string::npos) << nowhere.err;
    fs::create_directories(dir / "empty");
    const Result nothing = run({"export-data", path("e.tar.gz"), "--data-dir", (dir / "empty").string()});
    EXPECT_EQ(nothing.status, cli::kFileError);
    // Neither an archive without content nor the temporary file beside it may remain after the
    // failure.
    EXPECT_FALSE(fs::exists(path("e.tar.gz")));
    EXPECT_FALSE(fs::exists(path("e.tar.gz.tmp")));
}

}  // namespace
