#pragma once
// Builds Intel HEX text for the tests: single records with their checksum, and whole firmware
// images or flash dumps from a map of values.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace fwtest {

// ":" count, address, type, data and checksum, upper-case, without line end.
inline std::string hexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> bytes{uint8_t(data.size()), uint8_t(address >> 8), uint8_t(address), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    bytes.push_back(uint8_t(0x100 - (sum & 0xFF)));
    std::string s = ":";
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        s += pair;
    }
    return s;
}

inline std::string endRecord() {
    return ":00000001FF";
}

inline std::string extendedAddress(uint16_t upper) {
    return hexRecord(4, 0, {uint8_t(upper >> 8), uint8_t(upper)});
}

// Instructions (32-bit values at image addresses, 4 bytes apart) as a firmware image: runs of
// consecutive instructions in data records of up to perRecord instructions, an extended address
// record whenever a record starts in other upper 16 address bits than the reader's base holds
// (the base grows by 4 per instruction, also past a 64 KiB boundary), the end record, CR LF
// after every line.
inline std::string firmwareImage(const std::map<uint32_t, uint32_t> &words, size_t perRecord = 4) {
    std::string text;
    uint32_t upper = 0;
    auto it = words.begin();
    while (it != words.end()) {
        const uint32_t start = it->first;
        if ((start >> 16) != upper) {
            upper = start >> 16;
            text += extendedAddress(uint16_t(upper)) + "\r\n";
        }
        std::vector<uint8_t> data;
        uint32_t next = start;
        while (it != words.end() && it->first == next && data.size() < 4 * perRecord) {
            for (int k = 0; k < 4; ++k) data.push_back(uint8_t(it->second >> (8 * k)));
            next += 4;
            ++it;
        }
        text += hexRecord(0, uint16_t(start), data) + "\r\n";
        upper = next >> 16;
    }
    return text + endRecord() + "\r\n";
}

// Bytes at absolute addresses as a flash dump, records of up to perRecord bytes.
inline std::string flashDump(const std::map<uint32_t, uint8_t> &bytes, size_t perRecord = 32) {
    std::string text;
    uint32_t upper = 0;
    auto it = bytes.begin();
    while (it != bytes.end()) {
        const uint32_t start = it->first;
        if ((start >> 16) != upper) {
            upper = start >> 16;
            text += extendedAddress(uint16_t(upper)) + "\r\n";
        }
        std::vector<uint8_t> data;
        uint32_t next = start;
        while (it != bytes.end() && it->first == next && data.size() < perRecord &&
               (it->first >> 16) == upper) {
            data.push_back(it->second);
            ++next;
            ++it;
        }
        text += hexRecord(0, uint16_t(start), data) + "\r\n";
    }
    return text + endRecord() + "\r\n";
}

// A recognisable 24-bit instruction for every image address of [first, first + 4 * count).
inline std::map<uint32_t, uint32_t> instructionPattern(uint32_t first, uint32_t count, uint32_t seed) {
    std::map<uint32_t, uint32_t> words;
    uint32_t x = seed ? seed : 1;
    for (uint32_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const uint32_t v = x & 0xFFFFFF;
        words[first + 4 * i] = v == 0xFFFFFF ? 0xFFFFFE : v;  // never the blank value
    }
    return words;
}

}  // namespace fwtest
