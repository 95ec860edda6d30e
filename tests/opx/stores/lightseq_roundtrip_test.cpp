// Random sequences of add, replace, delete and group delete, written to a simulated device and read
// back through a fresh connection: the device must give back exactly what the library held, with
// names cut to 15 characters and umlauts folded as the device's character set does. And writes
// interrupted at a random byte: the device then holds either a database the next read reports as
// damaged or the complete new one (or, when the fault came before anything reached the flash, the
// complete old one), never a mixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "stores_fixture.h"

namespace {

using namespace storetest;

// What the test expects of one sequence. The last digit of the ID is kept here and not in the key,
// because a sequence is found by the first three numbers and a replacement may change the digit.
struct ModelSeq {
    int32_t d = 0;
    std::string name;  // Windows-1252, as given
    Bytes elements;
    Bytes app;  // 64 bytes
    // Date value of the virtual clock when the sequence was added or last replaced.
    int32_t date = 0;
};

using Key = std::tuple<int32_t, int32_t, int32_t>;  // a, b, c

// The test's own copy of the database, changed in step with the library. A group is present
// exactly as long as it holds a sequence.
struct Model {
    std::map<Key, ModelSeq> seqs;
    std::map<std::pair<int32_t, int32_t>, std::string> groups;  // (a, b) -> name
};

// What a name looks like after a trip through the directories.
std::string deviceRoundTrip(const std::string &name) {
    // Cutting and folding both work on single Windows-1252 bytes. Applying the function to its own
    // result changes nothing, so names can pass through it after every round.
    std::string out = name.substr(0, 15);
    for (char &ch : out) {
        // Where char is signed, 0xC4 would be negative and match none of the labels without the
        // cast.
        switch (uint8_t(ch)) {
            // Capital, small letter and bracket share one character on the device, so all three
            // come back as the small umlaut.
            case 0xC4:
            case 0xE4:
            case '[':
                ch = char(0xE4);
                break;
            case 0xD6:
            case 0xF6:
            case '\\':
                ch = char(0xF6);
                break;
            case 0xDC:
            case 0xFC:
            case ']':
                ch = char(0xFC);
                break;
            case 0xB0:
            case '^':
                ch = char(0xB0);
                break;
            // Other characters, among them the sharp s and accented letters, come back unchanged.
            default:
                break;
        }
    }
    return out;
}

// Pads to fixed widths, so (1, 9, 7) with digit 3 becomes "1.09.0007.3", the form in which the
// library lists it.
std::string idText(const Key &k, int32_t d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%02d.%04d.%d", std::get<0>(k), std::get<1>(k), std::get<2>(k), d);
    return buf;
}

// Index 0 doubles as the name for every number outside 1 to 4.
const char *categoryName(int32_t a) {
    static const char *const names[] = {"Unbekannt", "Substanz", "Mensch", "Tier", "Pflanze"};
    return a >= 1 && a <= 4 ? names[a] : names[0];
}

// Applies random edits to the library and to a model side by side and compares the two before a
// write, after it and after reading back through a new connection.
class RoundTrip : public Stores {
protected:
    // Every random choice draws from this generator, so a seed repeats a run. Adding or removing a
    // single draw changes all that follows for that seed.
    std::mt19937 rng;
    size_t held = 0;  // most sequences a device held in a run

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // One name in four has 16 to 24 characters and must be cut; the others have 0 to 15, so empty
    // names occur too. The parts favour characters that the device folds.
    std::string randomName() {
        static const std::vector<std::string> parts = {w("Ä"), w("ä"), w("Ö"), w("ö"), w("Ü"), w("ü"), w("°"),
                                                       "[",    "]",    "a",    "B",    "c",    "Z",    "m",
                                                       " ",    "-",    "1",    w("ß"), w("é"), "x",    "Y"};
        std::string s;
        const int n = pick(0, 3) == 0 ? pick(16, 24) : pick(0, 15);
        for (int i = 0; i < n; ++i) s += parts[size_t(pick(0, int(parts.size()) - 1))];
        return s;
    }

    // One draw in ten takes a length from the edge list, three in ten stay at 40 or below, and the
    // rest range up to 2000, the longest length used here. Element values run from 0 to 15.
    Bytes randomElements() {
        static const int edges[] = {0, 1, 2, 839, 840, 1863, 1864, 1999, 2000};
        int n = 0;
        switch (pick(0, 9)) {
            case 0:
                n = edges[pick(0, 8)];
                break;
            case 1:
            case 2:
            case 3:
                n = pick(0, 40);
                break;
            default:
                n = pick(0, 2000);
                break;
        }
        Bytes v(static_cast<size_t>(n), 0);
        for (uint8_t &e : v) e = uint8_t(pick(0, 15));
        return v;
    }

    // One random change, applied to the library and to the model.
    void step(OPX_CONNECTION c, Model &m, size_t capacity) {
        // 0 to 74 adds or replaces, 75 to 95 deletes one sequence and 96 to 99 deletes a group. An
        // empty model always adds, so the deleting branches can rely on finding an entry.
        const int what = pick(0, 99);
        if (what < 75 || m.seqs.empty()) {
            // The narrow ranges make groups fill up and numbers repeat. The braces matter: they
            // fix the order of the draws from left to right, which a function call would not.
            Key k{pick(1, 4), pick(0, 11) * 9, pick(0, 2) == 0 ? pick(0, 9999) : pick(0, 40)};
            if (what % 3 == 0 && !m.seqs.empty()) {  // replace an existing one
                auto it = m.seqs.begin();
                std::advance(it, pick(0, int(m.seqs.size()) - 1));
                k = it->first;
            }
            ModelSeq s;
            s.d = pick(0, 9);
            s.name = randomName();
            s.elements = randomElements();
            // Shorter application data is filled up with zeros to 64 bytes. With length 0 the call
            // passes a null pointer, and 64 zeros are expected back.
            s.app.assign(64, 0);
            const int appLen = pick(0, 2) == 0 ? 0 : pick(1, 64);
            for (int i = 0; i < appLen; ++i) s.app[size_t(i)] = uint8_t(pick(0, 255));
            const std::string group = randomName();
            // At capacity even a replacement is refused with 8001, although it would not add an
            // entry. The model then stays as it is.
            const bool full = m.seqs.size() >= capacity;
            const uint8_t ok =
                OPX_AddLightSeq(c, idText(k, s.d).c_str(), group.c_str(), s.name.c_str(), s.elements.data(),
                                int32_t(s.elements.size()), appLen ? s.app.data() : nullptr, appLen);
            if (full) {
                ASSERT_EQ(ok, 0);
                ASSERT_EQ(lastError(), 8001);
                return;
            }
            ASSERT_EQ(ok, 1) << lastText();
            s.date = bus().clock().localDateValue();
            m.seqs[k] = s;
            // The group name given last applies to the whole group, including sequences added
            // earlier under another name.
            m.groups[{std::get<0>(k), std::get<1>(k)}] = group;
        } else if (what < 96) {
            auto it = m.seqs.begin();
            std::advance(it, pick(0, int(m.seqs.size()) - 1));
            // A copy, since the key is still needed after the entry is erased.
            const Key k = it->first;
            // The last digit is random on purpose: deletion goes by the first three numbers and
            // ignores it.
            ASSERT_EQ(OPX_DeleteLightSeq(c, idText(k, pick(0, 9)).c_str()), 1);
            m.seqs.erase(it);
            const auto g = std::make_pair(std::get<0>(k), std::get<1>(k));
            // A group disappears together with its last sequence, so look for another one in it.
            bool left = false;
            for (auto &kv : m.seqs)
                left |= std::get<0>(kv.first) == g.first && std::get<1>(kv.first) == g.second;
            if (!left) m.groups.erase(g);
        } else {
            auto it = m.groups.begin();
            std::advance(it, pick(0, int(m.groups.size()) - 1));
            const auto g = it->first;
            // Unpadded, "1.9" instead of "1.09"; the library must accept the short form.
            const std::string text = std::to_string(g.first) + "." + std::to_string(g.second);
            ASSERT_EQ(OPX_DeleteLightSeqGroup(c, text.c_str()), 1);
            for (auto s = m.seqs.begin(); s != m.seqs.end();)
                s = std::get<0>(s->first) == g.first && std::get<1>(s->first) == g.second ? m.seqs.erase(s)
                                                                                          : std::next(s);
            m.groups.erase(g);
        }
    }

    // The listing the library must give for the model, sorted for comparison.
    static std::vector<Listed> expected(const Model &m, bool throughDevice) {
        // Category rows are not stored in the model but derived from the groups. With
        // throughDevice set, the names are the cut and folded ones.
        std::vector<Listed> v;
        std::set<int32_t> cats;
        for (auto &[g, name] : m.groups) {
            char id[16];
            std::snprintf(id, sizeof id, "%d.%02d.x.x", g.first, g.second);
            v.push_back({2, id, u(throughDevice ? deviceRoundTrip(name) : name)});
            cats.insert(g.first);
        }
        for (auto &[k, s] : m.seqs)
            v.push_back({3, idText(k, s.d), u(throughDevice ? deviceRoundTrip(s.name) : s.name)});
        for (int32_t a : cats) v.push_back({1, std::to_string(a) + ".x.x.x", categoryName(a)});
        // Type and ID identify a row, so they are enough for a fixed order. sorted() must use the
        // same comparison, or equal listings would appear to differ.
        std::sort(v.begin(), v.end(), [](const Listed &x, const Listed &y) {
            return std::tie(x.type, x.id) < std::tie(y.type, y.id);
        });
        return v;
    }

    static std::vector<Listed> sorted(std::vector<Listed> v) {
        std::sort(v.begin(), v.end(), [](const Listed &x, const Listed &y) {
            return std::tie(x.type, x.id) < std::tie(y.type, y.id);
        });
        return v;
    }

    // A failed assertion leaves this function only; callers have to look at the failure state
    // before they go on.
    void checkContents(OPX_CONNECTION c, const Model &m) {
        for (auto &[k, s] : m.seqs) {
            const std::string id = idText(k, s.d);
            SCOPED_TRACE(id);
            ASSERT_EQ(OPX_GetLightSeqLen(c, id.c_str()), int32_t(s.elements.size()));
            ASSERT_EQ(elementsOf(c, id.c_str()), s.elements) << lastText();
            uint8_t app[64];
            ASSERT_EQ(OPX_GetLightSeqAppData(c, id.c_str(), app, 64), 1);
            ASSERT_EQ(Bytes(app, app + 64), s.app);
            int32_t date = 0;
            ASSERT_EQ(OPX_GetLightSeqTime(c, id.c_str(), &date), 1);
            ASSERT_EQ(date, s.date);
        }
    }

    // Runs three rounds of edit, write and read back on one device, each building on the contents
    // of the one before.
    void run(const std::string &modelName, uint32_t seed) {
        rng.seed(seed);
        int32_t dev = 0;
        OPX_CONNECTION c = plugIn(modelName, dev);
        ASSERT_NE(c, 0u);
        const size_t capacity = modelName == "korvex-micro5" ? 100 : 1000;
        ASSERT_EQ(OPX_ClearLightSeqDB(c), 1);
        Model m;
        for (int round = 0; round < 3; ++round) {
            // Up to 200 steps a round are enough to fill 100 entries; the larger database gets 100
            // to 600 steps.
            const int steps = capacity == 100 ? pick(20, 200) : pick(100, 600);
            for (int i = 0; i < steps; ++i) {
                step(c, m, capacity);
                if (HasFatalFailure()) return;
            }
            ASSERT_EQ(sorted(list(c)), expected(m, false));
            // Time passes before the write, but the model keeps the dates of the edits, and these
            // must come back.
            bus().clock().advanceUs(uint64_t(pick(1, 100)) * 1000000);
            ASSERT_EQ(OPX_WriteLightSeqDB(c, nullptr), 1) << lastText();
            ASSERT_EQ(sorted(list(c)), expected(m, false));  // memory unchanged by the write
            // Closing drops the library's copy, so what is read next can only come from the
            // device.
            ASSERT_EQ(OPX_CloseConnection(c), 1);
            c = connectAt(0x1011);
            ASSERT_NE(c, 0u);
            ASSERT_EQ(OPX_ReadLightSeqDB(c, nullptr), 1) << lastText();
            ASSERT_EQ(sorted(list(c)), expected(m, true));
            held = std::max(held, m.seqs.size());
            checkContents(c, m);
            if (HasFatalFailure()) return;
            // Go on with the names as the device gave them back.
            for (auto &kv : m.seqs) kv.second.name = deviceRoundTrip(kv.second.name);
            for (auto &kv : m.groups) kv.second = deviceRoundTrip(kv.second);
        }
    }
};

TEST_F(RoundTrip, RandomEditsOnAK10) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        SetUp();
        run("korvex-k10", seed);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(held, 200u);  // the runs reached real database sizes
}

TEST_F(RoundTrip, RandomEditsOnAMicro5) {
    for (uint32_t seed = 101; seed <= 124; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        SetUp();
        run("korvex-micro5", seed);
        if (HasFatalFailure()) return;
    }
    // Exact, because an add at 100 entries is refused and the model cannot grow past that.
    EXPECT_EQ(held, 100u);  // the capacity was reached
}

// ---- Interrupted writes ----

class Interrupted : public RoundTrip {
protected:
    // The first model is what the device holds when the write starts; the second is what the
    // library holds in memory and is about to write.
    struct Setup {
        int32_t dev = 0;
        OPX_CONNECTION c = 0;
        Model before, after;
    };

    // The same steps for the same seed: an old database on the device, read back through a fresh
    // connection, then random edits in memory.
    void prepare(uint32_t seed, Setup &s) {
        // Seeding here makes the dry run and the faulty run identical up to the write. Draws for
        // the fault must therefore come after this function.
        rng.seed(seed);
        s.c = plugIn("korvex-k10", s.dev);
        ASSERT_EQ(OPX_ClearLightSeqDB(s.c), 1);
        const int first = pick(0, 40);
        for (int i = 0; i < first; ++i) ASSERT_NO_FATAL_FAILURE(step(s.c, s.before, 1000));
        ASSERT_EQ(OPX_WriteLightSeqDB(s.c, nullptr), 1) << lastText();
        ASSERT_EQ(OPX_CloseConnection(s.c), 1);
        // The library's names are about to be replaced by those from the device, so the model
        // takes them over before it is copied and edited further.
        for (auto &kv : s.before.seqs) kv.second.name = deviceRoundTrip(kv.second.name);
        for (auto &kv : s.before.groups) kv.second = deviceRoundTrip(kv.second);
        s.c = connectAt(0x1011);
        ASSERT_EQ(OPX_ReadLightSeqDB(s.c, nullptr), 1) << lastText();
        s.after = s.before;
        const int edits = pick(1, 40);
        for (int i = 0; i < edits; ++i) ASSERT_NO_FATAL_FAILURE(step(s.c, s.after, 1000));
        // Byte counts and the search for the header request must cover the interrupted write
        // alone.
        bus().clearTrace();
    }

    // True when the first block of the zero block over the header reached the device.
    static bool headerTouched(const Bytes &h2d) {
        // The first 11 bytes of the 12-byte request: class 4, address 0x00100000 with the low byte
        // first, length 85. The last byte is left out of the search.
        const Bytes req = {0xD1, 2, 4, 0x00, 0x00, 0x10, 0x00, 85, 0, 0, 0};
        auto it = std::search(h2d.begin(), h2d.end(), req.begin(), req.end());
        // Behind the 12 request bytes the first block takes 66: "K", 64 data bytes and the
        // checksum. Fewer bytes mean that the block was cut off.
        return it != h2d.end() && h2d.end() - it >= 12 + 66;
    }

    // Lists and reads the device through a new connection and compares with a model.
    bool deviceHolds(OPX_CONNECTION c, const Model &m) {
        // A different listing just returns false, which lets the caller try the other model. A
        // difference in the contents behind an equal listing is recorded as a test failure at
        // once.
        if (sorted(list(c)) != expected(m, true)) return false;
        checkContents(c, m);
        return !HasFailure();
    }
};

TEST_F(Interrupted, FaultAtARandomByteNeverLeavesAMixture) {
    int outcomes[3] = {};  // damaged, new, old
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Dry run: how many bytes the write moves.
        SetUp();
        Setup dry;
        ASSERT_NO_FATAL_FAILURE(prepare(seed, dry));
        ASSERT_EQ(OPX_WriteLightSeqDB(dry.c, nullptr), 1) << lastText();
        // These totals set the range from which the position of the fault is drawn, so that it
        // falls within the write.
        const size_t h2d = hostBytes(dry.dev).size();
        const size_t d2h = bus().traceBytes(sim::Dir::DeviceToHost, dry.dev).size();

        SetUp();
        Setup s;
        ASSERT_NO_FATAL_FAILURE(prepare(seed, s));
        sim::FaultPlan &f = stores(s.dev).faults();
        // The five kinds take turns, so 40 seeds give eight runs of each.
        const int kind = int(seed % 5);
        bool unplug = false;
        switch (kind) {
            case 0:
                f.unplugAfter(uint64_t(pick(1, int(h2d))), sim::Dir::HostToDevice);
                unplug = true;
                break;
            case 1:
                f.unplugAfter(uint64_t(pick(1, int(d2h))), sim::Dir::DeviceToHost);
                unplug = true;
                break;
            case 2:
                f.byteAt(sim::ByteFault::Corrupt, uint64_t(pick(0, int(d2h) - 1)), uint32_t(pick(1, 255)));
                break;
            case 3:
                f.byteAt(sim::ByteFault::Drop, uint64_t(pick(0, int(d2h) - 1)));
                break;
            default:
                f.bitErrors(seed, 0.002, false, true);
                break;
        }
        const uint8_t wrote = OPX_WriteLightSeqDB(s.c, nullptr);
        // Fetched at once, before later library calls can replace it.
        const int32_t error = lastError();
        // Taken before the write is repeated below, since the second attempt would put its own
        // header request into the trace.
        const bool touched = headerTouched(hostBytes(s.dev));
        if (!wrote) {
            EXPECT_NE(error, 0);
            // Memory as before the call.
            EXPECT_EQ(sorted(list(s.c)), expected(s.after, false));
        }
        // Removes a fault that has not struck yet, so that it cannot disturb the repeated write or
        // the check.
        f.clear();
        if (!wrote && !unplug) {
            // The connection still works: writing again gives the new database.
            ASSERT_EQ(OPX_WriteLightSeqDB(s.c, nullptr), 1) << lastText();
        }
        ASSERT_EQ(OPX_CloseConnection(s.c), 1);
        if (!bus().device(s.dev)->attached()) {
            ASSERT_TRUE(bus().replug(s.dev));
        }
        OPX_CONNECTION fresh = connectAt(0x1011);
        ASSERT_NE(fresh, 0u) << lastText();
        // The new database as the device should return it, with cut and folded names.
        Model now = s.after;
        for (auto &kv : now.seqs) kv.second.name = deviceRoundTrip(kv.second.name);
        for (auto &kv : now.groups) kv.second = deviceRoundTrip(kv.second);
        // Damage is acceptable only as error 8004 and only if the write had reported its failure.
        if (!OPX_ReadLightSeqDB(fresh, nullptr)) {
            EXPECT_EQ(lastError(), 8004) << lastText();
            EXPECT_FALSE(wrote);
            ++outcomes[0];
        } else if (deviceHolds(fresh, now)) {
            ++outcomes[1];
        } else {
            // The old database may remain only when the write failed before its first block
            // reached the header.
            ASSERT_FALSE(wrote);
            EXPECT_FALSE(touched);
            EXPECT_TRUE(deviceHolds(fresh, s.before)) << "the device holds neither database";
            ++outcomes[2];
        }
        if (HasFatalFailure()) return;
    }
    // The seeds reach both kinds of outcome (not a count target: a check that faults were hit).
    EXPECT_GT(outcomes[0], 0);
    EXPECT_GT(outcomes[1], 0);
}

}  // namespace
