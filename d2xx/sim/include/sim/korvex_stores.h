#pragma once
// The data stores of the KORVEX ETP devices (K20, K10, K30, micro5) on top of their registers
// (sim/korvex.h):
//
//   class 4 (flash, sparse by page): 0x1000 timer table (176 bytes) and 0x1400 timer app data
//            (512 bytes), both only in task 0 with access level 1 (sim/korvex.h); 0xC0000 NF-wave
//            program table (64 bytes); from 0x100000 the light-sequence database image, whose data
//            area ends at image offset 0x1E900000. Writes to the NF-wave table and the database
//            are taken only in the maintenance state: task 0 and, since the device entered task
//            0, the device command [1, 3]; otherwise they are answered "S". Leaving task 0 (or a
//            reset, or an unplug) ends the maintenance state. Reads are free.
//   class 2  the global and local data areas, one block: 48 + 32 bytes on the K20, 30 + 16 bytes
//            on the others; anything beyond is answered "A".
//
// Options (besides those of sim/korvex.h):
//   lightseq-image=<file>  raw bytes of a database image, placed from image offset 0
//   lightseq-list=<file>   a database composed from a text list (Windows-1252), one sequence a
//                          line "a.bb.cccc.d;group name;sequence name;elements", elements as hex
//                          digits 0-F, one per element; "#" starts a comment line; an empty list
//                          gives an empty, valid database (a fresh device's flash is all zero,
//                          which the library reports as a damaged database)
//   bad-writes=N           the next N write blocks to class 4 are acknowledged but stored with
//                          one bit of their middle byte flipped, as a worn flash cell would (only
//                          a read-back shows it)
// A memory file given to the device (memory=) is loaded after these and wins.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/korvex.h"

namespace sim {

class KorvexStores : public KorvexEtp {
public:
    static constexpr uint32_t kNfWaveAddress = 0xC0000;
    static constexpr uint32_t kNfWaveSize = 64;
    static constexpr uint32_t kSeqDbBase = 0x100000;
    static constexpr uint32_t kSeqDbSize = 0x1E900000;

    KorvexStores(std::string model, uint16_t type);

    bool maintenance() const { return maintenance_; }
    // Size of the class-2 block: global area followed by the local area.
    uint32_t dataAreaSize() const { return deviceType() == 1 ? 80 : 46; }
    // Places raw image bytes from image offset 0.
    void setLightSeqImage(const std::vector<uint8_t> &image);
    // The next n write blocks to class 4 store one flipped bit (option bad-writes).
    void setBadWrites(uint32_t n) { badWrites_ = n; }
    uint32_t badWritesLeft() const { return badWrites_; }

    bool setOption(const std::string &key, const std::string &value) override;
    void plugged() override;

protected:
    char acceptWrite(uint8_t cls, uint32_t address, uint32_t length) override;
    char finishWrite(uint8_t cls, uint32_t address, uint32_t length) override;
    char writeEndpoint(uint8_t cls, uint32_t address, std::span<const uint8_t> data) override;
    char deviceCommand(uint8_t group, uint8_t command) override;

private:
    bool maintenance_ = false;
    uint32_t badWrites_ = 0;
};

// The device object behind the models korvex-k20, -k10, -k30 and -micro5.
std::shared_ptr<KorvexEtp> newKorvexEtp(std::string model, uint16_t type);

// One sequence of a composed database image.
struct SeqImageEntry {
    int32_t id = 0;     // numeric form a*10000000 + b*100000 + c*10 + d
    std::string group;  // group name (Windows-1252); empty: the group gets no directory entry
    std::string name;   // sequence name (Windows-1252)
    std::vector<uint8_t> elements;
    int32_t date = 0;
    std::array<uint8_t, 64> app{};
};

// A database image as a device keeps it, for capacity n (1000 or 100): header, group directory at
// 1024, sequence directory and 512-aligned records from the data area on, entries in the order
// given, one group entry per group in the order of first appearance, names cut to 15 characters
// and written with "[", "\", "]", "^" for ä, ö, ü, °. The letter counters and group positions are
// left 0. Contiguous bytes from image offset 0 to the end of the last record.
std::vector<uint8_t> composeLightSeqImage(int n, const std::vector<SeqImageEntry> &entries);
// Parses the text list of the option lightseq-list; false on a malformed line.
bool parseLightSeqList(const std::string &text, std::vector<SeqImageEntry> &entries,
                       std::string *error = nullptr);

}  // namespace sim
