// The PCB bootloader protocol and the write list of a programming run.
#include "firmware/pcb.h"

#include <cstring>

#include "common/checksum.h"
#include "frame/runtime.h"
#include "transport/transport.h"

namespace opx {

namespace {

// Talks to the bootloader in checksummed frames and prepares what a programming run sends.
// pcbQuery with store set has to come first: it records the family and flash size that the write
// list checks each instruction against. buildWriteList then turns an image into pages and rows
// held in one shared WriteList, and records() flattens them into the erase and write steps that
// programDevice sends one by one. Image addresses count 4 bytes per instruction and program
// addresses count 2, so the list converts between them on entry.
constexpr int kAttempts = 4;
constexpr uint32_t kPauseMs = 100;

enum class Got { ok, timeout, failed };

// Reads exactly n bytes; fewer within the read time-out sets 5001.
Got readExact(Connection &c, uint8_t *buf, size_t n) {
    const int32_t r = sstRead(c, buf, n);
    if (r < 0) return Got::failed;
    if (size_t(r) < n) {
        setError(5001);
        return Got::timeout;
    }
    return Got::ok;
}

// 'K' has no case of its own and gives 5002, which pcbRunApplication relies on.
int32_t statusError(uint8_t ch) {
    switch (ch) {
        case 'C':
            return 5007;
        case 'N':
            return 5005;
        case 'V':
            return 5006;
        default:
            return 5002;
    }
}

// One frame, up to 4 attempts. For a read row, answer receives the 192 row bytes.
bool exchange(Connection &c, const uint8_t *frame, size_t length, uint8_t command, RowData *answer) {
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (attempt > 1) clock().sleepMs(kPauseMs);
        // Purging before each attempt keeps a late reply to the previous one from being taken as
        // the answer to this one.
        if (!sstPurgeRx(c) || !sstWrite(c, frame, length)) return false;
        uint8_t reply[1 + kRowBytes + 1];
        const Got g = readExact(c, reply, 1);
        if (g == Got::failed) return false;
        if (g == Got::timeout) continue;
        if (reply[0] != 'K') {
            setError(statusError(reply[0]));
            // A verification failure is not repeated here: programDevice sees 5006 and goes back
            // to the start of the page. Other bad answers use up the remaining attempts.
            if (command == kPcbWriteRow && reply[0] == 'V') return false;
            continue;
        }
        if (answer) {
            const Got d = readExact(c, reply + 1, kRowBytes + 1);
            if (d == Got::failed) return false;
            if (d == Got::timeout) continue;
            // The sum runs over the leading 'K', the row and the trailing checksum byte together,
            // and has to come to 0.
            if (common::sum8(reply, sizeof reply) != 0) {
                setError(5005);
                continue;
            }
            std::memcpy(answer->data(), reply + 1, kRowBytes);
        }
        // Success after a failed attempt leaves that attempt's error set; programDevice clears it
        // before the next page and at the end.
        return true;
    }
    return false;  // the error of the last attempt stays set
}

}  // namespace

// The size is in program address units: with 44032 the last instruction is at 44030, image address
// 88060. 0 marks an unknown model, which pcbQuery turns into 5003.
uint32_t flashSizeOf(uint8_t model) {
    switch (model) {
        case 213:
            return 44032;  // 0xAC00
        case 223:
            return 88064;  // 0x15800
        default:
            return 0;
    }
}

// Halves the address and drops the odd bit, so the four bytes of an instruction share one result:
// 2036 to 2039 all give 1018.
uint32_t programAddress(uint32_t imageAddress) {
    return (imageAddress / 2) & ~1u;
}
uint32_t pageStart(uint32_t pa) {
    return pa / 2 / kPageInstructions * kPageInstructions * 2;
}
uint32_t rowStart(uint32_t pa) {
    return pa / 2 / kRowInstructions * kRowInstructions * 2;
}

// The address goes out high byte first. Byte 5 counts what follows it: 1 here for the checksum
// alone, the row bytes plus 1 in pcbWriteRowFrame.
PcbFrame pcbCommandFrame(uint32_t pa, uint8_t command) {
    PcbFrame f{kPcbFrameStart, uint8_t(pa >> 16), uint8_t(pa >> 8), uint8_t(pa), command, 1, 0};
    f[6] = common::negSum8(f.data(), 6);
    return f;
}

PcbRowFrame pcbWriteRowFrame(uint32_t pa, const RowData &row) {
    PcbRowFrame f{};
    f[0] = kPcbFrameStart;
    f[1] = uint8_t(pa >> 16);
    f[2] = uint8_t(pa >> 8);
    f[3] = uint8_t(pa);
    f[4] = kPcbWriteRow;
    f[5] = uint8_t(kRowBytes + 1);
    std::memcpy(f.data() + 6, row.data(), kRowBytes);
    f[6 + kRowBytes] = common::negSum8(f.data(), 6 + kRowBytes);
    return f;
}

// There is a single attempt. With store false the four identification bytes must equal the stored
// ones, so a run cannot continue on a different device than the one identified earlier.
bool pcbQuery(Connection &c, bool store) {
    const uint8_t q = kPcbQuery;
    if (!sstPurgeRx(c) || !sstWrite(c, &q, 1)) return false;
    uint8_t a[5];
    if (readExact(c, a, sizeof a) != Got::ok) return false;
    if (a[4] != 'K') {
        setError(5002);
        return false;
    }
    BootloaderInfo &info = c.bootloader;
    if (!store) {
        if (std::memcmp(info.query, a, 4) != 0) {
            setError(5005);
            return false;
        }
        return true;
    }
    std::memcpy(info.query, a, 4);
    const uint32_t size = flashSizeOf(a[1]);
    if (a[0] != kFamilySupported || size == 0) {
        // A zero first byte marks the stored information as unusable; programDevice tests it and
        // stops with 4001.
        info.query[0] = 0;
        setError(5003);
        return false;
    }
    info.flashSize = size;
    info.erasePage = kPageInstructions;
    info.writeRow = kRowInstructions;
    return true;
}

bool pcbErasePage(Connection &c, uint32_t pa) {
    const PcbFrame f = pcbCommandFrame(pa, kPcbErasePage);
    return exchange(c, f.data(), f.size(), kPcbErasePage, nullptr);
}

bool pcbWriteRow(Connection &c, uint32_t pa, const RowData &row) {
    const PcbRowFrame f = pcbWriteRowFrame(pa, row);
    return exchange(c, f.data(), f.size(), kPcbWriteRow, nullptr);
}

bool pcbReadRow(Connection &c, uint32_t pa, RowData &row) {
    const PcbFrame f = pcbCommandFrame(pa, kPcbReadRow);
    return exchange(c, f.data(), f.size(), kPcbReadRow, &row);
}

bool pcbRunApplication(Connection &c) {
    const PcbFrame f = pcbCommandFrame(0, kPcbRunApplication);
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (attempt > 1) clock().sleepMs(kPauseMs);
        if (!sstPurgeRx(c) || !sstWrite(c, f.data(), f.size())) return false;
        uint8_t st = 0;
        const Got g = readExact(c, &st, 1);
        if (g == Got::failed) return false;
        // Silence means the bootloader has jumped into the application. Any answer, "K"
        // included, comes from a bootloader that is still there: send the command again.
        if (g == Got::timeout) {
            // readExact has set 5001 for the silence, which counts as success here.
            clearError();
            return true;
        }
        setError(statusError(st));  // "K" is no answer to this command: 5002
    }
    return false;
}

// ---- Write list ----

void WriteList::clear() {
    pages_.clear();
    index_.clear();
    recent_ = 0;
    records_.clear();
    // An empty list matches the empty records_, so there is nothing to rebuild.
    recordsValid_ = true;
}

// Rebuilds the flat list only after a change. Each erase record comes directly before the rows of
// its page, which lets programDevice return to it on a retry. Rows come out in reverse, the last
// one put being written first. The returned reference shows later changes only after another call.
const std::vector<WriteRecord> &WriteList::records() const {
    if (recordsValid_) return records_;
    records_.clear();
    for (const Page &p : pages_) {
        if (p.removed) continue;
        WriteRecord e;
        e.kind = kPcbErasePage;
        e.address = p.address;
        e.critical = p.critical;
        records_.push_back(e);
        records_.insert(records_.end(), p.rows.rbegin(), p.rows.rend());
    }
    recordsValid_ = true;
    return records_;
}

// recent_ is a position plus 1, with 0 for none. The removed test matters because a removed page
// keeps its address in pages_ and would otherwise be found again.
WriteList::Page *WriteList::findPage(uint32_t page) {
    // Instructions come in runs: the page of the last one is the likely one.
    if (recent_ && pages_[recent_ - 1].address == page && !pages_[recent_ - 1].removed)
        return &pages_[recent_ - 1];
    const auto it = index_.find(page);
    if (it == index_.end()) return nullptr;
    recent_ = it->second + 1;
    return &pages_[it->second];
}

const WriteList::Page *WriteList::findPage(uint32_t page) const {
    const auto it = index_.find(page);
    return it == index_.end() ? nullptr : &pages_[it->second];
}

// Putting to the same address again overwrites the earlier value; buildWriteList uses this to
// replace what the image had at the vectors and the version word.
bool WriteList::put(const BootloaderInfo &info, uint32_t imageAddress, uint32_t v, bool critical) {
    const uint32_t pa = programAddress(imageAddress);
    if (pa >= info.flashSize) {
        setError(5004);
        return false;
    }
    if (info.query[0] != kFamilySupported) {
        setError(5003);
        return false;
    }
    const uint32_t page = pageStart(pa), row = rowStart(pa);
    Page *p = findPage(page);
    if (!p) {
        // Both the index and the list take the page, or neither does.
        pages_.reserve(pages_.size() + 1);
        index_.emplace(page, pages_.size());
        pages_.emplace_back();
        p = &pages_.back();
        p->address = page;
        recent_ = pages_.size();
    }
    recordsValid_ = false;
    if (critical) p->critical = 1;
    WriteRecord *w = nullptr;
    // Searched from the back, since consecutive instructions usually fall into the row added last.
    for (auto it = p->rows.rbegin(); it != p->rows.rend() && !w; ++it)
        if (it->address == row) w = &*it;
    if (!w) {
        WriteRecord fresh;
        fresh.kind = kPcbWriteRow;
        fresh.address = row;
        // Instructions of the row that are never put go out as 0xFFFFFF.
        fresh.row.fill(0xFF);
        p->rows.push_back(fresh);
        w = &p->rows.back();
    }
    if (critical) w->critical = 1;
    // An instruction takes three bytes, ordered high, low, middle; the top byte of v is dropped.
    // For example, 0x0403FC is stored as 04 FC 03.
    const size_t off = (pa - row) / 2 * 3;
    w->row[off] = uint8_t(v >> 16);
    w->row[off + 1] = uint8_t(v);
    w->row[off + 2] = uint8_t(v >> 8);
    return true;
}

bool WriteList::removePage(const BootloaderInfo &info, uint32_t imageAddress) {
    const uint32_t pa = programAddress(imageAddress);
    if (pa >= info.flashSize) {
        setError(5004);
        return false;
    }
    // Removing a page that is not in the list succeeds, so the caller may pass every instruction
    // address of a page.
    const auto it = index_.find(pageStart(pa));
    if (it == index_.end()) return true;
    // The page keeps its place but leaves the list; touched again, it comes back at the end.
    pages_[it->second].removed = true;
    pages_[it->second].rows.clear();
    index_.erase(it);
    recordsValid_ = false;
    return true;
}

// Gives -1 when the row is not in the list. A blank instruction in a listed row gives 0xFFFFFF,
// which is positive, so the two can be told apart.
int32_t WriteList::read(uint32_t imageAddress) const {
    const uint32_t pa = programAddress(imageAddress);
    const Page *p = findPage(pageStart(pa));
    if (!p) return -1;
    const uint32_t row = rowStart(pa);
    for (const WriteRecord &w : p->rows) {
        if (w.address != row) continue;
        const size_t off = (pa - row) / 2 * 3;
        const RowData &d = w.row;
        return int32_t(uint32_t(d[off]) << 16 | uint32_t(d[off + 2]) << 8 | d[off + 1]);
    }
    return -1;
}

namespace {

class ListSink : public InstructionSink {
public:
    ListSink(WriteList &list, const BootloaderInfo &info) : list_(list), info_(info) {}
    bool put(uint32_t imageAddress, uint32_t value) override {
        // put sets the error itself; its false ends the reading as stopped, and buildWriteList
        // passes the failure on.
        return list_.put(info_, imageAddress, value, false);
    }

private:
    WriteList &list_;
    const BootloaderInfo &info_;
};

constexpr uint32_t kBlank = 0xFFFFFFFFu;
constexpr uint32_t kVersionWord = 2036;
constexpr uint32_t kMovedVector = 2040;
constexpr uint32_t kBootloaderVector = 0x0403FC;
constexpr uint32_t kBootloaderPageFirst = 2048, kBootloaderPageLast = 4092;

}  // namespace

bool buildWriteList(WriteList &list, const BootloaderInfo &info, const char *image, size_t length,
                    const uint8_t version[2]) {
    list.clear();
    // A supported family also means that pcbQuery stored a non-zero flash size, which the
    // subtraction for the last page depends on.
    if (info.query[0] != kFamilySupported) {
        setError(5003);
        return false;
    }
    // The first page is always erased and all its rows written, its last row critical.
    if (!list.put(info, 0x700, kBlank, true)) return false;
    // One blank put creates a whole row of 0xFF. Going down from 0x700 makes records() write this
    // page upwards, so the critical row comes last and *critical stays 1 until the page is
    // complete. The test for 0 precedes the subtraction because a is unsigned and would wrap.
    for (uint32_t a = 0x600;; a -= 0x100) {
        if (!list.put(info, a, kBlank, false)) return false;
        if (a == 0) break;
    }
    // The same for the last page of the flash.
    const uint32_t o = info.flashSize - 2 * kPageInstructions;
    // o is a program address while put takes image addresses, hence 2 * o.
    for (uint32_t i = 0; i < 7; ++i)
        if (!list.put(info, 2 * o + 256 * i, kBlank, false)) return false;
    if (!list.put(info, 2 * o + 0x700, kBlank, true)) return false;

    ListSink sink(list, info);
    const ImageResult r = readFirmwareImage(image, length, sink);
    if (r.status == ImageRead::stopped) return false;
    if (r.status == ImageRead::damaged) {
        setError(5008);
        fillPlaceholder(1, r.fault);
        fillPlaceholder(2, r.record);
        return false;
    }
    // Version {2, 5} gives 0x0502. Image address 2036 is program address 1018, byte 183 of row
    // 896, so 2 lands on byte 184 and 5 on 185, where initBootloader reads the hardware version.
    if (!list.put(info, kVersionWord, uint32_t(version[1]) << 8 | version[0], false)) return false;
    // The application's own reset vector moves; the bootloader's takes its place.
    const int32_t v0 = list.read(0), v4 = list.read(4);
    if (!list.put(info, kMovedVector, v0 < 0 ? 0xFFFFFFu : uint32_t(v0), false)) return false;
    if (!list.put(info, kMovedVector + 4, v4 < 0 ? 0xFFFFFFu : uint32_t(v4), false)) return false;
    if (!list.put(info, 0, kBootloaderVector, false)) return false;
    if (!list.put(info, 4, 0, false)) return false;
    // The bootloader's own page is never written.
    for (uint32_t a = kBootloaderPageFirst; a <= kBootloaderPageLast; a += 4)
        if (!list.removePage(info, a)) return false;
    return true;
}

// One list serves all connections; building it for a new run discards the previous contents.
WriteList &writeList() {
    static WriteList list;
    return list;
}

bool initPcb() {
    writeList().clear();
    return true;
}

void resetPcb() {
    writeList().clear();
}

}  // namespace opx
