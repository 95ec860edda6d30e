#pragma once
// A device backup: what one device held in its data stores, with the device's identity and the
// time it was taken, in one readable JSON file with a format version and a SHA-256 checksum
// (docs/backup-format.md). Texts are UTF-8 here and in the file; the device side converts.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bk {

inline constexpr const char *kFormatName = "korvex-backup";
inline constexpr int kFormatVersion = 1;
// Far above what the largest device can hold (1000 sequences of 2000 elements in hex are ~4 MB).
inline constexpr uint64_t kMaxFileSize = 64ull << 20;
inline constexpr size_t kAppDataSize = 64;
inline constexpr int kTimerCount = 8;
inline constexpr int kConfigCount = 4;
inline constexpr size_t kPaletteBlockSize = 512;

struct LightSeqGroup {
    std::string id;  // "a.bb"
    std::string name;
};

struct LightSeq {
    std::string id;  // "a.bb.cccc.d"
    std::string name;
    int32_t date = 0;
    std::vector<uint8_t> elements;  // 0-15 each
    std::array<uint8_t, kAppDataSize> appData{};
};

struct LightSeqDb {
    std::vector<LightSeqGroup> groups;
    std::vector<LightSeq> sequences;
};

struct NfwProgram {
    int32_t index = 0;
    int32_t wave = 0, frequency = 0, pulseWidth = 0, power = 0, duration = 0, puls = 0, pause = 0;
};

struct Timer {
    int32_t state = 0, time = 0, interval = 0, maxReleases = 0;
    std::string event;
    std::array<uint8_t, kAppDataSize> appData{};
};

struct DataAreas {
    std::vector<uint8_t> global;
    std::vector<uint8_t> local;
};

// The NF-wave program an NFW-K50 holds in global data 2, 3, 4, 5, 7 and 8.
struct NfSettings {
    uint8_t waveForm = 0, frequency = 0, onTime = 0, pause = 0, power = 0, therapyTime = 0;
};

// The sequence a microKORVEX holds in its memory area 2.
struct MicroSequence {
    std::string name;
    int32_t date = 0;
    std::vector<uint8_t> bytes;
};

struct DeviceInfo {
    std::string model;  // type name of the library, or the direct-access model
    int32_t type = -1;  // library device type; -1 for a direct-access device
    std::string serial;
    std::string name;
    std::string software;  // "major.minor" (library) or the firmware text (direct access)
    std::string hardware;
};

// The stores, by the names the file and the command line use.
enum class Store {
    LightSeq,
    NfwPrograms,
    Timers,
    Configuration,
    DataAreas,
    Palette,
    NfSettings,
    MicroSequence
};
inline constexpr Store kAllStores[] = {Store::LightSeq,      Store::NfwPrograms,  Store::Timers,
                                       Store::Configuration, Store::DataAreas,    Store::Palette,
                                       Store::NfSettings,    Store::MicroSequence};
const char *storeKey(Store s);    // "lightSequences", ...
const char *storeLabel(Store s);  // German, for lists and messages
std::optional<Store> storeFromKey(const std::string &key);

struct DeviceBackup {
    int version = kFormatVersion;
    int32_t created = 0;  // date value
    std::string program;  // program and version that took it
    DeviceInfo device;
    std::optional<LightSeqDb> lightSeq;
    std::optional<std::vector<NfwProgram>> nfwPrograms;
    std::optional<std::array<Timer, kTimerCount>> timers;
    std::optional<std::array<std::string, kConfigCount>> configuration;
    std::optional<DataAreas> dataAreas;
    std::optional<std::vector<uint8_t>> palette;  // the 512-byte palette block
    std::optional<NfSettings> nfSettings;
    std::optional<MicroSequence> microSequence;

    bool has(Store s) const;
    std::vector<Store> stores() const;
    void drop(Store s);
};

// The file text: compact-free indented JSON ending with the checksum member.
std::string formatBackup(const DeviceBackup &b);

struct ParseResult {
    bool ok = false;
    std::string error;  // German, when not ok
    DeviceBackup backup;
};
// Checks the format name, the version (a newer one is refused), the checksum and every value
// against what the device can take; nothing of a file that fails any check is used.
ParseResult parseBackup(const std::string &text);
// Reads and parses a file, refusing one larger than kMaxFileSize before reading it.
ParseResult readBackupFile(const std::string &path);
// Writes the file beside its place and renames it, so a failed write leaves nothing half written.
bool writeBackupFile(const std::string &path, const DeviceBackup &b, std::string &error);

// The first difference between two sets of stores, in German ("" when they agree). Dates of
// light sequences are left out: the device stamps a sequence with the time it was written.
std::string compareStores(const DeviceBackup &expected, const DeviceBackup &actual,
                          const std::vector<Store> &which);

}  // namespace bk
