/*
 * Stores simulated memory as pages that come into being on the first write; reading an absent page
 * yields the fill byte. MemoryBank keeps such memories by space number and saves their pages to a
 * stream or loads them from one. The stream holds neither size nor fill, so these must be set
 * through define, before or after loading.
 */
#include "sim/memory.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>

#include "common/checksum.h"

namespace sim {

void SparseMemory::read(uint32_t address, uint8_t *out, size_t length) const {
    // With 64 bits, a range that runs past 0xFFFFFFFF continues into higher page numbers instead
    // of wrapping to address 0.
    uint64_t a = address;
    while (length > 0) {
        uint32_t page = uint32_t(a / kPageSize), off = uint32_t(a % kPageSize);
        // Each pass ends at a page boundary: a read starting 16 bytes before it takes 16 bytes,
        // then goes on at offset 0 of the next page.
        size_t n = std::min<size_t>(length, kPageSize - off);
        auto it = pages_.find(page);
        if (it == pages_.end())
            std::memset(out, fill_, n);
        else
            std::memcpy(out, it->second.data() + off, n);
        out += n;
        length -= n;
        a += n;
    }
}

std::vector<uint8_t> SparseMemory::read(uint32_t address, size_t length) const {
    std::vector<uint8_t> v(length);
    read(address, v.data(), length);
    return v;
}

uint8_t SparseMemory::at(uint32_t address) const {
    uint8_t b;
    read(address, &b, 1);
    return b;
}

void SparseMemory::write(uint32_t address, const uint8_t *data, size_t length) {
    uint64_t a = address;
    while (length > 0) {
        uint32_t page = uint32_t(a / kPageSize), off = uint32_t(a % kPageSize);
        size_t n = std::min<size_t>(length, kPageSize - off);
        auto it = pages_.find(page);
        // A new page starts out full of the fill byte, so the bytes around the written ones read
        // as they did before.
        if (it == pages_.end()) it = pages_.emplace(page, std::vector<uint8_t>(kPageSize, fill_)).first;
        std::memcpy(it->second.data() + off, data, n);
        data += n;
        length -= n;
        a += n;
    }
}

SparseMemory &MemoryBank::space(uint32_t number) {
    // Creates the space when it is missing, whereas find returns null and leaves the bank
    // unchanged.
    return spaces_[number];
}

const SparseMemory *MemoryBank::find(uint32_t number) const {
    auto it = spaces_.find(number);
    return it == spaces_.end() ? nullptr : &it->second;
}

void MemoryBank::define(uint32_t number, uint64_t size, uint8_t fill) {
    SparseMemory &m = spaces_[number];
    m.setSize(size);
    m.setFill(fill);
}

std::vector<uint32_t> MemoryBank::numbers() const {
    std::vector<uint32_t> v;
    for (auto &kv : spaces_) v.push_back(kv.first);
    return v;
}

void MemoryBank::clearContents() {
    for (auto &kv : spaces_) kv.second.clear();
}

namespace {
constexpr char kMagic[8] = {'K', 'X', 'S', 'I', 'M', 'M', 'E', 'M'};

void putU32(std::ostream &out, uint32_t v) {
    uint8_t b[4];
    common::putLe32(b, v);
    out.write(reinterpret_cast<const char *>(b), 4);
}
bool getU32(std::istream &in, uint32_t &v) {
    uint8_t b[4];
    if (!in.read(reinterpret_cast<char *>(b), 4)) return false;
    v = common::le32(b);
    return true;
}
}  // namespace

// The layout is the magic, version 1, then per page its space number, page number and raw bytes.
// The end mark stands where a space number would, so 0xFFFFFFFF cannot serve as a space number.
void MemoryBank::save(std::ostream &out) const {
    out.write(kMagic, sizeof kMagic);
    putU32(out, 1);
    for (auto &[number, mem] : spaces_) {
        const uint8_t fill = mem.fill_;
        for (auto &[page, bytes] : mem.pages_) {
            bool blank = std::all_of(bytes.begin(), bytes.end(), [fill](uint8_t b) { return b == fill; });
            // A page of fill bytes reads the same when absent. This holds after loading as long as
            // the space has the same fill.
            if (blank) continue;
            putU32(out, number);
            putU32(out, page);
            out.write(reinterpret_cast<const char *>(bytes.data()), SparseMemory::kPageSize);
        }
    }
    putU32(out, 0xFFFFFFFFu);  // end mark
}

bool MemoryBank::load(std::istream &in) {
    char magic[8];
    uint32_t version = 0;
    if (!in.read(magic, 8) || std::memcmp(magic, kMagic, 8) != 0 || !getU32(in, version) || version != 1)
        return false;
    // Read everything first so that a damaged file changes nothing.
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>>> pages;
    for (;;) {
        uint32_t number = 0, page = 0;
        if (!getU32(in, number)) return false;
        if (number == 0xFFFFFFFFu) break;
        // Page numbers must stay below 2^20 = 1048576; a larger one rejects the whole stream.
        if (!getU32(in, page) || page >= (1u << 20)) return false;
        std::vector<uint8_t> bytes(SparseMemory::kPageSize);
        if (!in.read(reinterpret_cast<char *>(bytes.data()), SparseMemory::kPageSize)) return false;
        pages.push_back({{number, page}, std::move(bytes)});
    }
    // Spaces that do not occur in the stream are emptied too, so old and loaded contents do not
    // mix.
    clearContents();
    // Missing spaces are created here, and if a page occurs twice the later copy wins.
    for (auto &p : pages) space(p.first.first).pages_[p.first.second] = std::move(p.second);
    dirty_ = false;
    return true;
}

}  // namespace sim
