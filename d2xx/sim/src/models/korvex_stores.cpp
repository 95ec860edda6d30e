// KORVEX ETP devices: the store memory (light-sequence database, NF-wave table, timer areas,
// global and local data) and the states in which it takes writes. See sim/korvex_stores.h.
#include "sim/korvex_stores.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/checksum.h"

namespace sim {

namespace {

// Adds the data and flash classes to the ETP devices and controls when the flash stores accept
// writes. Command 1/3 in task 0 sets maintenance_, which acceptWrite demands for the NF-wave table
// and the sequence database; a task other than 0 or a new plug-in clears it. The overrides call
// KorvexEtp first and then look at the resulting task. The free functions turn a text list into
// entries and the entries into a database image, which setOption places in flash.
constexpr uint8_t kDataClass = 2;
constexpr uint8_t kFlashClass = 4;
// The header's last byte, at 84, is its checksum. A directory entry uses 26 of its 30 bytes: ID,
// name, offset and length; the rest stays zero.
constexpr int kHeaderSize = 85, kEntrySize = 30, kRecordHead = 92;

bool overlaps(uint32_t address, uint32_t length, uint64_t from, uint64_t size) {
    return uint64_t(address) < from + size && uint64_t(address) + length > from;
}

bool readFile(const std::string &path, std::string &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A name as the device's directories keep it.
std::string deviceName(const std::string &name) {
    // 15 characters leave room for the closing zero in a 16-byte field.
    std::string out = name.substr(0, 15);
    for (char &ch : out) {
        // The cast matters where char is signed: 0xE4 would be negative and match no case. The
        // codes are Latin-1 umlauts and the degree sign, with upper and lower case mapped to one
        // character.
        switch (uint8_t(ch)) {
            case 0xE4:
            case 0xC4:
                ch = '[';
                break;
            case 0xF6:
            case 0xD6:
                ch = '\\';
                break;
            case 0xFC:
            case 0xDC:
                ch = ']';
                break;
            case 0xB0:
                ch = '^';
                break;
            default:
                break;
        }
    }
    return out;
}

// Byte 15 stays zero, so the field is always terminated.
void putName(uint8_t *field, const std::string &s) {
    std::memset(field, 0, 16);
    std::memcpy(field, s.data(), std::min<size_t>(s.size(), 15));
}

// A decimal field of at most `digits` digits; -1 otherwise.
int64_t decimalField(const std::string &s, size_t digits) {
    // The digit count is a maximum, so "5" passes for a two-digit field. Signs and blanks give -1,
    // and the short fields used here cannot overflow.
    if (s.empty() || s.size() > digits) return -1;
    int64_t v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return -1;
        v = v * 10 + (ch - '0');
    }
    return v;
}

// Keeps empty parts, so callers can rely on the count: "a;;b" gives three parts, and an empty
// string gives one empty part.
std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> parts(1);
    for (char ch : s) {
        if (ch == sep)
            parts.emplace_back();
        else
            parts.back() += ch;
    }
    return parts;
}

}  // namespace

KorvexStores::KorvexStores(std::string model, uint16_t type) : KorvexEtp(std::move(model), type) {
    defineClass(kDataClass, dataAreaSize());
    // The class ends with the last byte of the sequence database.
    defineClass(kFlashClass, uint64_t(kSeqDbBase) + kSeqDbSize);
    memory().setDirty(false);
}

// Overwrites from the start of the database; bytes behind a shorter image keep their content. The
// caller keeps the image within kSeqDbSize.
void KorvexStores::setLightSeqImage(const std::vector<uint8_t> &image) {
    memory().space(kFlashClass).write(kSeqDbBase, image.data(), image.size());
    markDirty();
}

bool KorvexStores::setOption(const std::string &key, const std::string &value) {
    if (key == "lightseq-image" || key == "lightseq-list") {
        std::string bytes;
        if (!readFile(value, bytes)) return false;
        std::vector<uint8_t> image;
        if (key == "lightseq-image") {
            if (bytes.size() > kSeqDbSize) return false;
            image.assign(bytes.begin(), bytes.end());
        } else {
            std::vector<SeqImageEntry> entries;
            if (!parseLightSeqList(bytes, entries)) return false;
            // The directory capacity is part of the layout: 100 entries for type 4, 1000 for the
            // others.
            image = composeLightSeqImage(deviceType() == 4 ? 100 : 1000, entries);
        }
        setLightSeqImage(image);
        return true;
    }
    if (key == "bad-writes") {
        char *end = nullptr;
        const unsigned long n = std::strtoul(value.c_str(), &end, 10);
        // The number has to use up the whole value, so "3x" is refused.
        if (value.empty() || *end) return false;
        badWrites_ = uint32_t(n);
        return true;
    }
    return KorvexEtp::setOption(key, value);
}

void KorvexStores::plugged() {
    KorvexEtp::plugged();
    maintenance_ = false;
}

char KorvexStores::acceptWrite(uint8_t cls, uint32_t address, uint32_t length) {
    const char st = KorvexEtp::acceptWrite(cls, address, length);
    if (st != 'K') return st;
    // The usual access rules have passed by now; this adds the maintenance state for two areas.
    // Touching either with one byte is enough, and other flash addresses are not affected.
    if (cls == kFlashClass && !maintenance_ &&
        (overlaps(address, length, kNfWaveAddress, kNfWaveSize) ||
         overlaps(address, length, kSeqDbBase, kSeqDbSize)))
        return 'S';
    return 'K';
}

char KorvexStores::writeEndpoint(uint8_t cls, uint32_t address, std::span<const uint8_t> data) {
    if (cls != kFlashClass || badWrites_ == 0 || data.empty())
        return KorvexEtp::writeEndpoint(cls, address, data);
    --badWrites_;
    std::vector<uint8_t> worn(data.begin(), data.end());
    worn[worn.size() / 2] ^= 0x10;
    return KorvexEtp::writeEndpoint(cls, address, worn);
}

char KorvexStores::finishWrite(uint8_t cls, uint32_t address, uint32_t length) {
    const char st = KorvexEtp::finishWrite(cls, address, length);
    // Checked after the base class, which may just have started a task.
    if (task() != 0) maintenance_ = false;
    return st;
}

char KorvexStores::deviceCommand(uint8_t group, uint8_t command) {
    const char st = KorvexEtp::deviceCommand(group, command);
    // In another task the command is still answered 'K' but opens nothing. A reset (2/2) puts the
    // device in task 1, so the next line closes the state again.
    if (st == 'K' && group == 1 && command == 3 && task() == 0) maintenance_ = true;
    if (task() != 0) maintenance_ = false;
    return st;
}

std::shared_ptr<KorvexEtp> newKorvexEtp(std::string model, uint16_t type) {
    return std::make_shared<KorvexStores>(std::move(model), type);
}

std::vector<uint8_t> composeLightSeqImage(int n, const std::vector<SeqImageEntry> &entries) {
    // Group directory at 1024, sequence directory next, then the records. For n = 100 the
    // directory needs 3000 bytes and g is 2560, so seqDir is 4608, dataStart 8192 and the first
    // record lies at 8704. The extra 1024 makes up for rounding g down.
    const int32_t dirBytes = n * kEntrySize, g = dirBytes / 512 * 512;
    const int32_t seqDir = 1024 + g + 1024, dataStart = seqDir + g + 1024;
    // Entries beyond the directory's capacity are left out.
    const size_t count = std::min(entries.size(), size_t(n));
    std::vector<int64_t> offsets;
    int64_t at = dataStart / 512 * 512 + 512;
    for (size_t i = 0; i < count; ++i) {
        const int32_t len = int32_t(entries[i].elements.size());
        offsets.push_back(at);
        // Moves to the next 512-byte step: 100 elements need 92 + 50 = 142 bytes and take 512. An
        // odd last element still fits, as the step always lies beyond the rounded-down size.
        at += (kRecordHead + len / 2) / 512 * 512 + 512;
    }
    int64_t end = seqDir + dirBytes;
    if (count) {
        const int32_t last = int32_t(entries[count - 1].elements.size());
        // The image stops after the last record's data, without padding. Five elements take three
        // bytes.
        end = offsets.back() + kRecordHead + (last + 1) / 2;
    }
    std::vector<uint8_t> image(size_t(end), 0);
    uint8_t *header = image.data();
    for (int i = 0; i < 16; ++i) header[i] = uint8_t(i);
    common::putLe32(header + 16, 1024);
    common::putLe32(header + 20, uint32_t(seqDir));

    std::vector<int32_t> groupKeys;
    for (size_t i = 0; i < count; ++i) {
        const SeqImageEntry &e = entries[i];
        const int32_t len = int32_t(e.elements.size());
        uint8_t *d = image.data() + seqDir + i * kEntrySize;
        common::putLe32(d, uint32_t(e.id));
        putName(d + 4, deviceName(e.name));
        common::putLe32(d + 20, uint32_t(offsets[i]));
        common::putLe16(d + 24, uint16_t(len));
        uint8_t *r = image.data() + offsets[i];
        // The record keeps the name as given; the directory has the converted form.
        putName(r, e.name);
        common::putLe16(r + 16, uint16_t(len));
        common::putLe16(r + 18, kRecordHead);
        common::putLe32(r + 20, uint32_t(e.id));
        common::putLe32(r + 24, uint32_t(e.date));
        std::memcpy(r + 28, e.app.data(), e.app.size());
        // Two elements share a byte, the first in the low half: 1, 2, 3 become 0x21 0x03. The OR
        // relies on the image being zeroed.
        for (int32_t k = 0; k < len; ++k)
            r[kRecordHead + k / 2] |= uint8_t((e.elements[size_t(k)] & 0x0F) << (4 * (k % 2)));
        // Drops the last five digits of the ID: 10200034 gives key 102, and its group entry gets
        // the ID 10200000.
        const int32_t key = e.id / 100000;
        // The first entry with a group name creates the group; later names for the same key are
        // ignored.
        if (!e.group.empty() && std::find(groupKeys.begin(), groupKeys.end(), key) == groupKeys.end()) {
            uint8_t *ge = image.data() + 1024 + groupKeys.size() * kEntrySize;
            groupKeys.push_back(key);
            common::putLe32(ge, uint32_t(key * 100000));
            putName(ge + 4, deviceName(e.group));
            // Counts directly following entries with this key, so members of a group have to be
            // adjacent in the list.
            size_t run = 0;
            while (i + run < count && entries[i + run].id / 100000 == key) ++run;
            common::putLe32(ge + 20, uint32_t(seqDir + i * kEntrySize));
            common::putLe16(ge + 24, uint16_t(run));
        }
    }
    // Points the header at the first group of each leading ID digit, with the number of groups in
    // a row. A digit without groups keeps zeros.
    for (int cat = 0; cat <= 9; ++cat) {
        for (int i = 0; i < n; ++i) {
            const int32_t id = int32_t(common::le32(image.data() + 1024 + i * kEntrySize));
            if (id / 10000000 != cat) continue;
            int run = 0;
            while (i + run < n) {
                const int32_t x = int32_t(common::le32(image.data() + 1024 + (i + run) * kEntrySize));
                // Unused slots hold ID 0 and so match digit 0. This test keeps their run at 0, so
                // digit 0 points to the first free slot with a count of 0.
                if (x < 10000000 || x / 10000000 != cat) break;
                ++run;
            }
            common::putLe32(header + 24 + 4 * cat, uint32_t(1024 + i * kEntrySize));
            common::putLe16(header + 64 + 2 * cat, uint16_t(run));
            break;
        }
    }
    // Computed last, since it covers the header fields filled in above.
    header[kHeaderSize - 1] = common::negSum8(header, kHeaderSize - 1);
    return image;
}

bool parseLightSeqList(const std::string &text, std::vector<SeqImageEntry> &entries, std::string *error) {
    entries.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Clears the entries, so a failed parse never leaves part of a list behind.
    auto fail = [&](const char *why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        entries.clear();
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        // Accepts lines that end in CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = split(line, ';');
        if (f.size() != 4) return fail("four fields separated by \";\" expected");
        const std::vector<std::string> id = split(f[0], '.');
        if (id.size() != 4) return fail("ID a.bb.cccc.d expected");
        const int64_t a = decimalField(id[0], 1), b = decimalField(id[1], 2), c = decimalField(id[2], 4),
                      d = decimalField(id[3], 1);
        // The first digit starts at 1, which keeps IDs at 10000000 or more and apart from empty
        // directory slots.
        if (a < 1 || b < 0 || c < 0 || d < 0) return fail("ID a.bb.cccc.d expected");
        if (f[3].size() > 2000) return fail("more than 2000 elements");
        SeqImageEntry e;
        // 1.02.0003.4 becomes 10200034. The largest ID, 99999999, fits in an int32_t.
        e.id = int32_t(a * 10000000 + b * 100000 + c * 10 + d);
        e.group = f[1];
        e.name = f[2];
        for (char ch : f[3]) {
            const int v = ch >= '0' && ch <= '9'   ? ch - '0'
                          : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                          : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                                   : -1;
            if (v < 0) return fail("elements are hex digits 0-F");
            e.elements.push_back(uint8_t(v));
        }
        entries.push_back(std::move(e));
    }
    return true;
}

}  // namespace sim
