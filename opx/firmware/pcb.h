#pragma once
// The PCB bootloader protocol (250000 baud) and the write list of a programming run.
//
// Addresses: an image address counts 4 bytes per instruction; the program address on the wire is
// the image address / 2, rounded down to an even number; the instruction index is the program
// address / 2. Erase works on pages of 512 instructions, writing on rows of 64 instructions of 3
// bytes each (bits 16-23, bits 0-7, bits 8-15).
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "access/connection.h"
#include "firmware/intel_hex.h"

namespace opx {

constexpr uint8_t kPcbFrameStart = 0xC2;
constexpr uint8_t kPcbQuery = 0xC1;
enum : uint8_t { kPcbErasePage = 1, kPcbWriteRow = 2, kPcbReadRow = 4, kPcbRunApplication = 8 };
constexpr uint32_t kRowInstructions = 64;
constexpr uint32_t kPageInstructions = 512;
constexpr size_t kRowBytes = kRowInstructions * 3;  // 192
constexpr uint8_t kFamilySupported = 4;

// Flash size of a supported processor model, or 0.
uint32_t flashSizeOf(uint8_t model);

uint32_t programAddress(uint32_t imageAddress);
uint32_t pageStart(uint32_t programAddress);
uint32_t rowStart(uint32_t programAddress);

using PcbFrame = std::array<uint8_t, 7>;
using PcbRowFrame = std::array<uint8_t, 7 + kRowBytes>;
using RowData = std::array<uint8_t, kRowBytes>;

// Erase page, read row and run application: 0xC2, address (3 bytes, high first), command, 1,
// checksum (all 7 bytes add up to 0 modulo 256).
PcbFrame pcbCommandFrame(uint32_t programAddress, uint8_t command);
// Write row: 0xC2, address, 2, 0xC1, the 192 row bytes, checksum.
PcbRowFrame pcbWriteRowFrame(uint32_t programAddress, const RowData &row);

// ---- Exchanges with the bootloader (at 250000 baud; errors 5001-5007) ----
// Query: 0xC1, answered by the 4 information bytes and "K". With store set the bytes are kept
// in the connection and the processor is checked (5003, family set back to 0); otherwise they
// must equal the kept ones (5005).
bool pcbQuery(Connection &c, bool store);
// Erase page, write row: up to 4 attempts, 100 ms apart. A write row answered "V" ends at once
// with 5006.
bool pcbErasePage(Connection &c, uint32_t programAddress);
bool pcbWriteRow(Connection &c, uint32_t programAddress, const RowData &row);
bool pcbReadRow(Connection &c, uint32_t programAddress, RowData &row);
// Run application: sent up to 4 times until the device stops answering; a time-out counts as
// success, four answers fail with the error of the last one ("K" gives 5002).
bool pcbRunApplication(Connection &c);

// ---- The write list ----
struct WriteRecord {
    uint8_t kind = 0;  // kPcbErasePage or kPcbWriteRow
    uint32_t address = 0;
    uint8_t critical = 0;
    RowData row{};
};

// Each page's erase record is followed by the write records of its rows, the row touched first
// last (a new row goes right after its erase record); pages come in the order first touched.
// Pages are found through an index, so that putting an instruction costs the same whatever the
// size of the list.
class WriteList {
public:
    void clear();
    // The records in order (built when asked after a change).
    const std::vector<WriteRecord> &records() const;

    // Puts a 24-bit instruction (of v) at an image address: 5004 outside the flash, 5003 when the
    // processor is not (any longer) a supported one. The page's erase record is appended when
    // new; a new row is inserted right after its page's erase record, all bytes 0xFF.
    bool put(const BootloaderInfo &info, uint32_t imageAddress, uint32_t v, bool critical);
    // Drops the page of an image address with its rows (5004 outside the flash).
    bool removePage(const BootloaderInfo &info, uint32_t imageAddress);
    // The stored 24-bit value of an instruction, or -1 when its row is not in the list.
    int32_t read(uint32_t imageAddress) const;

private:
    struct Page {
        uint32_t address = 0;
        uint8_t critical = 0;
        bool removed = false;
        std::vector<WriteRecord> rows;  // in the order first touched
    };
    Page *findPage(uint32_t page);
    const Page *findPage(uint32_t page) const;

    std::vector<Page> pages_;                     // in the order first touched
    std::unordered_map<uint32_t, size_t> index_;  // page address -> position in pages_
    size_t recent_ = 0;                           // the page of the last put (+1; 0 = none)
    mutable std::vector<WriteRecord> records_;
    mutable bool recordsValid_ = true;
};

// Builds the write list of a programming run: the first page and the last page always erased
// and rewritten, the image read into it, the version word at image address 2036, the image's
// reset vector moved to 2040/2044 and the bootloader's reset vector put at 0, the bootloader's
// own page dropped. Sets the error (5003, 5004, 5008 with its placeholders filled) and returns
// false when the image cannot be used.
bool buildWriteList(WriteList &list, const BootloaderInfo &info, const char *image, size_t length,
                    const uint8_t version[2]);

// The library-wide write list (rebuilt by every programming run), created empty by the module's
// initialisation.
WriteList &writeList();
bool initPcb();
void resetPcb();

}  // namespace opx
