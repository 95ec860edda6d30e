#include "sample_site/sample_site.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "common/cp1252.h"
#include "common/date.h"
#include "common/firmware_signature.h"
#include "common/sha256.h"

namespace tools {

namespace {

// splitmix64: small, fast and the same on every platform.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    // The state moves by an odd constant on each draw, so it passes through all 64-bit values
    // before it repeats, and a seed of 0 works like any other.
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Takes exactly one draw. hi must not be below lo: the divisor is the number of possible
    // values, 3 for range(1, 3), and it must not become 0.
    int range(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }  // inclusive

private:
    uint64_t s_;
};

struct GroupSpec {
    int medium;
    int number;
    const char *name;
    std::vector<const char *> names;  // base names of the sequences
};

// Medium and number together identify a group, and the order here is the order of the groups in
// the index. Medium 1 has no number 6, so 1.06 is the first number free for an additional group.
// The texts are UTF-8 and go through cp() on output.
const std::vector<GroupSpec> &groupSpecs() {
    static const std::vector<GroupSpec> kSpecs = {
        {1, 1, "Mineralien", {"Magnesium", "Calcium", "Zink", "Selen", "Kalium", "Eisen", "Silizium"}},
        {1, 2, "Edelsteine", {"Bergkristall", "Amethyst", "Rosenquarz", "Türkis", "Malachit", "Citrin"}},
        {1, 3, "Metalle", {"Gold", "Silber", "Kupfer", "Zinn", "Platin"}},
        {1, 4, "Bachblüten", {"Rescue", "Mimulus", "Olive", "Walnut", "Gentian", "Larch"}},
        {1, 5, "Vitamine", {"Vitamin A", "Vitamin B12", "Vitamin C", "Vitamin D3", "Vitamin E", "Folsäure"}},
        {1,
         7,
         "Behandlungskomplexe",
         {"Komplex Entgiftung", "Komplex Immunsystem", "Komplex Entspannung", "Komplex Vitalität",
          "Komplex Stoffwechsel", "Komplex Schlaf"}},
        {2, 1, "Organe", {"Herz", "Leber", "Niere", "Lunge", "Milz", "Magen", "Darm"}},
        {2,
         2,
         "Chakren",
         {"Wurzelchakra", "Sakralchakra", "Solarplexus", "Herzchakra", "Kehlchakra", "Stirnchakra"}},
        {2, 3, "Meridiane", {"Lungenmeridian", "Dickdarmmeridian", "Magenmeridian", "Herzmeridian"}},
        {2, 4, "Emotionen", {"Freude", "Gelassenheit", "Mut", "Vertrauen", "Zuversicht"}},
        {3, 1, "Hund", {"Hund Gelenke", "Hund Fell", "Hund Unruhe", "Hund Verdauung"}},
        {3, 2, "Katze", {"Katze Niere", "Katze Fell", "Katze Stress"}},
        {3, 3, "Pferd", {"Pferd Huf", "Pferd Atemwege", "Pferd Muskulatur"}},
        {4, 1, "Bäume", {"Eiche", "Birke", "Linde", "Weide", "Buche"}},
        {4, 2, "Heilkräuter", {"Kamille", "Salbei", "Thymian", "Melisse", "Johanniskraut", "Ringelblume"}},
        {4, 3, "Blüten", {"Rose", "Lavendel", "Lotus", "Jasmin"}},
    };
    return kSpecs;
}

const char *const kMedia[] = {"1 Substanz", "2 Mensch", "3 Tier", "4 Pflanze"};

const std::vector<const char *> &indicationWords() {
    static const std::vector<const char *> kWords = {
        "Kopfschmerzen", "Müdigkeit",    "Stress",          "Schlafstörungen", "Verdauung",
        "Immunsystem",   "Allergie",     "Rückenschmerzen", "Konzentration",   "Angst",
        "Entgiftung",    "Hautprobleme", "Gelenke",         "Kreislauf",       "Erschöpfung",
        "Nervosität",    "Stoffwechsel", "Atemwege"};
    return kWords;
}

std::string cp(const std::string &utf8) {
    return common::utf8ToCp1252(utf8);
}

const char kCrLf[] = "\r\n";

// The loop tests i + 2 < size() rather than i < size() - 2, which would wrap for inputs shorter
// than two bytes. One byte left over gives two characters and "==", two give three and "=": "A"
// (0x41) splits into 16 and 16 and becomes "QQ==". Empty input gives an empty string.
std::string base64(const std::string &bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Goes through uint8_t because char may be signed: a Windows-1252 umlaut is above 0x7F and
    // would otherwise set all the upper bits of the 24-bit group.
    auto b = [&](size_t k) { return uint32_t(uint8_t(bytes[k])); };
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    size_t left = bytes.size() - i;
    if (left > 0) {
        uint32_t v = b(i) << 16;
        if (left == 2) v |= b(i + 1) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Shifts the unsigned form of the value, low byte first, so 1 becomes 01 00 00 00 whatever the
// byte order of the host.
void put32(std::string &s, int32_t v) {
    for (int i = 0; i < 4; ++i) s += char(uint8_t(uint32_t(v) >> (8 * i)));
}

// Pads to at least two digits and cuts nothing off: 7 gives "07", 12 stays "12".
std::string two(int v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
}

// The value must lie in 0 to 9999. The padding length is unsigned, so a fifth digit would wrap it
// round to a huge count.
std::string four(int v) {
    std::string s = std::to_string(v);
    return std::string(4 - s.size(), '0') + s;
}

}  // namespace

// Weighs the seven digits of medium, two-digit group and four-digit number 3,1,3,1,3,1,3 and
// returns what is missing to the next multiple of ten. The quotients are not cut to single digits,
// but their higher digits add only multiples of ten. For 1, 7, 1 the digits are 1070001, the
// weighted sum is 3 + 21 + 3 = 27, and the check digit is 3. A group above 99 or a number above
// 9999 would carry into the digits before it.
int checkDigit(int medium, int group, int number) {
    int64_t a = int64_t(medium) * 1000000 + int64_t(group) * 10000 + number;
    int64_t s = 3 * (a / 1000000) + (a / 100000 - 10) + 3 * (a / 10000 - 100) + (a / 1000 - 1000) +
                3 * (a / 100 - 10000) + (a / 10 - 100000) + 3 * (a - 1000000);
    // The second remainder keeps m in 0 to 9 even if s is negative, which the subtracted constants
    // allow for a medium below 1.
    int m = int(((s % 10) + 10) % 10);
    return m == 0 ? 0 : 10 - m;
}

// The dots drop out of the ID, so 1.07.0001.3 becomes 10700013. SeqLen is taken from the elements
// held, so a catalogue made with groupFiles off would give SeqLen=0 here.
std::string SampleSequence::groupLine() const {
    std::string s;
    for (char c : id)
        if (c != '.') s += c;
    s += ";" + carried + ";SeqLen=" + std::to_string(elements.size()) + ";";
    for (int e : elements) s += std::to_string(e) + ";";
    return s;
}

namespace {

constexpr int kGroupCapacity = 9999;  // four-digit sequence numbers
constexpr int kGroupsPerMedium = 98;  // 01..98; 99 is the individual group

// N distinct indication words made of two-letter syllables (so that different numbers never
// give the same word), capitalised.
std::vector<std::string> generatedWords(int n) {
    static const char *const kSyllables[] = {"ba", "de", "fi", "go", "ku", "la", "me", "ni",
                                             "po", "ru", "sa", "te", "vi", "wo", "ze", "ha",
                                             "ri", "mo", "nu", "ka", "le", "to"};
    constexpr int kCount = int(std::size(kSyllables));
    std::vector<std::string> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        std::string w;
        int v = i;
        do {
            w += kSyllables[v % kCount];
            v /= kCount;
        } while (v > 0);
        w += "ose";
        w[0] = char(w[0] - 'a' + 'A');
        out.push_back(std::move(w));
    }
    return out;
}

}  // namespace

// 3,919,608 with the present constants, which fits an int. The error text in makeCatalogue spells
// out 98, 9999 and 4, so it has to change along with them.
int maxSampleSequences() {
    return 4 * kGroupsPerMedium * kGroupCapacity;
}

bool makeCatalogue(const SampleSiteOptions &o, SampleCatalogue &cat, std::string *error) {
    if (o.sequences < 0 || o.sequences > maxSampleSequences()) {
        if (error)
            *error = "cannot make " + std::to_string(o.sequences) + " sequences: a catalogue holds 0 to " +
                     std::to_string(maxSampleSequences()) + " (98 groups of 9999 in each of the 4 media)";
        return false;
    }
    if (o.indications < 0) {
        if (error) *error = "the number of indications cannot be negative";
        return false;
    }
    Rng rng(o.seed);
    cat = SampleCatalogue{};
    cat.header = "KSQ #" + o.catalogueVersion + "#" + std::to_string(o.catalogueDate);
    for (const char *m : kMedia) cat.media.push_back(m);
    const auto &specs = groupSpecs();
    // The named groups, then as many further groups as the count needs, medium by medium in turn.
    struct Slot {
        int medium, number;
        const GroupSpec *spec;  // base names of its sequences
    };
    std::vector<Slot> slots;
    for (const auto &g : specs) slots.push_back({g.medium, g.number, &g});
    const int total = std::max(o.sequences, int(specs.size()));
    const int needed = (total + kGroupCapacity - 1) / kGroupCapacity;
    int next[5] = {0, 1, 1, 1, 1};
    auto taken = [&](int medium, int number) {
        for (const Slot &s : slots)
            if (s.medium == medium && s.number == number) return true;
        return false;
    };
    for (int k = 0; int(slots.size()) < needed; ++k) {
        const int medium = 1 + k % 4;
        while (next[medium] <= kGroupsPerMedium && taken(medium, next[medium])) ++next[medium];
        if (next[medium] > kGroupsPerMedium) continue;
        slots.push_back({medium, next[medium]++, &specs[slots.size() % specs.size()]});
    }
    for (const Slot &sl : slots) {
        SampleGroup group;
        group.code = std::to_string(sl.medium) + two(sl.number);
        group.line = std::to_string(sl.medium) + "." + two(sl.number) + "." +
                     (sl.number == sl.spec->number && sl.medium == sl.spec->medium
                          ? std::string(sl.spec->name)
                          : std::string(sl.spec->name) + " " + two(sl.number));
        group.plain = sl.medium == 3;
        cat.groups.push_back(std::move(group));
    }
    const std::vector<std::string> generated = generatedWords(o.indications);
    const auto &everyday = indicationWords();
    const size_t nWords = o.indications > 0 ? generated.size() : everyday.size();
    auto word = [&](size_t i) -> std::string { return o.indications > 0 ? generated[i] : everyday[i]; };
    size_t drawn = 0;  // indications drawn so far: the first nWords draws use every word once
    for (int k = 0; k < total; ++k) {
        // The first round gives every group one sequence; then the groups are drawn at random, and
        // a full group passes the sequence on to the next one that has room.
        size_t gi = k < int(cat.groups.size()) ? size_t(k) : size_t(rng.next() % cat.groups.size());
        while (cat.groups[gi].sequences.size() >= size_t(kGroupCapacity)) gi = (gi + 1) % cat.groups.size();
        SampleGroup &group = cat.groups[gi];
        const Slot &sl = slots[gi];
        int number = int(group.sequences.size()) + 1;
        SampleSequence seq;
        seq.id = std::to_string(sl.medium) + "." + two(sl.number) + "." + four(number) + "." +
                 std::to_string(checkDigit(sl.medium, sl.number, number));
        seq.name =
            std::string(sl.spec->names[rng.next() % sl.spec->names.size()]) + " " + std::to_string(number);
        int nInd = rng.range(1, 3);
        for (int i = 0; i < nInd; ++i) {
            if (i) seq.indications += ",";
            // Now and then an uncertain indication, which the indication list leaves out.
            if (rng.range(0, 29) == 0)
                seq.indications += "Unklar?";
            else if (o.indications > 0 && drawn < nWords)
                seq.indications += word(drawn++);
            else
                seq.indications += word(rng.next() % nWords);
        }
        seq.carried = std::to_string(rng.range(0, 3));
        // The elements are drawn in every case, so that the index is the same with or without
        // group files; only the group files need them kept.
        int len = rng.range(12, 150);
        if (o.groupFiles) seq.elements.reserve(size_t(len));
        for (int i = 0; i < len; ++i) {
            const int e = rng.range(1, 12);
            if (o.groupFiles) seq.elements.push_back(e);
        }
        group.sequences.push_back(std::move(seq));
    }
    return true;
}

// The result of the inner call needs no check: it refuses only the two counts that are clamped
// here. A negative number of sequences becomes 0 and so gives the minimum of one per named group.
SampleCatalogue makeCatalogue(const SampleSiteOptions &options) {
    SampleSiteOptions o = options;
    o.sequences = std::clamp(o.sequences, 0, maxSampleSequences());
    o.indications = std::max(o.indications, 0);
    SampleCatalogue cat;
    makeCatalogue(o, cat);
    return cat;
}

// The counts are binary and stand directly before the lines they count: one byte for the media,
// four for the groups and four for the sequences of all groups together. No marker separates the
// sequences of one group from the next; the ID at the start of each line tells the group.
std::string catalogueIndexBytes(const SampleCatalogue &c) {
    std::string s = cp(c.header) + kCrLf;
    s += char(int8_t(c.media.size()));
    for (const auto &m : c.media) s += cp(m) + kCrLf;
    put32(s, int32_t(c.groups.size()));
    size_t nSeq = 0;
    for (const auto &g : c.groups) {
        s += cp(g.line) + kCrLf;
        nSeq += g.sequences.size();
    }
    put32(s, int32_t(nSeq));
    for (const auto &g : c.groups)
        for (const auto &q : g.sequences) s += cp(q.id + "." + q.name + "." + q.indications) + kCrLf;
    return s;
}

// A plain group states V2.1 whatever version is passed in. The header line is readable in both
// formats. For the others each line is converted to Windows-1252 first and then encoded by itself,
// so the CR LF stays outside the Base64 text.
std::string groupFileBytes(const SampleGroup &g, const std::string &version, int32_t date) {
    std::string s = "KSQ #" + std::string(g.plain ? "V2.1" : version) + "#" + std::to_string(date) + kCrLf;
    for (const auto &q : g.sequences) s += (g.plain ? cp(q.groupLine()) : base64(cp(q.groupLine()))) + kCrLf;
    return s;
}

// The number of firmware lines is stored in one byte, ahead of the lines. Lines without an image
// name are listed as well.
std::string updateInfoBytes(const SampleSiteOptions &o) {
    std::string s = "KORVEX #" + o.serverProgramVersion + kCrLf;
    s += "KSQ #" + o.catalogueVersion + "#" + std::to_string(o.catalogueDate) + kCrLf;
    put32(s, o.catalogueDate);
    s += char(uint8_t(o.firmware.size()));
    for (const auto &f : o.firmware) s += cp(f) + kCrLf;
    s += char(2);
    put32(s, 0);
    put32(s, 1);
    return s;
}

// From the eleventh on a round number keeps the names distinct, as they must be for files in one
// folder: index 9 is "Balance", 10 is "Entspannung 2", 20 is "Entspannung 3".
std::vector<std::string> nfwProgramNames(const SampleSiteOptions &o) {
    // Plain ASCII: the names become file names and URL paths.
    static const char *const kNames[] = {"Entspannung", "Schlaf",      "Kopfschmerz",  "Gelenke", "Kreislauf",
                                         "Verdauung",   "Immunsystem", "Regeneration", "Energie", "Balance"};
    std::vector<std::string> out;
    for (int i = 0; i < o.nfwPrograms; ++i) {
        std::string n = kNames[i % 10];
        if (i >= 10) n += " " + std::to_string(i / 10 + 1);
        out.push_back(n);
    }
    return out;
}

std::string nfwIndexBytes(const std::vector<std::string> &names) {
    std::string s = std::string("NFW #V2.25") + kCrLf;
    for (const auto &n : names) s += cp(n) + kCrLf;
    return s;
}

// index counts from 0 and must be below o.nfwPrograms, because it also selects the name; the
// number in the file is one higher. It enters the seed too, so a program keeps its random values
// when more programs are added.
std::string nfwProgramBytes(const SampleSiteOptions &o, int index) {
    Rng rng(o.seed * 7919 + uint64_t(index) + 1);
    common::DateFields f = common::fromDateValue(o.catalogueDate);
    // Day, month, year and time without separators: 02.11.2026 10:00:00 becomes 02112026100000.
    std::string stamp =
        two(f.day) + two(f.month) + std::to_string(f.year) + two(f.hour) + two(f.minute) + two(f.second);
    std::string s = std::string("NFW #V2.25") + kCrLf;
    s += "NFW50" + four(index + 1) + stamp + kCrLf;
    s += kCrLf;
    int wave = rng.range(1, 4);
    s += char(wave);
    s += char(rng.range(10, 99));
    put32(s, wave == 4 ? rng.range(10, 50) : rng.range(1, 60));
    // Wave 4 takes no draw here, so its two following bytes use draws that come one place earlier
    // than for the other waves.
    s += char(wave == 4 ? 0 : rng.range(1, 9));
    s += char(rng.range(10, 99));
    s += char(rng.range(5, 60));
    s += cp("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 NF-Programm " +
            nfwProgramNames(o)[size_t(index)] + "\\par}");
    return s;
}

// The 64 colours run through the 8 names and number each round, so colour 11 is "Grün 2". Only the
// name lines need cp(), as the others are plain ASCII.
std::string paletteFileBytes(const SampleSiteOptions &o) {
    Rng rng(o.seed * 104729 + 3);
    static const char *const kColourNames[] = {"Rot",    "Orange", "Gelb",    "Grün",
                                               "Türkis", "Blau",   "Violett", "Weiß"};
    std::string s;
    const char *paletteNames[] = {"Standard", "Regenbogen"};
    for (int p = 0; p < 2; ++p) {
        s += "[Palette" + std::to_string(p + 1) + "]" + kCrLf;
        s += std::string("Name = ") + paletteNames[p] + kCrLf;
        for (int c = 0; c < 64; ++c) {
            std::string key = "Color_" + std::to_string(c) + "_";
            s += cp(key + "Name = " + kColourNames[c % 8] + " " + std::to_string(c / 8 + 1)) + kCrLf;
            s += key + "Red = " + std::to_string(rng.range(0, 63)) + kCrLf;
            s += key + "Green = " + std::to_string(rng.range(0, 63)) + kCrLf;
            s += key + "Blue = " + std::to_string(rng.range(0, 63)) + kCrLf;
        }
    }
    return s;
}

std::string installerBytes(const SampleSiteOptions &o) {
    return "#!/bin/sh\n# Sample installer served by the loopback vendor server.\necho \"KORVEX Setup " +
           o.serverProgramVersion + " (Beispiel)\"\n";
}

std::string firmwareProgramBytes(const SampleSiteOptions &) {
    return "#!/bin/sh\n# Sample firmware update program served by the loopback vendor server.\n"
           "echo \"KORVEX K10 Firmware-Update (Beispiel)\"\n";
}

namespace {

// The instruction bytes of a record: 32-bit words, little-endian.
std::string hexLine(uint8_t type, uint16_t address, const std::string &data) {
    std::string bytes;
    bytes += char(uint8_t(data.size()));
    bytes += char(uint8_t(address >> 8));
    bytes += char(uint8_t(address));
    bytes += char(type);
    bytes += data;
    unsigned sum = 0;
    for (unsigned char b : bytes) sum += b;
    bytes += char(uint8_t(0x100 - (sum & 0xFF)));
    static const char *kHex = "0123456789ABCDEF";
    std::string line = ":";
    for (unsigned char b : bytes) {
        line += kHex[b >> 4];
        line += kHex[b & 15];
    }
    return line + kCrLf;
}

std::string word(uint32_t v) {
    std::string w;
    for (int k = 0; k < 4; ++k) w += char(uint8_t(v >> (8 * k)));
    return w;
}

// The caller owns the key and frees it with EVP_PKEY_free; null means OpenSSL could not make it.
// Any change to the steps below gives every seed a different key, so public keys already stored
// elsewhere would no longer match.
EVP_PKEY *signingKey(const SampleSiteOptions &o) {
    // 32 seed bytes from the site's seed: the same site always has the same key.
    unsigned char raw[32];
    uint64_t x = o.seed * 0x9E3779B97F4A7C15ull + 0x4B4F5256ull;
    for (unsigned char &b : raw) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = static_cast<unsigned char>(x >> 24);
    }
    return EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, raw, sizeof raw);
}

}  // namespace

std::string firmwareImageBytes(const SampleSiteOptions &o, const std::string &deviceType,
                               const std::string &version) {
    int major = 0, minor = 0;
    // A version that does not match leaves the unread parts at 0.
    std::sscanf(version.c_str(), "V%d.%d", &major, &minor);
    std::string hex;
    hex += hexLine(0, 0, word(0x040C00) + word(0));  // application vector
    // Major goes in the low byte and minor in the next, so V1.3 is 0x0301 and is stored as 01 03
    // 00 00.
    hex += hexLine(0, 2032, word(uint32_t(major & 0xFF) | uint32_t(minor & 0xFF) << 8));
    // Device type and version go into the start value, so that images of one site differ in their
    // instruction rows too.
    uint32_t x = uint32_t(o.seed * 2654435761u) ^ uint32_t(std::hash<std::string>{}(deviceType + version));
    // 64 rows of 16 bytes. The last starts at 0x1BF0, so every address fits the 16 bits of a
    // record without an extended address record.
    for (uint32_t address = 0x1800; address < 0x1800 + 4 * 256; address += 16) {
        std::string data;
        for (int i = 0; i < 4; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // Keeps 24 bits, so the top byte of each word is 0, and replaces 0xFFFFFF so that this
            // value never occurs in the rows.
            uint32_t v = x & 0xFFFFFF;
            data += word(v == 0xFFFFFF ? 0xFFFFFE : v);
        }
        hex += hexLine(0, uint16_t(address), data);
    }
    return hex + ":00000001FF" + kCrLf;
}

std::string firmwarePublicKey(const SampleSiteOptions &o) {
    EVP_PKEY *key = signingKey(o);
    // A null pointer makes i2d_PUBKEY allocate the buffer, which is why it is released with
    // OPENSSL_free below. On failure the result is an empty string.
    unsigned char *der = nullptr;
    int n = key ? i2d_PUBKEY(key, &der) : -1;
    std::string out = n > 0 ? base64(std::string(reinterpret_cast<char *>(der), size_t(n))) : std::string();
    OPENSSL_free(der);
    EVP_PKEY_free(key);
    return out;
}

std::string firmwareSignature(const SampleSiteOptions &o, const std::string &message) {
    EVP_PKEY *key = signingKey(o);
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    std::string sig(64, '\0');
    size_t len = sig.size();
    // Ed25519 takes no separate digest, hence the null digest argument, and signs the whole
    // message in one call. The result is 64 raw bytes, or empty if any step fails, which
    // writeSampleSite checks for.
    bool ok = key && md && EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key) == 1 &&
              EVP_DigestSign(md, reinterpret_cast<unsigned char *>(sig.data()), &len,
                             reinterpret_cast<const unsigned char *>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(key);
    if (!ok) return {};
    sig.resize(len);
    return sig;
}

std::string checksumFileBytes(const std::string &content, const std::string &name) {
    return common::sha256Hex(content) + "  " + name + "\n";
}

bool writeSampleSite(const std::string &dir, const SampleSiteOptions &o, std::string *error) {
    namespace fs = std::filesystem;
    auto fail = [&](const std::string &why) {
        if (error) *error = why;
        return false;
    };
    auto put = [&](const std::string &rel, const std::string &bytes) {
        fs::path p = fs::path(dir) / rel;
        std::error_code ec;
        fs::create_directories(p.parent_path(), ec);
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), std::streamsize(bytes.size()));
        f.close();
        return bool(f);
    };
    SampleCatalogue cat;
    std::string why;
    if (!makeCatalogue(o, cat, &why)) return fail(why);
    if (!put("KORVEX/KSQ/KSQ_index.dat", catalogueIndexBytes(cat)))
        return fail("cannot write the catalogue index");
    if (o.groupFiles)
        for (const auto &g : cat.groups)
            if (!put("KORVEX/KSQ/" + g.code + ".psd", groupFileBytes(g, o.catalogueVersion, o.catalogueDate)))
                return fail("cannot write group file " + g.code);
    if (!put("KORVEX/KORVEX_updi.dat", updateInfoBytes(o))) return fail("cannot write the update info file");
    auto names = nfwProgramNames(o);
    if (!put("KORVEX/NFW/NF_index.dat", nfwIndexBytes(names))) return fail("cannot write the NF-wave index");
    for (size_t i = 0; i < names.size(); ++i)
        if (!put("KORVEX/NFW/" + names[i] + ".kwp", nfwProgramBytes(o, int(i))))
            return fail("cannot write NF-wave program " + names[i]);
    if (!put("KORVEX/" + o.paletteSerial + "Config.ini", paletteFileBytes(o)))
        return fail("cannot write the palette file");
    std::string setup = installerBytes(o), fw = firmwareProgramBytes(o);
    if (!put("download/SetupKORVEX.exe", setup) ||
        !put("download/SetupKORVEX.exe.sha256", checksumFileBytes(setup, "SetupKORVEX.exe")) ||
        !put("download/DevUpdateKORVEXK10.exe", fw) ||
        !put("download/DevUpdateKORVEXK10.exe.sha256", checksumFileBytes(fw, "DevUpdateKORVEXK10.exe")) ||
        !put("download/Install_KORVEX_3.exe", "#!/bin/sh\necho \"KORVEX 3 (Beispiel)\"\n") ||
        !put("download/linux.html",
             "<html><head><meta charset=\"utf-8\"><title>KORVEX für Linux</title></head><body>"
             "<h1>KORVEX " +
                 o.serverProgramVersion + " für Linux</h1><p>Beispiel-Downloadseite.</p></body></html>\n"))
        return fail("cannot write the downloads");
    for (const std::string &line : o.firmware) {
        // Device type#version#image
        size_t a = line.find('#'), b = a == std::string::npos ? a : line.find('#', a + 1);
        if (b == std::string::npos) continue;
        const std::string type = line.substr(0, a), version = line.substr(a + 1, b - a - 1);
        const std::string name = line.substr(b + 1, line.find('#', b + 1) - b - 1);
        const std::string image = firmwareImageBytes(o, type, version);
        const std::string sig = firmwareSignature(o, common::firmwareSignedMessage(type, version, image));
        if (sig.empty() || !put("download/firmware/" + name, image) ||
            !put("download/firmware/" + name + ".sig", sig) ||
            !put("download/firmware/" + name + ".sha256", checksumFileBytes(image, name)))
            return fail("cannot write firmware image " + name);
    }
    return true;
}

}  // namespace tools
