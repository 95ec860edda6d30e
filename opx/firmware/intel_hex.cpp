#include "firmware/intel_hex.h"

#include <array>
#include <new>
#include <string_view>

namespace opx {

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The value of a hexadecimal digit, -1 for any other character (a table: an image of the whole
// flash has some 400,000 of them).
constexpr std::array<int8_t, 256> kNibbles = [] {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    for (int c = '0'; c <= '9'; ++c) t[size_t(c)] = int8_t(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[size_t(c)] = int8_t(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) t[size_t(c)] = int8_t(c - 'a' + 10);
    return t;
}();

inline int nibble(char c) {
    return kNibbles[static_cast<unsigned char>(c)];
}

// The byte of the hexadecimal pair at position i of s, or -1 when the pair is not hexadecimal
// (or not there).
inline int pairAt(std::string_view s, size_t i) {
    if (i + 1 >= s.size()) return -1;
    const int hi = nibble(s[i]), lo = nibble(s[i + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// True when the record is made of whole hexadecimal pairs that add up to 0 modulo 256.
bool checksumGood(std::string_view r) {
    if (r.size() % 2 != 0) return false;
    unsigned sum = 0;
    for (size_t i = 0; i < r.size(); i += 2) {
        const int b = pairAt(r, i);
        if (b < 0) return false;
        sum += unsigned(b);
    }
    return (sum & 0xFF) == 0;
}

// The fields every record starts with. Only valid on a record of at least 10 characters whose
// checksum was found good.
struct Fields {
    unsigned count, address, type;
};
Fields fieldsOf(std::string_view r) {
    return {unsigned(pairAt(r, 0)), unsigned(pairAt(r, 2)) << 8 | unsigned(pairAt(r, 4)),
            unsigned(pairAt(r, 6))};
}
// Data byte k of a record (from digit 9 on).
uint8_t dataByte(std::string_view r, size_t k) {
    return uint8_t(pairAt(r, 8 + 2 * k));
}

constexpr unsigned kTypeData = 0, kTypeEnd = 1, kTypeExtendedSegment = 2, kTypeStartSegment = 3,
                   kTypeExtendedLinear = 4, kTypeStartLinear = 5;

// The 16-bit value of an extended address record (its first two data bytes).
uint32_t extendedValue(std::string_view r) {
    return uint32_t(dataByte(r, 0)) << 8 | dataByte(r, 1);
}

// The record text as a fault names it: at most kRecordTextLimit characters.
std::string recordText(std::string_view r) {
    return std::string(r.substr(0, kRecordTextLimit));
}

// Lines end at CR LF, LF or CR alone; the text of the next line, or false at the end of the text.
class Lines {
public:
    explicit Lines(std::string_view all) : all_(all) {}
    bool next(std::string_view &line) {
        if (pos_ >= all_.size()) return false;
        size_t end = pos_;
        while (end < all_.size() && all_[end] != '\r' && all_[end] != '\n') ++end;
        line = all_.substr(pos_, end - pos_);
        pos_ = end;
        if (pos_ < all_.size() && all_[pos_] == '\r') ++pos_;
        if (pos_ < all_.size() && all_[pos_] == '\n' && (pos_ == end || all_[pos_ - 1] == '\r')) ++pos_;
        return true;
    }
    size_t position() const { return pos_; }
    void seek(size_t pos) { pos_ = pos; }

private:
    std::string_view all_;
    size_t pos_ = 0;
};

}  // namespace

ImageResult readFirmwareImage(const char *text, size_t length, InstructionSink &sink) {
    const std::string_view all = text ? std::string_view(text, length) : std::string_view();
    ImageResult res;
    auto fail = [&](const char *code, std::string_view r) {
        res.status = ImageRead::damaged;
        res.fault = code;
        res.record = recordText(r);
        return res;
    };
    // The base of the next data record: a linear base keeps running across records (its low 16
    // bits become the record's address), a segment base is added to the record's address.
    uint32_t base = 0, segment = 0;
    bool segmented = false;
    bool anyData = false;
    std::string_view last;
    Lines lines(all);
    std::string_view line;
    while (lines.next(line)) {
        line = trim(line);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view r = line.substr(colon + 1);
        last = r;
        if (r.size() < 10) return fail("LTS", r);
        if (!checksumGood(r)) return fail("CRC", r);
        const Fields f = fieldsOf(r);
        if (r.size() < 10 + 2 * size_t(f.count)) return fail("LTS", r);
        if (r.size() > 10 + 2 * size_t(f.count)) return fail("LTL", r);
        switch (f.type) {
            case kTypeData:
                if (f.count < 4 || f.count % 4 != 0) return fail("IDL", r);
                base = segmented ? segment + f.address : (base & 0xFFFF0000u) | f.address;
                // An instruction is 4 bytes of the image; a record between two of them would
                // be merged into its neighbour.
                if (base % 4 != 0) return fail("UAD", r);
                anyData = true;
                for (unsigned k = 0; k < f.count; k += 4) {
                    const uint32_t v = uint32_t(dataByte(r, k)) | uint32_t(dataByte(r, k + 1)) << 8 |
                                       uint32_t(dataByte(r, k + 2)) << 16 |
                                       uint32_t(dataByte(r, k + 3)) << 24;
                    if (!sink.put(base, v)) {
                        res.status = ImageRead::stopped;
                        return res;
                    }
                    base += 4;
                }
                break;
            case kTypeEnd:
                // An image of no instructions would leave the device without an application.
                if (!anyData) return fail("NDR", r);
                return res;
            case kTypeExtendedSegment:
                if (f.count < 2) return fail("IAL", r);
                segmented = true;
                segment = extendedValue(r) * 16;
                break;
            case kTypeExtendedLinear:
                if (f.count < 2) return fail("IAL", r);
                segmented = false;
                base = extendedValue(r) << 16;
                break;
            case kTypeStartSegment:
            case kTypeStartLinear:
                break;  // where the application starts is the image's own business
            default:
                return fail("IRE", r);
        }
    }
    return fail("AFE", last);
}

namespace {

// Walks the records of a flash dump: each starts after a ':' and ends at the next line end (CR,
// LF or both) or at the end of the text, trimmed.
class DumpRecords {
public:
    explicit DumpRecords(std::string_view all) : all_(all), lines_(all) {}
    // The next record, or false when there is no further ':'.
    bool next(std::string_view &r) {
        const size_t colon = all_.find(':', lines_.position());
        if (colon == std::string_view::npos) {
            lines_.seek(all_.size());
            return false;
        }
        lines_.seek(colon + 1);
        std::string_view rest;
        lines_.next(rest);
        r = trim(rest);
        return true;
    }

private:
    std::string_view all_;
    Lines lines_;
};

// The address a dump's extended address record sets: linear (type 4) or segment (type 2).
uint64_t extendedBase(const Fields &f, std::string_view r) {
    return f.type == kTypeExtendedLinear ? uint64_t(extendedValue(r)) << 16 : uint64_t(extendedValue(r)) * 16;
}

}  // namespace

DumpResult readFlashDump(const char *text, size_t length, uint64_t maxSize) {
    const std::string_view all = text ? std::string_view(text, length) : std::string_view();
    DumpResult res;
    // Pass 1: check the records and size the image.
    {
        DumpRecords records(all);
        std::string_view r;
        uint64_t extended = 0;
        bool ended = false;
        while (!ended) {
            if (!records.next(r)) {
                res.status = DumpRead::damaged;  // no end record
                return res;
            }
            if (r.empty()) continue;
            // A record of another length than its count announces (longer ones would lose the
            // bytes behind the count) is damage.
            const int count = pairAt(r, 0);
            if (r.size() < 10 || (count >= 0 && r.size() != 10 + 2 * size_t(count))) {
                res.status = DumpRead::damaged;
                return res;
            }
            if (!checksumGood(r)) {
                res.status = DumpRead::badChecksum;
                res.record = recordText(r);
                return res;
            }
            const Fields f = fieldsOf(r);
            switch (f.type) {
                case kTypeData: {
                    const uint64_t endAddress = extended + f.address + f.count;
                    if (f.count > 0 && endAddress > res.size) res.size = endAddress;
                    break;
                }
                case kTypeEnd:
                    ended = true;
                    break;
                case kTypeExtendedLinear:
                case kTypeExtendedSegment:
                    if (f.count < 2) {
                        res.status = DumpRead::damaged;  // the address bits are missing
                        return res;
                    }
                    extended = extendedBase(f, r);
                    break;
                default:
                    break;
            }
        }
    }
    if (res.size == 0) {
        res.status = DumpRead::empty;
        return res;
    }
    // The size is checked before the image is allocated, so that a dump that names a far
    // address cannot make the library claim gigabytes of memory.
    if (res.size > maxSize) {
        res.status = DumpRead::tooLarge;
        return res;
    }
    try {
        res.image.assign(size_t(res.size), 0);
    } catch (const std::bad_alloc &) {
        res.status = DumpRead::noMemory;
        return res;
    }
    // Pass 2: copy the data records (checked in pass 1) into the image.
    DumpRecords records(all);
    std::string_view r;
    uint64_t extended = 0;
    while (records.next(r)) {
        if (r.empty()) continue;
        const Fields f = fieldsOf(r);
        if (f.type == kTypeEnd) break;
        if (f.type == kTypeExtendedLinear || f.type == kTypeExtendedSegment) {
            extended = extendedBase(f, r);
        } else if (f.type == kTypeData) {
            const uint64_t at = extended + f.address;
            for (unsigned k = 0; k < f.count; ++k) res.image[size_t(at + k)] = dataByte(r, k);
        }
    }
    res.status = DumpRead::ok;
    return res;
}

}  // namespace opx
