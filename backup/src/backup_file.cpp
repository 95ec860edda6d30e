/*
 * Turns a DeviceBackup into checksummed JSON text and back, moves that text to and from disk, and
 * compares the stores of two backups. Writing goes through toJson(), which builds the tree without
 * a checksum; formatBackup() hashes that tree and adds the result. Reading runs the other way:
 * parseBackup() checks format, version and checksum in that order and only then lets readStores()
 * convert the values. The small readers such as number(), text() and bytes() throw Bad with a
 * finished German message, and parseBackup() turns it into a ParseResult. Store values index the
 * key and label tables, so the enum, both tables and the kKeys[n] uses below must stay in step.
 */
#include "backup/backup_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "common/sha256.h"

namespace bk {

using nlohmann::json;

namespace {

// Carries a message meant for the user from any depth of the readers up to parseBackup(). It is a
// type of its own so that its text can be shown as it is, while the JSON library's exceptions are
// replaced by a general message.
struct Bad : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Indexed by the numeric value of Store, so the order must be that of the enum. The strings are
// member names in the file: toJson() writes them and readStores() looks them up, so renaming one
// makes files written before the change fail with an unknown store.
const char *const kKeys[] = {"lightSequences", "nfwPrograms", "timers",      "configuration",
                             "dataAreas",      "palette",     "nfwSettings", "microSequence"};
// Same order as kKeys. These go into messages and lists only and are not stored, so their wording
// can change freely.
const char *const kLabels[] = {"Photonensequenzen",     "NF-Wellen Programme",    "Timer Programme",
                               "Konfiguration",         "Datenbereiche",          "Farbpalette",
                               "NF-Wellen Einstellung", "Sequenz des microKORVEX"};

// Writes two lowercase digits per byte, high half first: 167 is 10 * 16 + 7 and becomes "a7". An
// empty range gives an empty string.
std::string hex(const uint8_t *p, size_t n) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
// Returns -1 for a character that is no hex digit, which callers must test before using the value.
// Capitals are accepted on reading although hex() writes small letters.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Builds the dotted name used in messages, such as "device.serial". An empty where stands for the
// top level and gives the bare key.
std::string field(const std::string &where, const char *key) {
    return where.empty() ? std::string(key) : where + "." + key;
}

// Returns a reference into o, so the result is valid only while the parsed tree lives. A value
// that is not an object is reported like a missing entry, so callers need not check the type of o
// first.
const json &member(const json &o, const char *key, const std::string &where) {
    if (!o.is_object() || !o.contains(key)) throw Bad("Eintrag \"" + field(where, key) + "\" fehlt.");
    return o.at(key);
}

// Both limits are inclusive. Callers pass the range of the type they then cast to, or a narrower
// one, so the cast cannot cut the value. A number written as 1.0 is a floating-point value to the
// JSON library and is refused.
int64_t number(const json &o, const char *key, const std::string &where, int64_t lo, int64_t hi) {
    const json &v = member(o, key, where);
    if (!v.is_number_integer()) throw Bad("\"" + field(where, key) + "\" ist keine ganze Zahl.");
    const int64_t n = v.get<int64_t>();
    if (n < lo || n > hi)
        throw Bad("\"" + field(where, key) + "\" liegt ausserhalb von " + std::to_string(lo) + " bis " +
                  std::to_string(hi) + ".");
    return n;
}

std::string text(const json &o, const char *key, const std::string &where) {
    const json &v = member(o, key, where);
    if (!v.is_string()) throw Bad("\"" + field(where, key) + "\" ist kein Text.");
    return v.get<std::string>();
}

// Decodes pairs of hex digits; minLen and maxLen count bytes, not characters, and are inclusive.
// Equal limits demand an exact size, as appData() does. "0aff" gives the two bytes 10 and 255.
std::vector<uint8_t> bytes(const json &o, const char *key, const std::string &where, size_t minLen,
                           size_t maxLen) {
    const std::string s = text(o, key, where);
    // The loop below reads digits in pairs, and an odd digit at the end would otherwise be dropped
    // unnoticed by the division.
    if (s.size() % 2 != 0) throw Bad("\"" + field(where, key) + "\" ist keine Folge von Hex-Bytes.");
    std::vector<uint8_t> out(s.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const int hi = hexDigit(s[2 * i]), lo = hexDigit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) throw Bad("\"" + field(where, key) + "\" ist keine Folge von Hex-Bytes.");
        out[i] = uint8_t(hi << 4 | lo);
    }
    if (out.size() < minLen || out.size() > maxLen)
        throw Bad("\"" + field(where, key) + "\" hat " + std::to_string(out.size()) +
                  " Bytes, erlaubt sind " + std::to_string(minLen) + " bis " + std::to_string(maxLen) + ".");
    return out;
}

std::array<uint8_t, kAppDataSize> appData(const json &o, const std::string &where) {
    // With both limits at kAppDataSize the vector has exactly the size of the array, so the copy
    // below fills it and cannot run past its end.
    const auto v = bytes(o, "appData", where, kAppDataSize, kAppDataSize);
    std::array<uint8_t, kAppDataSize> a{};
    std::copy(v.begin(), v.end(), a.begin());
    return a;
}

// Returns a reference into the tree, so callers can loop over it without a copy. Only the upper
// limit is checked here; an empty list passes, and a caller that needs an exact count tests it
// itself.
const json &array(const json &o, const char *key, const std::string &where, size_t maxLen) {
    const json &v = member(o, key, where);
    if (!v.is_array()) throw Bad("\"" + field(where, key) + "\" ist keine Liste.");
    if (v.size() > maxLen)
        throw Bad("\"" + field(where, key) + "\" hat mehr als " + std::to_string(maxLen) + " Einträge.");
    return v;
}

// "a.bb" or "a.bb.cccc.d" with the ranges the device takes.
bool idFields(const std::string &id, int count, int32_t out[4]) {
    // Inclusive limits per field. For count 2 only the first two apply, so a group ID is checked
    // like the start of a sequence ID.
    static const int32_t maxOf[] = {9, 99, 9999, 9};
    static const int32_t minOf[] = {1, 0, 0, 0};
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        // Fields before the last must end at a dot; the last one takes the rest of the text. A
        // surplus field therefore fails below, because its dot is not a digit: "1.02.3" with count
        // 2 leaves "02.3" as the second field.
        const size_t end = i + 1 < count ? id.find('.', at) : id.size();
        // Refuses a missing dot, an empty field and more than four characters. The length limit
        // also keeps v at 9999 or less, so the sum cannot overflow before the range is tested.
        if (end == std::string::npos || end == at || end - at > 4) return false;
        int32_t v = 0;
        for (size_t k = at; k < end; ++k) {
            if (id[k] < '0' || id[k] > '9') return false;
            v = v * 10 + (id[k] - '0');
        }
        if (v < minOf[i] || v > maxOf[i]) return false;
        out[i] = v;
        at = end + 1;
    }
    return true;
}

// Builds the tree without the checksum, which formatBackup() adds. Only stores the backup holds
// get a member, so an absent store and an empty one stay distinct in the file.
json toJson(const DeviceBackup &b) {
    json j;
    j["format"] = kFormatName;
    // The file carries the version this code writes, whatever b.version says.
    j["version"] = kFormatVersion;
    j["created"] = b.created;
    j["program"] = b.program;
    j["device"] = {{"model", b.device.model},       {"type", b.device.type},
                   {"serial", b.device.serial},     {"name", b.device.name},
                   {"software", b.device.software}, {"hardware", b.device.hardware}};
    // An explicit object, so a backup without stores is written as {} and not as null, which
    // readStores() would refuse.
    json stores = json::object();
    if (b.lightSeq) {
        // Explicit arrays for the same reason: an empty list must come out as [] for array() to
        // accept it.
        json groups = json::array(), seqs = json::array();
        for (const LightSeqGroup &g : b.lightSeq->groups) groups.push_back({{"id", g.id}, {"name", g.name}});
        for (const LightSeq &s : b.lightSeq->sequences) {
            std::string el;
            // Elements take one digit each, not two as in hex(): 3, 10, 15 becomes "3af". The mask
            // keeps the index within the 16 digits, so higher bits of an element would be lost
            // here.
            for (uint8_t e : s.elements) el += "0123456789abcdef"[e & 15];
            seqs.push_back({{"id", s.id},
                            {"name", s.name},
                            {"date", s.date},
                            {"elements", el},
                            {"appData", hex(s.appData.data(), s.appData.size())}});
        }
        stores[kKeys[0]] = {{"groups", groups}, {"sequences", seqs}};
    }
    if (b.nfwPrograms) {
        json a = json::array();
        for (const NfwProgram &p : *b.nfwPrograms)
            a.push_back({{"index", p.index},
                         {"wave", p.wave},
                         {"frequency", p.frequency},
                         {"pulseWidth", p.pulseWidth},
                         {"power", p.power},
                         {"duration", p.duration},
                         {"puls", p.puls},
                         {"pause", p.pause}});
        stores[kKeys[1]] = a;
    }
    if (b.timers) {
        json a = json::array();
        for (const Timer &t : *b.timers)
            a.push_back({{"state", t.state},
                         {"time", t.time},
                         {"interval", t.interval},
                         {"maxReleases", t.maxReleases},
                         {"event", t.event},
                         {"appData", hex(t.appData.data(), t.appData.size())}});
        stores[kKeys[2]] = a;
    }
    if (b.configuration) stores[kKeys[3]] = *b.configuration;
    if (b.dataAreas)
        stores[kKeys[4]] = {{"global", hex(b.dataAreas->global.data(), b.dataAreas->global.size())},
                            {"local", hex(b.dataAreas->local.data(), b.dataAreas->local.size())}};
    if (b.palette) stores[kKeys[5]] = hex(b.palette->data(), b.palette->size());
    if (b.nfSettings) {
        const NfSettings &s = *b.nfSettings;
        stores[kKeys[6]] = {{"waveForm", s.waveForm}, {"frequency", s.frequency},
                            {"onTime", s.onTime},     {"pause", s.pause},
                            {"power", s.power},       {"therapyTime", s.therapyTime}};
    }
    if (b.microSequence)
        stores[kKeys[7]] = {{"name", b.microSequence->name},
                            {"date", b.microSequence->date},
                            {"bytes", hex(b.microSequence->bytes.data(), b.microSequence->bytes.size())}};
    j["stores"] = stores;
    return j;
}

// Hashes the compact dump of the tree and not the file text, so indentation and line ends do not
// count. The JSON object keeps its members sorted by key, so their order in the file does not
// matter either. The tree passed in must not hold the checksum member. dump() throws on text that
// is not valid UTF-8, so texts must be converted before they reach a backup.
std::string checksumOf(const json &withoutChecksum) {
    return "sha256:" + common::sha256Hex(withoutChecksum.dump());
}

// Fills b store by store and throws Bad at the first wrong value. Stores read before that point
// stay in b, so the caller has to discard it on an exception, as parseBackup() does.
void readStores(const json &stores, DeviceBackup &b) {
    if (!stores.is_object()) throw Bad("\"stores\" ist kein Objekt.");
    // Unknown names are refused before anything is read; without this a misspelled store would be
    // skipped in silence and the backup would look complete.
    for (auto it = stores.begin(); it != stores.end(); ++it)
        if (!storeFromKey(it.key())) throw Bad("Unbekannter Datenspeicher \"" + it.key() + "\".");
    if (stores.contains(kKeys[0])) {
        const json &o = stores.at(kKeys[0]);
        const std::string w = kKeys[0];
        LightSeqDb db;
        std::set<std::string> groupIds;
        for (const json &g : array(o, "groups", w, 1000)) {
            LightSeqGroup e{text(g, "id", w + ".groups"), text(g, "name", w + ".groups")};
            int32_t f[4];
            if (!idFields(e.id, 2, f) || !groupIds.insert(e.id).second)
                throw Bad("Ungültige oder doppelte Gruppen-ID \"" + e.id + "\".");
            db.groups.push_back(e);
        }
        // Holds the first three ID fields packed into one number: 1.02.0003.4 gives 1000000 +
        // 20000 + 3 = 1020003. The fourth field is left out, so two sequences that differ only
        // there count as duplicates. The largest value is 9999999, which fits an int32_t.
        std::set<int32_t> seen;
        for (const json &s : array(o, "sequences", w, 1000)) {
            const std::string ws = w + ".sequences";
            LightSeq q;
            q.id = text(s, "id", ws);
            int32_t f[4];
            if (!idFields(q.id, 4, f) || !seen.insert(f[0] * 1000000 + f[1] * 10000 + f[2]).second)
                throw Bad("Ungültige oder doppelte Sequenz-ID \"" + q.id + "\".");
            q.name = text(s, "name", ws);
            q.date = int32_t(number(s, "date", ws, INT32_MIN, INT32_MAX));
            // Read as text and not through bytes(), because each digit is one element and an odd
            // count is valid.
            const std::string el = text(s, "elements", ws);
            if (el.size() > 2000) throw Bad("Sequenz " + q.id + " hat mehr als 2000 Elemente.");
            for (char c : el) {
                const int v = hexDigit(c);
                if (v < 0)
                    throw Bad("Sequenz " + q.id + ": ungültiges Element \"" + std::string(1, c) + "\".");
                q.elements.push_back(uint8_t(v));
            }
            q.appData = appData(s, ws);
            db.sequences.push_back(std::move(q));
        }
        b.lightSeq = std::move(db);
    }
    if (stores.contains(kKeys[1])) {
        std::vector<NfwProgram> v;
        // A program names its own slot through index, so the list may be short or in another
        // order, but a slot may appear only once.
        std::set<int32_t> seen;
        const std::string w = kKeys[1];
        for (const json &p : array(stores, kKeys[1], "", 8)) {
            NfwProgram n;
            n.index = int32_t(number(p, "index", w, 0, 7));
            if (!seen.insert(n.index).second)
                throw Bad("Doppelter NF-Wellen Programmplatz " + std::to_string(n.index) + ".");
            n.wave = int32_t(number(p, "wave", w, INT32_MIN, INT32_MAX));
            n.frequency = int32_t(number(p, "frequency", w, INT32_MIN, INT32_MAX));
            n.pulseWidth = int32_t(number(p, "pulseWidth", w, INT32_MIN, INT32_MAX));
            n.power = int32_t(number(p, "power", w, INT32_MIN, INT32_MAX));
            n.duration = int32_t(number(p, "duration", w, INT32_MIN, INT32_MAX));
            n.puls = int32_t(number(p, "puls", w, INT32_MIN, INT32_MAX));
            n.pause = int32_t(number(p, "pause", w, INT32_MIN, INT32_MAX));
            v.push_back(n);
        }
        b.nfwPrograms = std::move(v);
    }
    if (stores.contains(kKeys[2])) {
        const json &a = array(stores, kKeys[2], "", kTimerCount);
        // array() has limited the list from above; this also refuses a shorter one. Timers have no
        // index in the file, so their position is the timer number and a gap cannot be expressed.
        if (a.size() != kTimerCount) throw Bad("\"timers\" muss genau 8 Timer enthalten.");
        std::array<Timer, kTimerCount> t{};
        const std::string w = kKeys[2];
        for (int n = 0; n < kTimerCount; ++n) {
            const json &o = a.at(size_t(n));
            t[n].state = int32_t(number(o, "state", w, INT32_MIN, INT32_MAX));
            t[n].time = int32_t(number(o, "time", w, INT32_MIN, INT32_MAX));
            t[n].interval = int32_t(number(o, "interval", w, INT32_MIN, INT32_MAX));
            t[n].maxReleases = int32_t(number(o, "maxReleases", w, 0, 65535));
            t[n].event = text(o, "event", w);
            t[n].appData = appData(o, w);
        }
        b.timers = t;
    }
    if (stores.contains(kKeys[3])) {
        const json &a = stores.at(kKeys[3]);
        if (!a.is_array() || a.size() != kConfigCount)
            throw Bad("\"configuration\" muss genau 4 Werte enthalten.");
        std::array<std::string, kConfigCount> c;
        for (int i = 0; i < kConfigCount; ++i) {
            if (!a.at(size_t(i)).is_string())
                throw Bad("\"configuration\" enthält einen Wert, der kein Text ist.");
            c[i] = a.at(size_t(i)).get<std::string>();
            // The values stay texts throughout, and only these two spellings pass; the JSON number
            // 1 or the text "01" is refused.
            if (c[i] != "0" && c[i] != "1")
                throw Bad("Konfigurationswert " + std::to_string(i + 1) + " ist nicht 0 oder 1.");
        }
        b.configuration = c;
    }
    if (stores.contains(kKeys[4])) {
        const json &o = stores.at(kKeys[4]);
        DataAreas d;
        // Both areas must be present and hold at least one byte, but may be shorter than their
        // maximum.
        d.global = bytes(o, "global", kKeys[4], 1, 48);
        d.local = bytes(o, "local", kKeys[4], 1, 32);
        b.dataAreas = std::move(d);
    }
    if (stores.contains(kKeys[5]))
        b.palette = bytes(stores, kKeys[5], "", kPaletteBlockSize, kPaletteBlockSize);
    if (stores.contains(kKeys[6])) {
        const json &o = stores.at(kKeys[6]);
        const std::string w = kKeys[6];
        NfSettings s;
        // The range 0 to 255 is checked before the cast; without it 256 would turn into 0.
        s.waveForm = uint8_t(number(o, "waveForm", w, 0, 255));
        s.frequency = uint8_t(number(o, "frequency", w, 0, 255));
        s.onTime = uint8_t(number(o, "onTime", w, 0, 255));
        s.pause = uint8_t(number(o, "pause", w, 0, 255));
        s.power = uint8_t(number(o, "power", w, 0, 255));
        s.therapyTime = uint8_t(number(o, "therapyTime", w, 0, 255));
        b.nfSettings = s;
    }
    if (stores.contains(kKeys[7])) {
        const json &o = stores.at(kKeys[7]);
        MicroSequence m;
        m.name = text(o, "name", kKeys[7]);
        m.date = int32_t(number(o, "date", kKeys[7], INT32_MIN, INT32_MAX));
        m.bytes = bytes(o, "bytes", kKeys[7], 1, 7616);
        b.microSequence = std::move(m);
    }
}

}  // namespace

// Indexes the table without a check, so s must be one of the enum's values.
const char *storeKey(Store s) {
    return kKeys[int(s)];
}
const char *storeLabel(Store s) {
    return kLabels[int(s)];
}
// Compares exactly, including upper and lower case. An unknown name gives an empty optional, which
// readStores() uses to refuse a file.
std::optional<Store> storeFromKey(const std::string &key) {
    for (Store s : kAllStores)
        if (key == kKeys[int(s)]) return s;
    return std::nullopt;
}

// Tells whether the store was recorded at all; a recorded store with an empty list counts as held.
// A new store needs a case here and in drop().
bool DeviceBackup::has(Store s) const {
    switch (s) {
        case Store::LightSeq:
            return lightSeq.has_value();
        case Store::NfwPrograms:
            return nfwPrograms.has_value();
        case Store::Timers:
            return timers.has_value();
        case Store::Configuration:
            return configuration.has_value();
        case Store::DataAreas:
            return dataAreas.has_value();
        case Store::Palette:
            return palette.has_value();
        case Store::NfSettings:
            return nfSettings.has_value();
        case Store::MicroSequence:
            return microSequence.has_value();
    }
    return false;
}

// The result follows the order of kAllStores, whatever order the stores were filled in.
std::vector<Store> DeviceBackup::stores() const {
    std::vector<Store> v;
    for (Store s : kAllStores)
        if (has(s)) v.push_back(s);
    return v;
}

// Empties the optional, so has() is false afterwards and toJson() leaves the store out. Dropping a
// store that is not held changes nothing.
void DeviceBackup::drop(Store s) {
    switch (s) {
        case Store::LightSeq:
            lightSeq.reset();
            break;
        case Store::NfwPrograms:
            nfwPrograms.reset();
            break;
        case Store::Timers:
            timers.reset();
            break;
        case Store::Configuration:
            configuration.reset();
            break;
        case Store::DataAreas:
            dataAreas.reset();
            break;
        case Store::Palette:
            palette.reset();
            break;
        case Store::NfSettings:
            nfSettings.reset();
            break;
        case Store::MicroSequence:
            microSequence.reset();
            break;
    }
}

std::string formatBackup(const DeviceBackup &b) {
    json j = toJson(b);
    // The right side is evaluated before j["checksum"] creates the member (a rule since C++17), so
    // the hash covers everything but itself. Creating the member first would hash a null entry
    // that parseBackup() removes before it compares.
    j["checksum"] = checksumOf(j);
    return j.dump(2) + "\n";
}

// Turns bad content into a result with an error instead of an exception. backup is meaningful only
// when ok is true; on failure it is back to its default state.
ParseResult parseBackup(const std::string &textIn) {
    ParseResult r;
    if (textIn.size() > kMaxFileSize) {
        r.error = "Die Sicherungsdatei ist zu groß für eine Gerätesicherung.";
        return r;
    }
    // With exceptions switched off, a syntax error gives a discarded value, which the next test
    // catches along with valid JSON that is not an object.
    json j = json::parse(textIn, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        r.error = "Die Sicherungsdatei ist beschädigt oder unvollständig (kein gültiges JSON).";
        return r;
    }
    try {
        if (!j.contains("format") || j.at("format") != kFormatName)
            throw Bad("Die Datei ist keine KORVEX Gerätesicherung.");
        // The version is judged before the checksum and the values, so a file of a newer format
        // gets a message saying so rather than one about damage or an unknown entry.
        const int64_t version = number(j, "version", "", 1, INT32_MAX);
        if (version > kFormatVersion)
            throw Bad("Die Sicherung hat das Format Version " + std::to_string(version) +
                      ", dieses Programm kennt nur Version " + std::to_string(kFormatVersion) + ".");
        const std::string sum = text(j, "checksum", "");
        // The checksum was computed without its own member, so that member is taken out of a copy.
        // j itself is still needed for the message text and the values below.
        json body = j;
        body.erase("checksum");
        // The texts must match exactly, including the "sha256:" prefix and lowercase digits.
        if (sum != checksumOf(body))
            throw Bad(
                "Die Prüfsumme der Sicherung stimmt nicht: die Datei wurde verändert oder ist beschädigt.");
        // Filled in place, so a failure further down leaves it half read; both handlers below
        // reset it.
        DeviceBackup &b = r.backup;
        b.version = int(version);
        b.created = int32_t(number(j, "created", "", INT32_MIN, INT32_MAX));
        b.program = text(j, "program", "");
        const json &d = member(j, "device", "");
        b.device.model = text(d, "model", "device");
        b.device.type = int32_t(number(d, "type", "device", -1, 65535));
        b.device.serial = text(d, "serial", "device");
        b.device.name = text(d, "name", "device");
        b.device.software = text(d, "software", "device");
        b.device.hardware = text(d, "hardware", "device");
        // An object without any store passes; the stores member itself must be there.
        readStores(member(j, "stores", ""), b);
    } catch (const Bad &e) {
        r.error = e.what();
        r.backup = DeviceBackup{};
        return r;
    } catch (const json::exception &) {
        r.error = "Die Sicherungsdatei ist beschädigt.";
        r.backup = DeviceBackup{};
        return r;
    }
    r.ok = true;
    return r;
}

ParseResult readBackupFile(const std::string &path) {
    ParseResult r;
    std::error_code ec;
    // The form with an error code does not throw, so a missing file becomes a normal error result.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        r.error = "Die Sicherungsdatei " + path + " kann nicht gelesen werden.";
        return r;
    }
    if (size > kMaxFileSize) {
        r.error = "Die Datei " + path + " ist zu groß für eine Gerätesicherung.";
        return r;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    // A file that could not be opened has its fail bit set and ends here. An empty file passes and
    // is then refused by parseBackup() as invalid JSON.
    if (!in.good() && !in.eof()) {
        r.error = "Die Sicherungsdatei " + path + " kann nicht gelesen werden.";
        return r;
    }
    return parseBackup(s.str());
}

bool writeBackupFile(const std::string &path, const DeviceBackup &b, std::string &error) {
    // The text is made before any file is opened, so an exception while formatting leaves nothing
    // on disk.
    const std::string text = formatBackup(b);
    // In the same folder as the target, hence on the same file system, which the rename below
    // needs. A leftover file of this name is overwritten.
    const std::string tmp = path + ".tmp";
    {
        std::FILE *f = std::fopen(tmp.c_str(), "wb");
        if (!f) {
            error = "Die Sicherungsdatei " + path + " kann nicht angelegt werden.";
            return false;
        }
        // The three results are taken one by one so that the file is closed even after a failed
        // write. Because output is buffered, a full disk may show only at the flush or the close.
        const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        const bool flushed = std::fflush(f) == 0;
        const bool closed = std::fclose(f) == 0;
        if (!written || !flushed || !closed) {
            std::remove(tmp.c_str());
            error = "Die Sicherungsdatei " + path +
                    " konnte nicht vollständig geschrieben werden (Datenträger voll?).";
            return false;
        }
    }
    // On POSIX systems this replaces an existing file in one step: until then path still holds the
    // previous backup, and a failure removes only the temporary file.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        error = "Die Sicherungsdatei " + path + " kann nicht angelegt werden.";
        return false;
    }
    return true;
}

// Checks the stores in the order of which and returns at the first difference. The two sides are
// not interchangeable: groups are trimmed, and the therapy time rule is chosen, by the expected
// side e.
std::string compareStores(const DeviceBackup &e, const DeviceBackup &a, const std::vector<Store> &which) {
    for (Store s : which) {
        const std::string label = storeLabel(s);
        // A store held by one side only is a difference, with the same message whichever side
        // lacks it. A store that neither side holds is skipped by the next line.
        if (e.has(s) != a.has(s)) return label + ": nicht auf dem Gerät.";
        if (!e.has(s)) continue;
        switch (s) {
            case Store::LightSeq: {
                // Keyed by ID, so the order in which groups are listed does not matter.
                std::map<std::string, std::string> ge, ga;
                for (const auto &g : e.lightSeq->groups) ge[g.id] = g.name;
                for (const auto &g : a.lightSeq->groups) ga[g.id] = g.name;
                // A group without a sequence is not kept by the device.
                std::set<std::string> used;
                for (const auto &q : e.lightSeq->sequences) used.insert(q.id.substr(0, 4));
                // erase() returns the following entry, which is why the loop header has no step of
                // its own; advancing an erased iterator would be invalid.
                for (auto it = ge.begin(); it != ge.end();)
                    it = used.count(it->first) ? std::next(it) : ge.erase(it);
                if (ge != ga) return label + ": die Gruppen stimmen nicht überein.";
                // Points into e, which stays unchanged for the whole call.
                std::map<std::string, const LightSeq *> me;
                for (const auto &q : e.lightSeq->sequences) me[q.id] = &q;
                // Counts are compared first. With equal counts and distinct IDs, a missing
                // sequence means that another one is not in the map, so the loop over the actual
                // side is enough to find both cases.
                if (me.size() != a.lightSeq->sequences.size())
                    return label + ": " + std::to_string(a.lightSeq->sequences.size()) + " statt " +
                           std::to_string(me.size()) + " Sequenzen.";
                for (const auto &q : a.lightSeq->sequences) {
                    auto it = me.find(q.id);
                    if (it == me.end()) return label + ": Sequenz " + q.id + " ist zu viel.";
                    const LightSeq &x = *it->second;
                    if (x.name != q.name || x.elements != q.elements || x.appData != q.appData)
                        return label + ": Sequenz " + q.id + " weicht ab.";
                }
                break;
            }
            case Store::NfwPrograms: {
                auto key = [](const NfwProgram &p) {
                    return std::vector<int32_t>{p.index, p.wave,     p.frequency, p.pulseWidth,
                                                p.power, p.duration, p.puls,      p.pause};
                };
                // Sets make the order of the programs irrelevant; the slot still counts because
                // index is part of the key.
                std::set<std::vector<int32_t>> se, sa;
                for (const auto &p : *e.nfwPrograms) se.insert(key(p));
                for (const auto &p : *a.nfwPrograms) sa.insert(key(p));
                if (se != sa) return label + ": die Programme weichen ab.";
                break;
            }
            case Store::Timers:
                for (int n = 0; n < kTimerCount; ++n) {
                    const Timer &x = (*e.timers)[n], &y = (*a.timers)[n];
                    // Of state only the lowest bit is compared: 1 and 3 agree, 1 and 2 differ. The
                    // other fields must match exactly.
                    if ((x.state & 1) != (y.state & 1) || x.time != y.time || x.interval != y.interval ||
                        x.maxReleases != y.maxReleases || x.event != y.event || x.appData != y.appData)
                        return label + ": Timer " + std::to_string(n + 1) + " weicht ab.";
                }
                break;
            case Store::Configuration:
                if (*e.configuration != *a.configuration) return label + ": die Werte weichen ab.";
                break;
            case Store::DataAreas:
                if (e.dataAreas->global != a.dataAreas->global || e.dataAreas->local != a.dataAreas->local)
                    return label + ": die Bytes weichen ab.";
                break;
            case Store::Palette:
                if (*e.palette != *a.palette) return label + ": die Bytes weichen ab.";
                break;
            case Store::NfSettings: {
                const NfSettings &x = *e.nfSettings, &y = *a.nfSettings;
                // The therapy time counts only while the expected wave form is 0 to 3. With wave
                // form 4, for example, times of 10 and 20 still agree.
                if (x.waveForm != y.waveForm || x.frequency != y.frequency || x.onTime != y.onTime ||
                    x.pause != y.pause || x.power != y.power ||
                    (x.waveForm <= 3 && x.therapyTime != y.therapyTime))
                    return label + ": die Werte weichen ab.";
                break;
            }
            case Store::MicroSequence:
                // The date is left out here as well, so two sequences that differ only in it
                // agree.
                if (e.microSequence->name != a.microSequence->name ||
                    e.microSequence->bytes != a.microSequence->bytes)
                    return label + ": die Sequenz weicht ab.";
                break;
        }
    }
    return "";
}

}  // namespace bk
