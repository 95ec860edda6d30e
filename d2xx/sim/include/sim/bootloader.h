#pragma once
// The PCB bootloader of the KORVEX ETP devices and the program flash of their processor.
//
// The device command [2, 1], taken in task 0, restarts the device into its bootloader, which
// speaks PCB at 250000 baud (bytes at any other speed reach it as garbage):
//   query        0xC1                                   -> family, model, 2 info bytes, "K"
//   frame        0xC2, address (3 bytes, high first), command, n, n bytes (the last a
//                checksum; all bytes of the frame add up to 0 modulo 256)
//     1 erase page                       -> "K"; the page of the address becomes 0xFFFFFF
//     2 write row (n = 193, 192 bytes)   -> "K" when the row reads back as written, else "V";
//                                           writing only clears bits (erase first)
//     4 read row                         -> "K", 192 row bytes, checksum (all add up to 0)
//     8 run application                  -> no answer; the device starts its application at
//                                           500000 baud and reports the version words of the
//                                           flash (image addresses 2032, 2036) in its identity
//                                           (a status injected at StatusPoint::Request is
//                                           answered instead, and the bootloader stays)
//   A damaged frame is answered "N", an unknown command "C", an address outside the flash "A".
// Addresses are program addresses (2 per instruction, 64 instructions a row, 512 a page). The
// bootloader's own page (program addresses 1024-2047) is protected: erasing or writing it is
// acknowledged and changes nothing.
//
// The processor is family 4, model 213 (flash size 0xAC00) or 223 (0x15800): option
// "processor" (default 223 for the K20, 213 for the others). The flash lives in memory space
// kFlashSpace (3 bytes per instruction in wire order: bits 16-23, 0-7, 8-15), so it is saved
// with the device's memory file. A device without a flash image gets one made from its
// identity when the bootloader is first needed: the bootloader's reset vector, the version
// words, an application vector and the bootloader's own page.
//
// Faults: the device's fault plan works as for the engines: a stall swallows the next frames,
// a status at StatusPoint::WriteFinal answers the next write rows (which then do not take) and
// one at StatusPoint::Request every other frame and the query. failRowWrite aims at one row.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "sim/memory.h"

namespace sim {

class PcbBootloader {
public:
    static constexpr uint32_t kBaud = 250000;
    static constexpr uint32_t kFlashSpace = 0x100;  // beyond the reach of an ETP class
    static constexpr uint8_t kFamily = 4;
    static constexpr uint32_t kRowInstructions = 64, kPageInstructions = 512;
    static constexpr uint32_t kProtectedFirst = 1024, kProtectedEnd = 2048;  // program addresses
    // Class 3 of the device: the flash ID vector and the system partition.
    static constexpr uint32_t kIdVectorSize = 512;
    static constexpr uint32_t kSystemPartition = 0x80000, kSystemPartitionSize = 9960448;

    PcbBootloader(MemoryBank &memory, FaultPlan &faults, uint16_t deviceType);

    // ---- processor and flash ----
    uint8_t family() const { return family_; }
    uint8_t processor() const { return model_; }
    // Program addresses below this are in the flash (0xAC00 or 0x15800).
    uint32_t flashSize() const;
    // "processor" (213, 223, or any other model number to play an unknown processor) and
    // "family"; false for other keys or bad values.
    static bool ownsOption(const std::string &key);
    bool setOption(const std::string &key, const std::string &value);

    // The 24-bit instruction at a program address (0xFFFFFF erased).
    uint32_t instruction(uint32_t programAddress);
    void setInstruction(uint32_t programAddress, uint32_t value);
    // The whole flash, one value per instruction.
    std::vector<uint32_t> flash();

    // ---- mode ----
    bool active() const { return active_; }
    void enter(uint64_t nowUs, uint64_t frameGapUs);
    void leave();
    // One byte heard at the bootloader's speed; answer receives what to send.
    void receive(uint8_t byte, uint64_t nowUs, std::vector<uint8_t> &answer);
    void receiveGarbage(uint64_t nowUs);
    // Set once run application was taken; cleared by enter().
    bool applicationStarted() const { return !active_ && started_; }
    // The version words (low 16 bits of the instructions at image addresses 2032 and 2036) as
    // software major, minor, hardware major, minor.
    std::vector<uint8_t> versionBytes();

    // ---- faults and counters ----
    // The next times writes of the row at programAddress are answered status and do not take.
    void failRowWrite(uint32_t programAddress, uint32_t times, uint8_t status = 'V');
    uint32_t erases() const { return erases_; }
    uint32_t rowWrites() const { return rowWrites_; }
    uint32_t protectedAttempts() const { return protectedAttempts_; }

    // True when [address, address + length) of class 3 lies in the flash ID vector or in the
    // system partition.
    static bool flashClassRange(uint32_t address, uint32_t length);

private:
    void ensureFlash();
    void handleFrame(std::vector<uint8_t> &answer);
    uint8_t statusFor(StatusPoint p, uint8_t real);
    bool inFlash(uint32_t pa) const { return pa < flashSize(); }
    bool isProtected(uint32_t pa) const { return pa >= kProtectedFirst && pa < kProtectedEnd; }

    MemoryBank &memory_;
    FaultPlan &faults_;
    uint8_t family_ = kFamily;
    uint8_t model_ = 213;
    bool active_ = false;
    bool started_ = false;
    uint64_t frameGapUs_ = 250000;
    uint64_t lastByteUs_ = 0;
    std::vector<uint8_t> frame_;
    struct RowFault {
        uint32_t row;
        uint32_t times;
        uint8_t status;
    };
    std::vector<RowFault> rowFaults_;
    uint32_t erases_ = 0, rowWrites_ = 0, protectedAttempts_ = 0;
};

}  // namespace sim
