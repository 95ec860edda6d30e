// The NF-wave program database: up to eight programs per connection in memory, checked when they
// are added, and the 64-byte program table at class 4, address 0xC0000.
#include <map>
#include <new>
#include <vector>

#include "access/device.h"
#include "common/checksum.h"
#include "frame/entry.h"
#include "frame/runtime.h"
#include "opx.h"
#include "stores/nfwave_image.h"
#include "stores/stores.h"
#include "transport/transport.h"

namespace opx {

namespace {

using nfwave::Program;

// Holds the programs of each connection in a map from slot index to program, which the exported
// functions fill, list and query without touching the device. Only reading and writing the table
// use the link, between enterMaintenance and handBack. Both manual adding and reading go through
// addProgram, so the same checks apply to either source. A listing is a copy of the indices with a
// cursor; the values are then fetched by index, so a program deleted in between is reported as
// unknown.
struct NfDb {
    std::map<int32_t, Program> programs;  // by index
    std::vector<int32_t> results;
    long cursor = -1;
};

std::map<uintptr_t, NfDb> &nfDbs() {
    static std::map<uintptr_t, NfDb> m;
    return m;
}

// Makes an empty database for a handle on first use. References remain usable until closeNfWave,
// initNfWave or resetNfWave removes the entry.
NfDb &nfOf(const Connection &c) {
    return nfDbs()[c.handle];
}

bool nfDevice(const Connection &c) {
    return requireCapability(c, kCapNfWave);
}

bool addProgram(Connection &c, int32_t index, const Program &p) {
    NfDb &db = nfOf(c);
    // -1 asks for the lowest free index. With 0, 1 and 3 taken it becomes 2; with all slots taken
    // the search ends at kSlots, which the range check below refuses with 12001.
    if (index == -1) {
        index = 0;
        while (db.programs.count(index)) ++index;
    }
    if (!nfDevice(c)) return false;
    if (index < 0 || index >= nfwave::kSlots) {
        setError(12001);
        return false;
    }
    // The check comes before operator[] because that would create the slot, and a refused program
    // would then leave an entry behind.
    const int32_t problem = nfwave::check(p);
    if (problem) {
        setError(problem);
        return false;
    }
    Program &slot = db.programs[index];
    slot.wave = p.wave;
    slot.frequency = p.frequency;
    slot.power = p.power;
    slot.duration = p.duration;
    // Wave 3 is described by a pulse width, the others by puls and pause. Only the matching fields
    // are copied; the remaining ones of the slot are not touched.
    if (p.wave == 3) {
        slot.pulseWidth = p.pulseWidth;
    } else {
        slot.puls = p.puls;
        slot.pause = p.pause;
    }
    return true;
}

// The command goes out only after the task change succeeded. It precedes the table transfers, and
// handBack follows them.
bool enterMaintenance(Connection &c) {
    return etpSetTask(c, 0, 0, 0) && etpDeviceCommand(c, 1, 3);
}
bool handBack(Connection &c) {
    return etpSetTask(c, 1, 2, 1);
}

bool readPrograms(Connection &c, int32_t *progress) {
    std::vector<uint8_t> image(nfwave::kImageSize, 0);
    OPX_PROGRESS p{progress, 0, 100};
    // The chain stops at the first failure. The programs in memory are cleared only after all
    // three steps, so a failed read keeps the earlier ones.
    if (!enterMaintenance(c) || !etpRead(c, 4, nfwave::kAddress, image.data(), nfwave::kImageSize, &p) ||
        !handBack(c))
        return false;
    nfOf(c).programs.clear();
    // A slot takes 8 bytes, so slot 3 starts at byte 24. The index is passed explicitly, which
    // keeps each program in its device slot even when slots before it are empty.
    for (int32_t i = 0; i < nfwave::kSlots; ++i) addProgram(c, i, nfwave::decodeSlot(image.data() + 8 * i));
    clearError();  // slots that fail the checks (empty ones among them) are skipped silently
    return true;
}

// The whole table goes to the device every time, empty slots as zeros, so that a deleted program
// cannot come back at the next read. The table is a single ETP block, which the device takes whole
// or not at all. With verification the table is read back; one that differs is written once more
// before the write is given up.
bool writePrograms(Connection &c, int32_t *progress) {
    NfDb &db = nfOf(c);
    std::vector<uint8_t> image(nfwave::kImageSize, 0);
    // The image starts as zeros and only existing programs are encoded into it. The indices were
    // range-checked by addProgram, so 8 * index stays inside the table.
    for (const auto &[index, program] : db.programs) nfwave::encodeSlot(program, image.data() + 8 * index);
    if (!enterMaintenance(c)) return false;
    // Without verification the loop ends after its first write. With it there are at most two
    // rounds of writing and comparing.
    const int attempts = rt().verifyWrites ? 2 : 1;
    for (int attempt = 1;; ++attempt) {
        // Made anew in each round, so progress starts again at 0 when the table is written a
        // second time.
        OPX_PROGRESS p{progress, 0, 100};
        if (!etpWrite(c, 4, nfwave::kAddress, image.data(), nfwave::kImageSize, &p)) return false;
        if (!rt().verifyWrites) break;
        std::vector<uint8_t> back(nfwave::kImageSize, 0);
        if (!etpRead(c, 4, nfwave::kAddress, back.data(), nfwave::kImageSize, nullptr)) return false;
        if (back == image) break;
        // Reached only when the table read back differs. After the first round the loop goes on;
        // after the second the device is handed back and then 12011 is set.
        if (attempt == attempts) {
            if (!handBack(c)) return false;
            setError(12011);
            return false;
        }
    }
    // The programs are on the device; a hand-back that fails now is reported as such.
    if (!handBack(c)) {
        setError(12010);
        return false;
    }
    return true;
}

// Looks the index up with find, so a query does not create a slot. The pointer is valid until that
// program is erased or the map cleared.
const Program *programArg(Connection &c, int32_t index) {
    NfDb &db = nfOf(c);
    auto it = db.programs.find(index);
    if (it == db.programs.end()) {
        setError(12009);
        return nullptr;
    }
    return &it->second;
}

// Shared body of the value getters: the member pointer selects the field to return. -1 is the
// answer for an unknown handle as well as for a missing program, and the latter also sets 12009.
int32_t programValue(uintptr_t handle, int32_t index, int32_t Program::*field) {
    return enter(onKnown(), handle, int32_t(-1), [&](Connection &c) {
        const Program *p = programArg(c, index);
        return p ? p->*field : -1;
    });
}

}  // namespace

bool initNfWave() {
    nfDbs().clear();
    return true;
}

void closeNfWave(Connection &c) {
    nfDbs().erase(c.handle);
}

void resetNfWave() {
    nfDbs().clear();
}

// Counts through find so that the question itself leaves no empty database behind for the handle.
size_t nfWaveRecordsHeld(uintptr_t handle) {
    auto it = nfDbs().find(handle);
    return it == nfDbs().end() ? 0 : it->second.programs.size() + it->second.results.size();
}

}  // namespace opx

using namespace opx;

extern "C" {

OPX_API uint8_t OPX_CALL OPX_ReadNFWProgramDB(OPX_CONNECTION connection, int32_t *progress) {
    return enter(onConnected(kCapNfWave), connection, uint8_t(0),
                 [&](Connection &c) { return readPrograms(c, progress); });
}

OPX_API uint8_t OPX_CALL OPX_WriteNFWProgramDB(OPX_CONNECTION connection, int32_t *progress) {
    return enter(onConnected(kCapNfWave), connection, uint8_t(0),
                 [&](Connection &c) { return writePrograms(c, progress); });
}

// Only the programs in memory go; the table on the device changes at the next write, which then
// sends zeros for all slots.
OPX_API uint8_t OPX_CALL OPX_ClearNFWProgramDB(OPX_CONNECTION connection) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        nfOf(c).programs.clear();
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_AddNFWProgram(OPX_CONNECTION connection, int32_t index, int32_t wave,
                                           int32_t frequency, int32_t pulseWidth, int32_t power,
                                           int32_t duration, int32_t puls, int32_t pause) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        return addProgram(c, index, Program{wave, frequency, pulseWidth, power, duration, puls, pause});
    });
}

// Erasing an index that holds no program does nothing and still counts as success.
OPX_API uint8_t OPX_CALL OPX_DeleteNFWProgram(OPX_CONNECTION connection, int32_t index) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        nfOf(c).programs.erase(index);
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_ExamineNFWProgramDB(OPX_CONNECTION connection) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        NfDb &db = nfOf(c);
        db.results.clear();
        // The map is ordered by key, so the listing comes out in ascending index order without
        // sorting.
        for (const auto &kv : db.programs) db.results.push_back(kv.first);
        db.cursor = -1;
        return true;
    });
}

// Moves from before the first entry to the first one, so it is called before each
// OPX_NFWProgramEntryIndex. At the end it returns 0 and resets the cursor, and the next call
// begins again.
OPX_API uint8_t OPX_CALL OPX_NextNFWProgram(OPX_CONNECTION connection) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        NfDb &db = nfOf(c);
        const long next = db.cursor < 0 ? 0 : db.cursor + 1;
        if (next >= long(db.results.size())) {
            db.cursor = -1;
            return false;
        }
        db.cursor = next;
        return true;
    });
}

// -1 means that the cursor is on no entry. It cannot be confused with a listed program, whose
// index is 0 or more.
OPX_API int32_t OPX_CALL OPX_NFWProgramEntryIndex(OPX_CONNECTION connection) {
    return enter(onKnown(), connection, int32_t(-1), [&](Connection &c) {
        const NfDb &db = nfOf(c);
        if (db.cursor < 0 || db.cursor >= long(db.results.size())) return int32_t(-1);
        return db.results[size_t(db.cursor)];
    });
}

// Frees only the listing; the programs stay available to the getters and to a write.
OPX_API uint8_t OPX_CALL OPX_FinishNFWProgramDB(OPX_CONNECTION connection) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        NfDb &db = nfOf(c);
        db.results.clear();
        db.cursor = -1;
        return true;
    });
}

OPX_API int32_t OPX_CALL OPX_GetNFWProgramWave(OPX_CONNECTION connection, int32_t index) {
    return programValue(connection, index, &Program::wave);
}
OPX_API int32_t OPX_CALL OPX_GetNFWProgramFreq(OPX_CONNECTION connection, int32_t index) {
    return programValue(connection, index, &Program::frequency);
}
OPX_API int32_t OPX_CALL OPX_GetNFWProgramPulsWidth(OPX_CONNECTION connection, int32_t index) {
    return programValue(connection, index, &Program::pulseWidth);
}
OPX_API int32_t OPX_CALL OPX_GetNFWProgramPower(OPX_CONNECTION connection, int32_t index) {
    return programValue(connection, index, &Program::power);
}
OPX_API int32_t OPX_CALL OPX_GetNFWProgramDuration(OPX_CONNECTION connection, int32_t index) {
    return programValue(connection, index, &Program::duration);
}
OPX_API int32_t OPX_CALL OPX_GetNFWProgramPuls(OPX_CONNECTION connection, int32_t index) {
    return programValue(connection, index, &Program::puls);
}
OPX_API int32_t OPX_CALL OPX_GetNFWProgramBreak(OPX_CONNECTION connection, int32_t index) {
    return programValue(connection, index, &Program::pause);
}

}  // extern "C"
