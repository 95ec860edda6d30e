// The light-sequence database: the in-memory copy per connection, its listing, and the transfers
// of the database image (seqdb_image.h) to and from the device.
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "access/device.h"
#include "common/seqid.h"
#include "frame/entry.h"
#include "frame/runtime.h"
#include "opx.h"
#include "stores/seqdb_image.h"
#include "stores/stores.h"
#include "transport/transport.h"

namespace opx {

namespace {

using seqdb::Group;
using seqdb::Sequence;

// These values are what OPX_LightSeqEntryType hands to the caller; 0 stays free for "no entry at
// the cursor".
enum : int32_t { kEntryCategory = 1, kEntryGroup = 2, kEntrySequence = 3 };

// One line of a listing. It holds its own copies of the texts, so a listing stays readable when
// groups or sequences are changed or deleted after it was built. sortKey is filled and used by
// examine() alone.
struct ResultEntry {
    int32_t type = 0;
    std::string id;
    std::string name;
    std::string sortKey;
};

// groups and seqs are the working copy that is edited and transferred; results is a snapshot taken
// from them by examine() and does not follow later edits.
struct Db {
    std::vector<Group> groups;
    std::vector<Sequence> seqs;
    std::vector<ResultEntry> results;
    long cursor = -1;  // index into results; -1 = before the first entry
};

// Keyed by connection handle. References to a Db stay valid while other connections are added or
// removed, because std::map does not move its elements.
std::map<uintptr_t, Db> &dbs() {
    static std::map<uintptr_t, Db> m;
    return m;
}

// Creates an empty Db on the first use of a handle, so callers need no separate step for a new
// connection.
Db &dbOf(Connection &c) {
    return dbs()[c.handle];
}

// The connection carries its own copy of the sequence count. Every change to the size of seqs has
// to be followed by this call, or the two drift apart.
void syncCount(Connection &c, const Db &db) {
    c.lightSeqCount = int32_t(db.seqs.size());
}

bool lightSeqDevice(const Connection &c) {
    return requireCapability(c, kCapLightSeq);
}

// The command is sent only when the task change succeeded. Record and directory transfers run
// between this call and handBack(); paths that end with an error of the database itself, such as
// damage, hand the device back before they report it.
bool enterMaintenance(Connection &c) {
    return etpSetTask(c, 0, 0, 0) && etpDeviceCommand(c, 1, 3);
}
bool handBack(Connection &c) {
    return etpSetTask(c, 1, 2, 1);
}

// Guards the conversions to std::string, which must not be given a null pointer.
const char *idOrEmpty(const char *s) {
    return s ? s : "";
}

// Empties the copy in memory only. The device is not touched, and an existing listing with its
// cursor stays; finishDb() drops that.
void clearDb(Connection &c) {
    Db &db = dbOf(c);
    db.groups.clear();
    db.seqs.clear();
    syncCount(c, db);
}

void finishDb(Connection &c) {
    Db &db = dbOf(c);
    db.results.clear();
    db.cursor = -1;
}

Sequence *findSequence(Db &db, int32_t a, int32_t b, int32_t c) {
    for (Sequence &s : db.seqs)
        if (s.a == a && s.b == b && s.c == c) return &s;
    return nullptr;
}

// Sets error 8006 when nothing matches, so callers only have to test for null.
Sequence *lookup(Db &db, const char *id) {
    const common::SeqId k = common::parseSeqId(idOrEmpty(id));
    Sequence *s = findSequence(db, k.a, k.b, k.c);
    if (!s) setError(8006);
    return s;
}

// Reads the record of s from the device; the device is already in its maintenance state.
bool readRecord(Connection &c, Sequence &s, bool &damaged) {
    damaged = false;
    // An offset of 0 marks a record that has no place on the device, and this check catches it
    // too. The length is checked before it sizes the buffer and the read below.
    if (s.offset < seqdb::kHeaderSize || s.length < 0 || s.length > seqdb::kMaxElements) {
        damaged = true;
        // Damage is not a failed call: true with damaged set lets the caller hand the device back
        // first and then report, while false means that the transfer itself failed.
        return true;
    }
    std::vector<uint8_t> rec(size_t(seqdb::recordSize(s.length)));
    if (!etpRead(c, 4, seqdb::kImageBase + uint32_t(s.offset), rec.data(), uint32_t(rec.size()), nullptr))
        return false;
    if (!seqdb::decodeRecord(rec.data(), rec.size(), s))
        damaged = true;
    else
        s.state |= seqdb::kLoaded;
    return true;
}

// Fetches element data, date stamp and app data of s when they are not in memory yet.
bool loadSequence(Connection &c, Sequence &s) {
    // Sequences added in this process or fetched before are answered from memory, without any
    // traffic to the device.
    if (s.state & seqdb::kLoaded) return true;
    // The getters enter with onKnown(), which is why the connected state is tested here, at the
    // point where the device is really needed.
    if (c.state != kStateConnected) {
        setError(6);
        return false;
    }
    if (!lightSeqDevice(c) || !enterMaintenance(c)) return false;
    bool damaged = false;
    if (!readRecord(c, s, damaged) || !handBack(c)) return false;
    if (damaged) {
        setError(8004);
        return false;
    }
    return true;
}

// Pending sequences go back to "not on the device" after a failed write.
void unplacePending(Db &db) {
    // The pending flag itself stays set, so the next writeDb() places and sends these sequences
    // again.
    for (Sequence &s : db.seqs)
        if (s.state & seqdb::kPending) s.offset = 0;
}

// ---- Listing ----
struct PatternField {
    // any accepts every number, none accepts no number, and value accepts only v.
    enum Kind { any, none, value } kind = value;
    int32_t v = 0;
    bool matches(int32_t x) const { return kind == any || (kind == value && x == v); }
};

// Turns a pattern into four field tests. The first character of a field decides its kind: "*" is
// any, "x" or "X" is none, and anything else compares with the number parsed from the whole text.
// "1.*.x.x" gives value 1, any, none, none, which lists all groups of category 1 but no sequences.
void parsePattern(const std::string &text, PatternField (&f)[4]) {
    std::vector<std::string> parts(1);
    for (char ch : text) {
        if (ch == '.')
            parts.emplace_back();
        else
            parts.back() += ch;
    }
    const common::SeqId n = common::parseSeqId(text);
    const int32_t values[4] = {n.a, n.b, n.c, n.d};
    for (int i = 0; i < 4; ++i) {
        // Missing or empty fields yield '\0' here and are therefore compared by their parsed
        // number.
        const char first = i < int(parts.size()) && !parts[size_t(i)].empty() ? parts[size_t(i)][0] : '\0';
        if (first == '*')
            f[i].kind = PatternField::any;
        else if (first == 'x' || first == 'X')
            f[i].kind = PatternField::none;
        else
            f[i].kind = PatternField::value, f[i].v = values[i];
    }
}

std::string withoutDots(const std::string &s) {
    std::string out;
    for (char ch : s)
        if (ch != '.') out += ch;
    return out;
}

std::string categoryName(int32_t a) {
    switch (a) {
        case 1:
            return "Substanz";
        case 2:
            return "Mensch";
        case 3:
            return "Tier";
        case 4:
            return "Pflanze";
        default:
            return "Unbekannt";
    }
}

// Collects matching groups, then matching sequences, then one entry for each category seen among
// them, and sorts the whole by a text key. Order 0 is ascending by ID, 1 descending by ID, 2
// ascending by name, and any other value descending by name.
bool examine(Connection &c, const std::string &pattern, int32_t order) {
    PatternField f[4];
    parsePattern(pattern, f);
    // The old listing goes first, so it is not left standing if building the new one throws.
    finishDb(c);
    Db &db = dbOf(c);
    uint64_t categories = 0;
    auto mark = [&](int32_t a) {
        // One bit per category number. The range test is needed because shifting a 64-bit value by
        // a negative count or by 64 and more is undefined.
        if (a >= 0 && a < 64) categories |= uint64_t(1) << a;
    };
    struct Remembered {
        std::string digits;  // first four characters of the group's ID text
        std::string name;
    };
    std::vector<Remembered> remembered;
    std::vector<ResultEntry> out;
    for (const Group &g : db.groups) {
        // Groups are tested on the first two fields only; the last two fields of the pattern
        // affect sequences alone.
        if (!f[0].matches(g.a) || !f[1].matches(g.b)) continue;
        ResultEntry e;
        e.type = kEntryGroup;
        e.id = common::formatGroupId({g.a, g.b, 0, 0});
        e.name = g.name;
        out.push_back(e);
        mark(g.a);
        // Kept for the name order, where a sequence needs the name of its group. A sequence that
        // passes the pattern has passed the same two field tests, so its group, if there is one,
        // is in this list.
        remembered.push_back({e.id.substr(0, 4), g.name});
    }
    for (const Sequence &s : db.seqs) {
        if (!f[0].matches(s.a) || !f[1].matches(s.b) || !f[2].matches(s.c) || !f[3].matches(s.d)) continue;
        ResultEntry e;
        e.type = kEntrySequence;
        e.id = common::formatSeqId({s.a, s.b, s.c, s.d});
        e.name = s.name;
        out.push_back(e);
        mark(s.a);
    }
    // Runs after both loops because only they know which categories occur; a category without a
    // match is not listed.
    for (int32_t a = 0; a < 64; ++a) {
        if (!(categories & (uint64_t(1) << a))) continue;
        out.push_back({kEntryCategory, common::formatCategoryId(a), categoryName(a), {}});
    }
    const bool byId = order == 0 || order == 1;
    for (ResultEntry &e : out) {
        const common::SeqId id = common::parseSeqId(e.id);
        const std::string digit = std::to_string(id.a);
        const std::string groupDigits = withoutDots(e.id.substr(0, 4));
        switch (e.type) {
            case kEntryCategory:
                // In ID order the keys nest: category "1", group "105", sequence "1050123" for
                // 1.05.0123.4. A shorter text sorts before a longer one that begins with it, so
                // ascending order puts each parent ahead of its children, and descending order
                // puts it after them.
                e.sortKey = digit;
                break;
            case kEntryGroup:
                // By name, the leading digit keeps categories together, and the group digits
                // behind the name keep groups of equal name apart.
                e.sortKey = byId ? groupDigits : digit + e.name + groupDigits;
                break;
            default: {
                const std::string seqDigits = withoutDots(e.id.substr(0, 9));
                if (byId) {
                    e.sortKey = seqDigits;
                    break;
                }
                const Remembered *g = nullptr;
                for (const Remembered &r : remembered)
                    if (r.digits == e.id.substr(0, 4)) {
                        g = &r;
                        break;
                    }
                // With a known group the key begins with that group's complete key, so the
                // sequence sorts behind its group and among its siblings by name. Without one it
                // takes its place in the category by its own name.
                e.sortKey =
                    g ? digit + g->name + groupDigits + e.name + seqDigits : digit + e.name + seqDigits;
                break;
            }
        }
    }
    // Entries with equal keys keep the order in which they were collected. The descending case
    // swaps the operands instead of reversing the result, which keeps that true there as well.
    if (order == 0 || order == 2)
        std::stable_sort(out.begin(), out.end(),
                         [](const ResultEntry &x, const ResultEntry &y) { return x.sortKey < y.sortKey; });
    else
        std::stable_sort(out.begin(), out.end(),
                         [](const ResultEntry &x, const ResultEntry &y) { return y.sortKey < x.sortKey; });
    db.results = std::move(out);
    db.cursor = -1;
    return true;
}

// Null before the first OPX_NextLightSeq, after the end of the listing, and after finishDb(). The
// pointer is valid until the listing is replaced or cleared.
const ResultEntry *atCursor(Connection &c) {
    Db &db = dbOf(c);
    if (db.cursor < 0 || db.cursor >= long(db.results.size())) return nullptr;
    return &db.results[size_t(db.cursor)];
}

// ---- Reading and writing the image ----
bool readDb(Connection &c, int32_t *progress) {
    // Comes before any check or transfer, so every failure below leaves an empty database and not
    // the previous one.
    clearDb(c);
    if (!lightSeqDevice(c)) return false;
    const int n = seqdb::directoryCapacity(c.deviceType);
    std::vector<uint8_t> header(seqdb::kHeaderSize, 0), groupDir(size_t(n) * seqdb::kEntrySize, 0),
        seqDir(size_t(n) * seqdb::kEntrySize, 0);
    if (!enterMaintenance(c)) return false;
    // The header has to come first, since it tells where the two directories lie. Only header and
    // directories are read here; the records follow on demand through loadSequence().
    if (!etpRead(c, 4, seqdb::kImageBase, header.data(), seqdb::kHeaderSize, nullptr)) return false;
    int32_t groupAt = 0, seqAt = 0;
    if (!seqdb::headerIntact(header.data()) || !seqdb::directoryOffsets(header.data(), n, groupAt, seqAt)) {
        // The device answered properly and only its data is bad, so it is returned to its normal
        // task before 8004 is set.
        if (!handBack(c)) return false;
        setError(8004);
        return false;
    }
    // The two directories share the progress value: the groups run it from 0 to 50, the sequences
    // from 51 to 100.
    OPX_PROGRESS first{progress, 0, 50}, second{progress, 51, 100};
    if (!etpRead(c, 4, seqdb::kImageBase + uint32_t(groupAt), groupDir.data(), uint32_t(groupDir.size()),
                 &first) ||
        !etpRead(c, 4, seqdb::kImageBase + uint32_t(seqAt), seqDir.data(), uint32_t(seqDir.size()),
                 &second) ||
        !handBack(c))
        return false;
    // Built aside and taken over whole, so that a read failing on the way (damage, no memory)
    // leaves the database empty.
    std::vector<Group> groups;
    std::vector<Sequence> seqs;
    // Decoding works on the buffers alone and runs after the device was handed back, so damage
    // found here needs no further traffic.
    if (!seqdb::readDirectories(groupDir.data(), seqDir.data(), n, groupAt, seqAt, groups, seqs)) {
        setError(8004);
        return false;
    }
    Db &db = dbOf(c);
    db.groups = std::move(groups);
    db.seqs = std::move(seqs);
    syncCount(c, db);
    return true;
}

// Moves records that are in the way, lets buildWrite() plan the blocks, sends them in order with
// the header last, and then clears the pending flags. Records already in the data area are not
// marked for rewriting.
bool writeDb(Connection &c, int32_t *progress) {
    if (!lightSeqDevice(c)) return false;
    const int n = seqdb::directoryCapacity(c.deviceType);
    const seqdb::Layout lay = seqdb::fixedLayout(n);
    Db &db = dbOf(c);
    if (!enterMaintenance(c)) return false;
    // A database laid out by someone else may keep records where this layout puts its header and
    // directories; such records are written anew into the data area so that nothing is lost.
    for (Sequence &s : db.seqs) {
        // Pending sequences are going to be placed anyway, and records at or beyond dataStart do
        // not collide with the header and directories.
        if ((s.state & seqdb::kPending) || s.offset >= lay.dataStart) continue;
        // The record must be in memory before its old place is given up, because the directories
        // written later may cover it.
        if (!(s.state & seqdb::kLoaded)) {
            bool damaged = false;
            if (!readRecord(c, s, damaged)) return false;
            if (damaged) {
                if (!handBack(c)) return false;
                setError(8004);
                return false;
            }
        }
        // Pending with offset 0 is the same state a newly added sequence has, so the planning
        // treats both alike.
        s.state |= seqdb::kPending;
        s.offset = 0;
    }
    std::vector<seqdb::Block> blocks;
    // Returns 0 or the error code to report, and fills blocks with the pieces to send.
    const int32_t planned = seqdb::buildWrite(n, db.groups, db.seqs, blocks);
    if (planned != 0) {
        unplacePending(db);
        blocks.clear();
        // Nothing has reached the device yet: hand it back before reporting.
        if (!handBack(c)) return false;
        setError(planned);
        return false;
    }
    // With verification every block is read back and compared: the records and directories
    // before the header goes out, so that a database that did not arrive as sent keeps the zero
    // header and reads as damaged; the header itself after it was written.
    const bool verify = rt().verifyWrites;
    int64_t total = 0;
    // Each byte counts once for writing and, with verification, once more for reading back: 300
    // bytes of blocks make a total of 600.
    for (const seqdb::Block &b : blocks) total += int64_t(b.bytes.size()) * (verify ? 2 : 1);
    int64_t before = 0;
    // Gives the next len bytes their share of the progress and advances the position. With a total
    // of 400, 100 bytes done and a length of 100, the span is 25 to 50. The 64-bit type keeps the
    // multiplication by 100 from overflowing.
    auto range = [&](int64_t len) {
        OPX_PROGRESS p{progress, int32_t(before * 100 / total), int32_t((before + len) * 100 / total)};
        before += len;
        return p;
    };
    // Code 0 stands for a failed transfer: no code is set here and no hand-back is tried. Any
    // other code means the device still answers, so it is handed back first and the code set
    // afterwards.
    auto fail = [&](int32_t code) {
        unplacePending(db);
        if (code) {
            if (!handBack(c)) return false;
            setError(code);
        }
        return false;
    };
    // The return value tells whether the transfer worked, same whether the content matched; the
    // two need different handling in fail().
    auto readsBack = [&](const seqdb::Block &b, bool &same) {
        std::vector<uint8_t> back(b.bytes.size(), 0);
        OPX_PROGRESS p = range(int64_t(back.size()));
        if (!etpRead(c, 4, seqdb::kImageBase + b.offset, back.data(), uint32_t(back.size()), &p))
            return false;
        same = back == b.bytes;
        return true;
    };
    // A block that did not read back as sent is written and read once more.
    auto verified = [&](const seqdb::Block &b, bool &same) {
        if (!readsBack(b, same)) return false;
        if (same) return true;
        if (!etpWrite(c, 4, seqdb::kImageBase + b.offset, b.bytes.data(), uint32_t(b.bytes.size()), nullptr))
            return false;
        return readsBack(b, same);
    };
    // Relies on buildWrite() putting the header last and returning at least one block.
    const size_t headerBlock = blocks.size() - 1;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const seqdb::Block &b = blocks[i];
        // Runs once, just before the header is sent, and covers all blocks ahead of it.
        if (verify && i == headerBlock) {
            for (size_t k = 0; k < headerBlock; ++k) {
                bool same = false;
                if (!verified(blocks[k], same)) return fail(0);
                if (!same) return fail(8008);
            }
        }
        OPX_PROGRESS p = range(int64_t(b.bytes.size()));
        if (!etpWrite(c, 4, seqdb::kImageBase + b.offset, b.bytes.data(), uint32_t(b.bytes.size()), &p))
            return fail(0);
    }
    if (verify) {
        bool same = false;
        if (!verified(blocks[headerBlock], same)) return fail(0);
        if (!same) {
            // A header that is not the one sent must not stand: zero it again.
            const std::vector<uint8_t> zeros(seqdb::kHeaderSize, 0);
            if (!etpWrite(c, 4, seqdb::kImageBase, zeros.data(), seqdb::kHeaderSize, nullptr)) return fail(0);
            return fail(8008);
        }
    }
    blocks.clear();
    // The database is on the device now: its sequences are no longer pending, even when handing
    // the device back fails, which is then reported as such.
    for (Sequence &s : db.seqs) s.state &= ~uint32_t(seqdb::kPending);
    if (!handBack(c)) {
        // Has its own code because the data did arrive; only the return to the normal task failed.
        setError(8007);
        return false;
    }
    return true;
}

// Changes the copy in memory only; OPX_WriteLightSeqDB sends it. All checks come before the first
// change, so refused input leaves groups and sequences as they were.
bool addSequence(Connection &c, const char *idText, const char *groupName, const char *name,
                 const uint8_t *elements, int32_t length, const uint8_t *appData, int32_t appLength) {
    if (!lightSeqDevice(c)) return false;
    Db &db = dbOf(c);
    if (int64_t(db.seqs.size()) >= seqdb::directoryCapacity(c.deviceType)) {
        setError(8001);
        return false;
    }
    if (length > seqdb::kMaxElements) {
        setError(8002);
        return false;
    }
    if (appLength > seqdb::kAppDataSize) {
        setError(8003);
        return false;
    }
    const common::SeqId id = common::parseSeqId(idOrEmpty(idText));
    // An ID outside a 1-9, b 0-99, c 0-9999, d 0-9 has no numeric form the device can keep (it
    // would be an empty slot or run into the next field), an element above 15 no 4-bit form.
    bool valid = id.a >= 1 && id.a <= 9 && id.b >= 0 && id.b <= 99 && id.c >= 0 && id.c <= 9999 &&
                 id.d >= 0 && id.d <= 9 && length >= 0 && (elements || length == 0);
    // Depends on the checks above: with a null pointer or a negative length, valid is already
    // false and no element is read.
    for (int32_t i = 0; valid && i < length; ++i) valid = elements[i] <= 15;
    if (!valid) {
        setError(1017);
        return false;
    }
    Group g{id.a, id.b, idOrEmpty(groupName), {}};
    auto git = std::find_if(db.groups.begin(), db.groups.end(),
                            [&](const Group &x) { return x.a == id.a && x.b == id.b; });
    // The group name belongs to the group, not the sequence, so adding a sequence under another
    // name renames the group for all its sequences.
    if (git != db.groups.end())
        *git = std::move(g);
    else
        db.groups.push_back(std::move(g));
    Sequence s;
    s.a = id.a;
    s.b = id.b;
    s.c = id.c;
    s.d = id.d;
    s.name = idOrEmpty(name);
    s.date = clock().localDateValue();
    // Loaded, so that the getters answer from memory; pending, so that the next write gives the
    // record a place.
    s.state = seqdb::kPending | seqdb::kLoaded;
    s.offset = 0;
    s.length = length;
    s.elements.assign(elements, elements + length);
    // The length was limited to kAppDataSize above. Bytes beyond appLength keep their initial
    // value.
    if (appData && appLength >= 1) std::memcpy(s.app.data(), appData, size_t(appLength));
    // Adding 1.05.0123.7 replaces an existing 1.05.0123.4, since the fourth field is not part of
    // the match. The replacement keeps the position in the list.
    if (Sequence *old = findSequence(db, id.a, id.b, id.c))
        *old = std::move(s);
    else
        db.seqs.push_back(std::move(s));
    syncCount(c, db);
    return true;
}

// Call it after the sequences were erased: one remaining sequence with the same first two fields
// keeps the group.
void removeGroupIfEmpty(Db &db, int32_t a, int32_t b) {
    for (const Sequence &s : db.seqs)
        if (s.a == a && s.b == b) return;
    db.groups.erase(std::remove_if(db.groups.begin(), db.groups.end(),
                                   [&](const Group &g) { return g.a == a && g.b == b; }),
                    db.groups.end());
}

}  // namespace

bool initLightSeqDb() {
    dbs().clear();
    return true;
}

void closeLightSeqDb(Connection &c) {
    dbs().erase(c.handle);
}

void resetLightSeqDb() {
    dbs().clear();
}

// Uses find() and not dbOf(), which would create an entry for the handle merely by asking. Listing
// entries count as well as groups and sequences.
size_t lightSeqRecordsHeld(uintptr_t handle) {
    auto it = dbs().find(handle);
    return it == dbs().end() ? 0
                             : it->second.groups.size() + it->second.seqs.size() + it->second.results.size();
}

}  // namespace opx

using namespace opx;

extern "C" {

// The two whole-database transfers enter with onConnected(); the exports that work on the copy in
// memory use onKnown().
OPX_API uint8_t OPX_CALL OPX_ReadLightSeqDB(OPX_CONNECTION connection, int32_t *progress) {
    return enter(onConnected(), connection, uint8_t(0), [&](Connection &c) { return readDb(c, progress); });
}

OPX_API uint8_t OPX_CALL OPX_WriteLightSeqDB(OPX_CONNECTION connection, int32_t *progress) {
    return enter(onConnected(), connection, uint8_t(0), [&](Connection &c) {
        try {
            return writeDb(c, progress);
        } catch (...) {
            // An exception, such as a failed allocation, bypasses the clean-up inside writeDb().
            // The offsets of pending sequences are reset here, because those records may not be on
            // the device, and the exception then goes on to the caller.
            unplacePending(dbOf(c));
            throw;
        }
    });
}

// The database on the device stays as it is until the empty copy is written.
OPX_API uint8_t OPX_CALL OPX_ClearLightSeqDB(OPX_CONNECTION connection) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        clearDb(c);
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_AddLightSeq(OPX_CONNECTION connection, const char *id, const char *groupName,
                                         const char *name, const uint8_t *elements, int32_t length,
                                         const uint8_t *appData, int32_t appDataLength) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        return addSequence(c, id, groupName, name, elements, length, appData, appDataLength);
    });
}

// The fourth ID field is ignored, and an ID that is not present still counts as success.
OPX_API uint8_t OPX_CALL OPX_DeleteLightSeq(OPX_CONNECTION connection, const char *id) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        Db &db = dbOf(c);
        const common::SeqId k = common::parseSeqId(idOrEmpty(id));
        db.seqs.erase(
            std::remove_if(db.seqs.begin(), db.seqs.end(),
                           [&](const Sequence &s) { return s.a == k.a && s.b == k.b && s.c == k.c; }),
            db.seqs.end());
        // Has to follow the erase, or the deleted sequence would still keep its group alive.
        removeGroupIfEmpty(db, k.a, k.b);
        syncCount(c, db);
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_DeleteLightSeqGroup(OPX_CONNECTION connection, const char *groupId) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        Db &db = dbOf(c);
        const common::SeqId k = common::parseSeqId(idOrEmpty(groupId));
        db.seqs.erase(std::remove_if(db.seqs.begin(), db.seqs.end(),
                                     [&](const Sequence &s) { return s.a == k.a && s.b == k.b; }),
                      db.seqs.end());
        // No sequence of the group is left at this point, so the group is removed in any case.
        removeGroupIfEmpty(db, k.a, k.b);
        syncCount(c, db);
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_ExamineLightSeqDB(OPX_CONNECTION connection, const char *pattern,
                                               int32_t order) {
    return enter(onKnown(), connection, uint8_t(0),
                 [&](Connection &c) { return examine(c, idOrEmpty(pattern), order); });
}

// The cursor starts at -1, so the first call moves to entry 0. Running past the end returns 0 and
// sets the cursor back to -1, and a further call starts over: with two entries the results are 1,
// 1, 0, 1.
OPX_API uint8_t OPX_CALL OPX_NextLightSeq(OPX_CONNECTION connection) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        Db &db = dbOf(c);
        const long next = db.cursor < 0 ? 0 : db.cursor + 1;
        if (next >= long(db.results.size())) {
            db.cursor = -1;
            return false;
        }
        db.cursor = next;
        return true;
    });
}

// The buffer is shared by all connections and overwritten by the next call. It is emptied before
// enter(), so a refused call returns an empty text and not the previous one.
OPX_API const char *OPX_CALL OPX_LightSeqEntryID(OPX_CONNECTION connection) {
    static std::string buffer;
    buffer.clear();
    return enter(onKnown(), connection, buffer.c_str(), [&](Connection &c) {
        if (const ResultEntry *e = atCursor(c)) buffer = e->id;
        // Asks for the pointer again, because the assignment may have moved the text to new
        // storage.
        return buffer.c_str();
    });
}

OPX_API const char *OPX_CALL OPX_LightSeqEntryName(OPX_CONNECTION connection) {
    static std::string buffer;
    buffer.clear();
    return enter(onKnown(), connection, buffer.c_str(), [&](Connection &c) {
        if (const ResultEntry *e = atCursor(c)) buffer = e->name;
        return buffer.c_str();
    });
}

OPX_API int32_t OPX_CALL OPX_LightSeqEntryType(OPX_CONNECTION connection) {
    return enter(onKnown(), connection, int32_t(0), [&](Connection &c) {
        const ResultEntry *e = atCursor(c);
        return e ? e->type : 0;
    });
}

OPX_API uint8_t OPX_CALL OPX_FinishLightSeqDB(OPX_CONNECTION connection) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        finishDb(c);
        return true;
    });
}

// Answered from memory without reading the record. A missing ID gives 0 as well, but with error
// 8006.
OPX_API int32_t OPX_CALL OPX_GetLightSeqLen(OPX_CONNECTION connection, const char *id) {
    return enter(onKnown(), connection, int32_t(0), [&](Connection &c) {
        const Sequence *s = lookup(dbOf(c), id);
        return s ? s->length : 0;
    });
}

// Copies one byte per element, so the caller needs room for as many bytes as OPX_GetLightSeqLen
// returns.
OPX_API uint8_t OPX_CALL OPX_GetLightSeqData(OPX_CONNECTION connection, const char *id, uint8_t *buffer) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        Sequence *s = lookup(dbOf(c), id);
        // The ID and the pointer are checked first, so a call that cannot succeed causes no
        // traffic to the device.
        if (!s || !resultPointer(buffer) || !loadSequence(c, *s)) return false;
        if (s->length > 0) std::memcpy(buffer, s->elements.data(), size_t(s->length));
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_GetLightSeqTime(OPX_CONNECTION connection, const char *id, int32_t *time) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        Sequence *s = lookup(dbOf(c), id);
        if (!s || !resultPointer(time) || !loadSequence(c, *s)) return false;
        *time = s->date;
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_GetLightSeqAppData(OPX_CONNECTION connection, const char *id, uint8_t *buffer,
                                                int32_t length) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        // This limit also bounds the copy out of the fixed-size app data at the end.
        if (length > seqdb::kAppDataSize) {
            setError(8003);
            return false;
        }
        Sequence *s = lookup(dbOf(c), id);
        if (!s) return false;
        // Without a buffer or a length the call only tests whether the sequence exists, and the
        // device is not asked.
        if (!buffer || length < 1) return true;
        if (!loadSequence(c, *s)) return false;
        std::memcpy(buffer, s->app.data(), size_t(length));
        return true;
    });
}

}  // extern "C"
