/*
 * Reads and writes the data stores of two kinds of devices: LibraryDevice through the OPX library
 * and its connection handle, DirectDevice through direct access. Both write methods run alike:
 * presentStores narrows the request to what the backup holds and puts it in order, unsuitable
 * values are refused before the first transfer, the stores are written one by one, then read again
 * and compared with the backup. A failing method returns false and explains itself in the Failure.
 * LibraryDevice works through the library's memory, so its calls depend on what earlier calls
 * loaded there.
 */
#include "backup/device_stores.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "common/checksum.h"
#include "common/cp1252.h"
#include "common/device_models.h"
#include "direct/direct_access.h"
#include "direct/direct_access_protocol.h"

namespace bk {

namespace {

// The event text of an unused slot; emptyTimer compares it in full, after conversion by fromLib.
const char *const kEmptyTimerEvent = "0.00.0000.0;0";

// Library text is Windows-1252 and becomes UTF-8 here; toLib goes the other way. A null pointer is
// taken as an empty string.
std::string fromLib(const char *s) {
    return common::cp1252ToUtf8(s ? s : "");
}
std::string toLib(const std::string &s) {
    return common::utf8ToCp1252(s);
}

// A timer slot the device holds as zeros: no sequence and no duration, which no set can give.
bool emptyTimer(const Timer &t) {
    // Only the low bit of state counts, and time is not looked at, so a slot with nothing but a
    // time still passes as empty.
    return (t.state & 1) == 0 && t.interval == 0 && t.maxReleases == 0 && t.event == kEmptyTimerEvent &&
           std::all_of(t.appData.begin(), t.appData.end(), [](uint8_t b) { return b == 0; });
}

// Area sizes in bytes follow from the device type. read asks for just this many, and check refuses
// a backup with other sizes, so areas from a K20 (48 and 32) do not go into a K10 (30 and 16).
size_t globalSize(int32_t type) {
    return type == OPX_TYPE_K20 ? 48 : 30;
}
size_t localSize(int32_t type) {
    return type == OPX_TYPE_K20 ? 32 : 16;
}
// The largest number of light sequences that check lets through: on OPX_TYPE_MICRO5 100 pass and
// 101 do not.
size_t capacity(int32_t type) {
    return type == OPX_TYPE_MICRO5 ? 100 : 1000;
}

// presentStores walks this list, so stores are written in this order and not in the caller's,
// sequences before timers for example. A store missing here would never be written, so a new Store
// value needs its place in it.
const Store kWriteOrder[] = {Store::LightSeq,      Store::NfwPrograms, Store::Timers,
                             Store::Configuration, Store::DataAreas,   Store::Palette,
                             Store::NfSettings,    Store::MicroSequence};

bool contains(const std::vector<Store> &v, Store s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

// Code 0 means there is no library error to name, and the text stands alone. Code 5 puts "OPX
// Fehler 5: " in front.
std::string Failure::describe() const {
    return code ? "OPX Fehler " + std::to_string(code) + ": " + text : text;
}

// Makes the call on the current thread and drops label and progress. The local variable only gives
// the call a valid place to write to.
uint8_t runDirectly(const std::string &, const TransferCall &call) {
    int32_t progress = 0;
    return call(&progress);
}

// read and check refuse a store that is not in this list. An unknown type gets an empty list, so
// each store is refused for it.
std::vector<Store> libraryStores(int32_t type) {
    switch (type) {
    // The K20 keeps no configuration word: the library's configuration calls do nothing there.
    case OPX_TYPE_K20: return {Store::LightSeq, Store::NfwPrograms, Store::DataAreas};
    case OPX_TYPE_K10:
    case OPX_TYPE_K30:
    case OPX_TYPE_MICRO5: return {Store::LightSeq, Store::Timers, Store::Configuration, Store::DataAreas};
    default: return {};
    }
}

// A model has at most one direct store: the capabilities are tried in this order and the first
// match wins. Without kCapDirect the others do not matter.
std::vector<Store> directStores(const std::string &model) {
    const common::DeviceModel &kind = common::deviceModel(model);
    if (!kind.has(common::kCapDirect)) return {};
    if (kind.has(common::kCapPalettes)) return {Store::Palette};
    if (kind.has(common::kCapNfSettings)) return {Store::NfSettings};
    if (kind.has(common::kCapDirectSequence)) return {Store::MicroSequence};
    return {};
}

// Holds no duplicates, even if which does, and only stores that b has. check and both write
// methods rely on that when they dereference the backup's optional members.
std::vector<Store> presentStores(const DeviceBackup &b, const std::vector<Store> &which) {
    std::vector<Store> v;
    for (Store s : kWriteOrder)
        if (b.has(s) && contains(which, s)) v.push_back(s);
    return v;
}

// ---- library devices ----------------------------------------------------------------------------

bool LibraryDevice::fail(Failure &f, const std::string &what) {
    // Call this straight after the failed library call, before another one can change the last
    // error. With code 0 the library's text is left out.
    f.code = opx_.OPX_GetLastError();
    const std::string text = fromLib(opx_.OPX_GetLastErrorString());
    f.text = f.code ? what + ": " + text : what;
    return false;
}

// Lists groups and sequences first, then fetches each sequence's content by its id. With
// readDevice false it uses what the library already has in memory. out is assigned only at the
// end, so a failure leaves it unchanged.
bool LibraryDevice::readLightSeq(LightSeqDb &out, Failure &f, bool readDevice, int32_t *progress) {
    const auto report = [progress](size_t done, size_t all) {
        // atomic_ref lets another thread read the plain int32_t while it is stored here. 3 of 8
        // sequences give 300 / 8 = 37; an empty list gives 100 without dividing by zero.
        if (progress)
            std::atomic_ref<int32_t>(*progress).store(all ? int32_t(done * 100 / all) : 100, std::memory_order_relaxed);
    };
    const OPX_CONNECTION h = handle_;
    if (readDevice && !run_("Photonensequenzen lesen", [&](int32_t *p) { return opx_.OPX_ReadLightSeqDB(h, p); }))
        return fail(f, "Photonensequenzen lesen");
    LightSeqDb db;
    if (!opx_.OPX_ExamineLightSeqDB(h, "*.*.*.*", 0)) return fail(f, "Photonensequenzen auflisten");
    while (opx_.OPX_NextLightSeq(h)) {
        const int32_t type = opx_.OPX_LightSeqEntryType(h);
        const std::string id = fromLib(opx_.OPX_LightSeqEntryID(h));
        const std::string name = fromLib(opx_.OPX_LightSeqEntryName(h));
        // A group is kept under the first four characters of its id, and check finds a sequence's
        // group by the same four: 1.02.0003.4 belongs to 1.02.
        if (type == 2) db.groups.push_back({id.substr(0, 4), name});
        if (type == 3) {
            LightSeq s;
            s.id = id;
            s.name = name;
            db.sequences.push_back(std::move(s));
        }
    }
    // The listing is finished before the contents are fetched, and only now is the number of
    // sequences known that the progress needs.
    opx_.OPX_FinishLightSeqDB(h);
    report(0, db.sequences.size());
    for (size_t n = 0; n < db.sequences.size(); ++n) {
        LightSeq &s = db.sequences[n];
        const std::string what = "Photonensequenz " + s.id + " lesen";
        const int32_t length = opx_.OPX_GetLightSeqLen(h, s.id.c_str());
        // A length of 0 is accepted, so an error has to be told from it by the last error. The
        // upper limit is tested before the buffer takes its size from the value.
        if (opx_.OPX_GetLastError() != 0 || length < 0 || length > 2000) return fail(f, what);
        // With the extra byte the buffer is not empty even at length 0, so data() points to real
        // memory. The byte is not copied into s.elements.
        std::vector<uint8_t> buf(size_t(length) + 1, 0);
        if (!opx_.OPX_GetLightSeqData(h, s.id.c_str(), buf.data()) ||
            !opx_.OPX_GetLightSeqTime(h, s.id.c_str(), &s.date) ||
            !opx_.OPX_GetLightSeqAppData(h, s.id.c_str(), s.appData.data(), int32_t(kAppDataSize)))
            return fail(f, what);
        s.elements.assign(buf.begin(), buf.begin() + length);
        report(n + 1, db.sequences.size());
    }
    out = std::move(db);
    return true;
}

// Works on a local array, so out changes only when all slots were read. Slots count from 0 in the
// library calls and from 1 in messages.
bool LibraryDevice::readTimers(std::array<Timer, kTimerCount> &out, Failure &f, bool readDevice) {
    const OPX_CONNECTION h = handle_;
    if (readDevice && !opx_.OPX_ReadTimer(h)) return fail(f, "Timer Programme lesen");
    std::array<Timer, kTimerCount> t{};
    for (int n = 0; n < kTimerCount; ++n) {
        t[n].state = opx_.OPX_GetTimerState(h, n);
        t[n].time = opx_.OPX_GetTimerTime(h, n);
        t[n].interval = opx_.OPX_GetTimerInterval(h, n);
        t[n].maxReleases = opx_.OPX_GetTimerMaxTrigger(h, n);
        t[n].event = fromLib(opx_.OPX_GetTimerEvent(h, n));
        if (!opx_.OPX_GetTimerAppData(h, n, t[n].appData.data(), int32_t(kAppDataSize)) ||
            t[n].maxReleases < 0)
            return fail(f, "Timer " + std::to_string(n + 1) + " lesen");
    }
    out = t;
    return true;
}

// Each store is checked against the type's list when its turn comes. After a failure out still has
// the stores read before it, so use it only when the result is true.
bool LibraryDevice::read(const std::vector<Store> &which, DeviceBackup &out, Failure &f) {
    const OPX_CONNECTION h = handle_;
    const std::vector<Store> own = libraryStores(type_);
    for (Store s : which) {
        if (!contains(own, s)) {
            f = {0, std::string(storeLabel(s)) + ": dieses Gerät hat keinen solchen Datenspeicher."};
            return false;
        }
        switch (s) {
        case Store::LightSeq: {
            LightSeqDb db;
            if (!readLightSeq(db, f)) return false;
            out.lightSeq = std::move(db);
            break;
        }
        case Store::NfwPrograms: {
            // run_ is given the transfer as a call and supplies the progress pointer; a false
            // result is handled like that of a direct library call.
            if (!run_("NF-Wellen Programme lesen", [&](int32_t *p) { return opx_.OPX_ReadNFWProgramDB(h, p); }))
                return fail(f, "NF-Wellen Programme lesen");
            std::vector<NfwProgram> v;
            if (!opx_.OPX_ExamineNFWProgramDB(h)) return fail(f, "NF-Wellen Programme auflisten");
            while (opx_.OPX_NextNFWProgram(h)) {
                NfwProgram p;
                // The index comes from the entry itself and is the key for the getters below.
                // check hands it back to OPX_AddNFWProgram, so a restored program keeps its index.
                p.index = opx_.OPX_NFWProgramEntryIndex(h);
                p.wave = opx_.OPX_GetNFWProgramWave(h, p.index);
                p.frequency = opx_.OPX_GetNFWProgramFreq(h, p.index);
                p.pulseWidth = opx_.OPX_GetNFWProgramPulsWidth(h, p.index);
                p.power = opx_.OPX_GetNFWProgramPower(h, p.index);
                p.duration = opx_.OPX_GetNFWProgramDuration(h, p.index);
                p.puls = opx_.OPX_GetNFWProgramPuls(h, p.index);
                p.pause = opx_.OPX_GetNFWProgramBreak(h, p.index);
                v.push_back(p);
            }
            opx_.OPX_FinishNFWProgramDB(h);
            out.nfwPrograms = std::move(v);
            break;
        }
        case Store::Timers: {
            std::array<Timer, kTimerCount> t{};
            if (!readTimers(t, f)) return false;
            out.timers = t;
            break;
        }
        case Store::Configuration: {
            if (!opx_.OPX_ReadConfiguration(h)) return fail(f, "Konfiguration lesen");
            std::array<std::string, kConfigCount> c;
            // The library counts configuration values from 1, the array from 0; write shifts them
            // in the same way.
            for (int i = 0; i < kConfigCount; ++i) c[i] = fromLib(opx_.OPX_GetConfigValue(h, i + 1));
            out.configuration = c;
            break;
        }
        case Store::DataAreas: {
            DataAreas d;
            // The vectors get their size before the calls, because the library fills them in place
            // and is told that size as the length.
            d.global.resize(globalSize(type_));
            d.local.resize(localSize(type_));
            if (!opx_.OPX_ReadGlobalData(h, 0, d.global.data(), int32_t(d.global.size())) ||
                !opx_.OPX_ReadLocalData(h, 0, d.local.data(), int32_t(d.local.size())))
                return fail(f, "Datenbereiche lesen");
            out.dataAreas = std::move(d);
            break;
        }
        default: f = {0, std::string(storeLabel(s)) + ": dieses Gerät hat keinen solchen Datenspeicher."}; return false;
        }
    }
    return true;
}

// Everything that goes into the library's memory before the first byte goes to the device: a
// value the library refuses stops the restore with the device untouched.
bool LibraryDevice::check(const DeviceBackup &b, const std::vector<Store> &which, Failure &f) {
    const OPX_CONNECTION h = handle_;
    const std::vector<Store> own = libraryStores(type_);
    for (Store s : which)
        if (!contains(own, s)) {
            f = {0, std::string(storeLabel(s)) + ": dieses Gerät hat keinen solchen Datenspeicher."};
            return false;
        }
    if (contains(which, Store::LightSeq)) {
        const LightSeqDb &db = *b.lightSeq;
        if (db.sequences.size() > capacity(type_)) {
            f = {0, "Photonensequenzen: die Sicherung hält " + std::to_string(db.sequences.size()) +
                        " Sequenzen, das Gerät fasst " + std::to_string(capacity(type_)) + "."};
            return false;
        }
        // Emptied first, so that the library's memory has only the backup's sequences when write
        // sends it.
        if (!opx_.OPX_ClearLightSeqDB(h)) return fail(f, "Photonensequenzen vorbereiten");
        for (const LightSeq &s : db.sequences) {
            // Stays in use when the backup has no group for the sequence. The loop has no break,
            // so of two groups with the same id the later name counts.
            std::string group = "Unbekannt";
            for (const LightSeqGroup &g : db.groups)
                if (g.id == s.id.substr(0, 4)) group = g.name;
            // The converted strings are temporaries that live until the end of this call.
            if (!opx_.OPX_AddLightSeq(h, s.id.c_str(), toLib(group).c_str(), toLib(s.name).c_str(),
                                      s.elements.data(), int32_t(s.elements.size()), s.appData.data(),
                                      int32_t(kAppDataSize)))
                return fail(f, "Photonensequenz " + s.id);
        }
    }
    if (contains(which, Store::NfwPrograms)) {
        if (!opx_.OPX_ClearNFWProgramDB(h)) return fail(f, "NF-Wellen Programme vorbereiten");
        for (const NfwProgram &p : *b.nfwPrograms)
            if (!opx_.OPX_AddNFWProgram(h, p.index, p.wave, p.frequency, p.pulseWidth, p.power, p.duration,
                                        p.puls, p.pause))
                return fail(f, "NF-Wellen Programm " + std::to_string(p.index));
    }
    if (contains(which, Store::Timers)) {
        for (int n = 0; n < kTimerCount; ++n) {
            const Timer &t = (*b.timers)[n];
            // OPX_SetTimer cannot express an empty slot, so the slot is passed over instead of
            // stopping the restore.
            if (emptyTimer(t)) continue;
            if (!opx_.OPX_SetTimer(h, n, t.state, t.time, t.interval, t.maxReleases, toLib(t.event).c_str(),
                                   t.appData.data(), int32_t(kAppDataSize)))
                return fail(f, "Timer " + std::to_string(n + 1));
        }
    }
    // The areas are only measured here, since write passes them to the library directly. The
    // configuration has no step here either: write must read the device's own before it sets
    // values.
    if (contains(which, Store::DataAreas) &&
        (b.dataAreas->global.size() != globalSize(type_) || b.dataAreas->local.size() != localSize(type_))) {
        f = {0, "Datenbereiche: die Sicherung passt nicht zur Größe der Datenbereiche dieses Gerätes."};
        return false;
    }
    return true;
}

// A failure in the loop leaves the stores written before it changed on the device; nothing is
// rolled back. Requested stores that the backup lacks are left out without an error.
bool LibraryDevice::write(const DeviceBackup &b, const std::vector<Store> &requested, Failure &f) {
    const OPX_CONNECTION h = handle_;
    const std::vector<Store> which = presentStores(b, requested);
    if (!check(b, which, f)) return false;
    for (Store s : which) {
        switch (s) {
        case Store::LightSeq:
            // Sends what check put into the library's memory, so nothing may clear or reload that
            // memory in between.
            if (!run_("Photonensequenzen schreiben", [&](int32_t *p) { return opx_.OPX_WriteLightSeqDB(h, p); }))
                return fail(f, "Photonensequenzen schreiben");
            break;
        case Store::NfwPrograms:
            if (!run_("NF-Wellen Programme schreiben",
                      [&](int32_t *p) { return opx_.OPX_WriteNFWProgramDB(h, p); }))
                return fail(f, "NF-Wellen Programme schreiben");
            break;
        case Store::Timers:
            if (!opx_.OPX_WriteTimer(h)) return fail(f, "Timer Programme schreiben");
            break;
        case Store::Configuration: {
            // Read first, so that the device's other configuration bits stay as they are.
            if (!opx_.OPX_ReadConfiguration(h)) return fail(f, "Konfiguration lesen");
            for (int i = 0; i < kConfigCount; ++i)
                if (!opx_.OPX_SetConfigValue(h, i + 1, toLib((*b.configuration)[i]).c_str()))
                    return fail(f, "Konfigurationswert " + std::to_string(i + 1));
            if (!opx_.OPX_WriteConfiguration(h)) return fail(f, "Konfiguration schreiben");
            break;
        }
        case Store::DataAreas:
            if (!opx_.OPX_WriteGlobalData(h, 0, b.dataAreas->global.data(), int32_t(b.dataAreas->global.size())) ||
                !opx_.OPX_WriteLocalData(h, 0, b.dataAreas->local.data(), int32_t(b.dataAreas->local.size())))
                return fail(f, "Datenbereiche schreiben");
            break;
        default: break;
        }
    }
    DeviceBackup back;
    // True results from the write calls are not enough: the stores are read again and must match.
    // The prefix shows that the failure came after the device had been changed.
    if (!read(which, back, f)) {
        f.text = "Prüfung nach dem Schreiben: " + f.text;
        return false;
    }
    // An empty string means the stores agree. A difference gets code 0, as no library call failed.
    const std::string diff = compareStores(b, back, which);
    if (!diff.empty()) {
        f = {0, "Prüfung nach dem Schreiben: " + diff};
        return false;
    }
    return true;
}

// ---- direct-access devices -------------------------------------------------------------------

bool DirectDevice::fail(Failure &f, const std::string &what) {
    // The direct-access error goes into the text while code stays 0, since describe would present
    // another code as an OPX error. Error 3 ends the text with "(Errorcode = 3).".
    f = {0, what + ": Kommunikationsfehler (Errorcode = " + std::to_string(da_.error()) + ")."};
    return false;
}

bool DirectDevice::read(const std::vector<Store> &which, DeviceBackup &out, Failure &f) {
    const std::vector<Store> own = directStores(model_);
    for (Store s : which) {
        if (!contains(own, s)) {
            f = {0, std::string(storeLabel(s)) + ": dieses Gerät hat keinen solchen Datenspeicher."};
            return false;
        }
        // Clears what an earlier operation left, so that the error tested or reported below
        // belongs to this store.
        da_.port().setError(da::kDaNoError);
        if (s == Store::Palette) {
            std::vector<uint8_t> block(da::kBlockSize);
            if (!da_.blockRead(block.data(), 0, 1)) return fail(f, "Farbpalette lesen");
            out.palette = std::move(block);
        } else if (s == Store::NfSettings) {
            NfSettings n;
            // The six reads are not tested singly; error() is asked once after the last, and out
            // gets the values only if it is clear. Byte 6 is not read.
            n.waveForm = da_.readGlobalByte(2);
            n.frequency = da_.readGlobalByte(3);
            n.onTime = da_.readGlobalByte(4);
            n.pause = da_.readGlobalByte(5);
            n.power = da_.readGlobalByte(7);
            n.therapyTime = da_.readGlobalByte(8);
            if (da_.error() != da::kDaNoError) return fail(f, "NF-Wellen Einstellung lesen");
            out.nfSettings = n;
        } else if (s == Store::MicroSequence) {
            uint8_t block[da::kBlockSize];
            // The sequence starts at address kBlockSize. Its first block carries the header, with
            // the data length as a little-endian 16-bit number at offset 40.
            if (!da_.blockRead(block, da::kBlockSize, 2)) return fail(f, "Sequenz lesen");
            const size_t length = common::le16(block + 40);
            if (length == 0) continue;  // the device holds no sequence
            // Keeps a damaged header from driving the loop below, as the 16-bit field could ask
            // for up to 65535 bytes.
            if (length > da::kMaxSequenceLength) {
                f = {0, "Sequenz lesen: der Kopf der Sequenz im Gerät ist beschädigt."};
                return false;
            }
            std::vector<uint8_t> image(block, block + da::kBlockSize);
            // Header plus data, rounded up to whole blocks, because blockRead is used block by
            // block. Were a block 128 bytes and the header 64, a length of 100 would give (164 +
            // 127) / 128 = 2 blocks, or 256 bytes.
            const size_t total = (da::kSequenceHeaderSize + length + da::kBlockSize - 1) / da::kBlockSize * da::kBlockSize;
            while (image.size() < total) {
                // image begins at device address kBlockSize, so its next missing byte lies at
                // kBlockSize + image.size(); the first round reads from twice kBlockSize.
                if (!da_.blockRead(block, uint32_t(da::kBlockSize + image.size()), 2)) return fail(f, "Sequenz lesen");
                image.insert(image.end(), block, block + da::kBlockSize);
            }
            MicroSequence m;
            std::string name(reinterpret_cast<const char *>(image.data()), da::kSequenceNameSize);
            // The cut at the first zero byte comes before the trimming, so spaces in front of that
            // byte go too. A name that fills its field has no zero byte: find gives npos and
            // substr keeps it whole.
            name = name.substr(0, name.find('\0'));
            while (!name.empty() && name.back() == ' ') name.pop_back();
            m.name = common::cp1252ToUtf8(name);
            m.date = int32_t(common::le32(image.data() + 32));
            // Takes the data alone, without the header before it and the rest of the last block
            // behind it.
            m.bytes.assign(image.begin() + da::kSequenceHeaderSize, image.begin() + da::kSequenceHeaderSize + length);
            out.microSequence = std::move(m);
        }
    }
    return true;
}

// Unsuitable stores and wave forms are refused before the first transfer, with the device
// untouched. A failure after that leaves earlier writes in place.
bool DirectDevice::write(const DeviceBackup &b, const std::vector<Store> &requested, Failure &f) {
    const std::vector<Store> which = presentStores(b, requested);
    const std::vector<Store> own = directStores(model_);
    for (Store s : which)
        if (!contains(own, s)) {
            f = {0, std::string(storeLabel(s)) + ": dieses Gerät hat keinen solchen Datenspeicher."};
            return false;
        }
    // Wave forms 1 to 4 go through; 0 means for this code that the backup has no program, and it
    // is refused like a value above 4.
    if (b.nfSettings && contains(which, Store::NfSettings) &&
        (b.nfSettings->waveForm < 1 || b.nfSettings->waveForm > 4)) {
        f = {0, "NF-Wellen Einstellung: die Sicherung hält kein Programm (Wellenform " +
                    std::to_string(b.nfSettings->waveForm) + ")."};
        return false;
    }
    for (Store s : which) {
        da_.port().setError(da::kDaNoError);
        if (s == Store::Palette) {
            da::PaletteBlock block{};
            std::copy(b.palette->begin(), b.palette->end(), block.begin());
            if (da_.transferPalette(block) != 1) return fail(f, "Farbpalette schreiben");
        } else if (s == Store::NfSettings) {
            const NfSettings &n = *b.nfSettings;
            const int r = da_.writeNfSettings({n.waveForm, n.frequency, n.onTime, n.pause, n.power, n.therapyTime});
            // -1 stands for a refusal because of the operating mode, not for a transfer error, so
            // it gets its own text instead of the error number from fail.
            if (r == -1) {
                f = {0, "NF-Wellen Einstellung schreiben: das Gerät ist in einer Betriebsart, die kein Programm annimmt."};
                return false;
            }
            if (r != 1) return fail(f, "NF-Wellen Einstellung schreiben");
        } else if (s == Store::MicroSequence) {
            const MicroSequence &m = *b.microSequence;
            if (da_.writeSequence(m.name, m.bytes.data(), m.bytes.size()) != 1) return fail(f, "Sequenz schreiben");
        }
    }
    DeviceBackup back;
    // back starts empty, so the comparison sees only what this second reading returned.
    if (!read(which, back, f)) {
        f.text = "Prüfung nach dem Schreiben: " + f.text;
        return false;
    }
    const std::string diff = compareStores(b, back, which);
    if (!diff.empty()) {
        f = {0, "Prüfung nach dem Schreiben: " + diff};
        return false;
    }
    return true;
}

}  // namespace bk
