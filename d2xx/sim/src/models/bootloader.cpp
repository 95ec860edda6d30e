// The PCB bootloader of the KORVEX ETP devices, its processor's program flash, and the part of
// the KORVEX ETP models that switches between application and bootloader (see sim/bootloader.h).
#include "sim/bootloader.h"

#include <algorithm>

#include "common/checksum.h"
#include "sim/korvex.h"
#include "util.h"

namespace sim {

namespace {

constexpr uint8_t kQuery = 0xC1;
constexpr uint8_t kFrameStart = 0xC2;
constexpr uint8_t kErasePage = 1, kWriteRow = 2, kReadRow = 4, kRunApplication = 8;
constexpr size_t kRowBytes = PcbBootloader::kRowInstructions * 3;
constexpr size_t kHeader = 6;               // 0xC2, address (3), command, count
constexpr uint8_t kInfo[2] = {0x01, 0x05};  // the bootloader's own version, the rest of the query answer

constexpr uint32_t kSoftwareVersionAt = 1016, kHardwareVersionAt = 1018;  // program addresses
constexpr uint32_t kApplicationStart = 0x0C00;
constexpr uint8_t kIdentityClass = 1;

// Halving gives the instruction number, the integer division rounds it down to a row start, and
// doubling returns to program addresses.
uint32_t rowOf(uint32_t pa) {
    return pa / 2 / PcbBootloader::kRowInstructions * PcbBootloader::kRowInstructions * 2;
}
uint32_t pageOf(uint32_t pa) {
    return pa / 2 / PcbBootloader::kPageInstructions * PcbBootloader::kPageInstructions * 2;
}
// Offset of the instruction at a program address in the flash space.
uint32_t offsetOf(uint32_t pa) {
    // An instruction takes two address units but three bytes: 0x0C00 is instruction 1536, at
    // offset 4608. An odd address falls on the instruction below it.
    return pa / 2 * 3;
}

}  // namespace

PcbBootloader::PcbBootloader(MemoryBank &memory, FaultPlan &faults, uint16_t deviceType)
    : memory_(memory), faults_(faults), model_(deviceType == 1 ? 223 : 213) {}

// The size is in program address units, not bytes: 0xAC00 means 22016 instructions, or 66048 bytes
// in the flash space.
uint32_t PcbBootloader::flashSize() const {
    return model_ == 223 ? 0x15800 : 0xAC00;
}

bool PcbBootloader::ownsOption(const std::string &key) {
    return key == "processor" || key == "family";
}

bool PcbBootloader::setOption(const std::string &key, const std::string &value) {
    uint64_t v = 0;
    if (!ownsOption(key) || !detail::parseUint(value, v) || v > 255) return false;
    if (key == "family") {
        family_ = uint8_t(v);
        return true;
    }
    model_ = uint8_t(v);
    // A flash that does not exist yet is left alone. Defining it here would make ensureFlash take
    // it for an existing one and skip the initial contents.
    if (memory_.has(kFlashSpace)) memory_.define(kFlashSpace, offsetOf(flashSize()), 0xFF);
    return true;
}

void PcbBootloader::ensureFlash() {
    // This must be asked before define, which creates the space and would hide that the flash is
    // new.
    const bool fresh = !memory_.has(kFlashSpace);
    // Also after loading a memory file, which brings the pages but not size and fill.
    memory_.define(kFlashSpace, offsetOf(flashSize()), 0xFF);
    if (!fresh) return;
    uint8_t id[4] = {};
    // Without an identity space the version words become 0. Bytes 0-1 are the software version and
    // 2-3 the hardware version, low byte first.
    if (const SparseMemory *identity = memory_.find(kIdentityClass)) identity->read(0, id, 4);
    setInstruction(0, 0x0403FC);  // the bootloader's reset vector
    setInstruction(2, 0);
    setInstruction(kSoftwareVersionAt, uint32_t(id[1]) << 8 | id[0]);
    setInstruction(kHardwareVersionAt, uint32_t(id[3]) << 8 | id[2]);
    setInstruction(1020, 0x040000 | kApplicationStart);  // the application's vector
    setInstruction(1022, 0);
    for (uint32_t pa = kProtectedFirst; pa < kProtectedEnd; pa += 2) setInstruction(pa, 0xB00000 | (pa / 2));
    // The sample application is 16 numbered instructions: 0x0C00 holds 0xA00000, 0x0C02 holds
    // 0xA00001, up to 0x0C1E with 0xA0000F.
    for (uint32_t k = 0; k < 16; ++k) setInstruction(kApplicationStart + 2 * k, 0xA00000 | k);
    memory_.setDirty(true);
}

uint32_t PcbBootloader::instruction(uint32_t pa) {
    ensureFlash();
    uint8_t b[3];
    memory_.find(kFlashSpace)->read(offsetOf(pa), b, 3);
    return uint32_t(b[0]) << 16 | uint32_t(b[2]) << 8 | b[1];
}

void PcbBootloader::setInstruction(uint32_t pa, uint32_t v) {
    // ensureFlash itself calls this method, but defines the space first, so the two do not recurse
    // endlessly.
    if (!memory_.has(kFlashSpace)) ensureFlash();
    // The bytes are stored in the order upper, low, middle: 0x0403FC becomes 04 FC 03.
    // instruction() and flash() undo the same order.
    const uint8_t b[3] = {uint8_t(v >> 16), uint8_t(v), uint8_t(v >> 8)};
    memory_.space(kFlashSpace).write(offsetOf(pa), b, 3);
}

std::vector<uint32_t> PcbBootloader::flash() {
    ensureFlash();
    const std::vector<uint8_t> raw = memory_.find(kFlashSpace)->read(0, offsetOf(flashSize()));
    std::vector<uint32_t> v(raw.size() / 3);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = uint32_t(raw[3 * i]) << 16 | uint32_t(raw[3 * i + 2]) << 8 | raw[3 * i + 1];
    return v;
}

// Returns the words in the byte order ensureFlash took them from the identity, so the result can
// be written straight back there. The upper byte of each instruction is dropped.
std::vector<uint8_t> PcbBootloader::versionBytes() {
    const uint32_t sw = instruction(kSoftwareVersionAt), hw = instruction(kHardwareVersionAt);
    return {uint8_t(sw), uint8_t(sw >> 8), uint8_t(hw), uint8_t(hw >> 8)};
}

void PcbBootloader::enter(uint64_t nowUs, uint64_t frameGapUs) {
    ensureFlash();
    active_ = true;
    // The flag stays set after a run command, so a new session has to clear it, or the first byte
    // would look like another application start.
    started_ = false;
    frameGapUs_ = frameGapUs;
    lastByteUs_ = nowUs;
    frame_.clear();
}

void PcbBootloader::leave() {
    active_ = false;
    frame_.clear();
}

void PcbBootloader::failRowWrite(uint32_t pa, uint32_t times, uint8_t status) {
    // Any address inside the row will do, since it is rounded down here and compared with a
    // rounded address later.
    rowFaults_.push_back({rowOf(pa), times, status});
}

bool PcbBootloader::flashClassRange(uint32_t address, uint32_t length) {
    // The 64-bit sum keeps a range near the top of the address space from wrapping to a small end
    // and passing. A range must lie wholly in one of the two regions.
    const uint64_t end = uint64_t(address) + length;
    return end <= kIdVectorSize ||
           (address >= kSystemPartition && end <= uint64_t(kSystemPartition) + kSystemPartitionSize);
}

void PcbBootloader::receiveGarbage(uint64_t nowUs) {
    frame_.clear();
    lastByteUs_ = nowUs;
}

// Each call can use up an injected status, so call it once per status byte that is really sent.
uint8_t PcbBootloader::statusFor(StatusPoint p, uint8_t real) {
    const int o = faults_.takeStatus(p);
    return uint8_t(o >= 0 ? o : real);
}

void PcbBootloader::receive(uint8_t b, uint64_t nowUs, std::vector<uint8_t> &answer) {
    // A pause of exactly the gap still continues the frame; a longer one drops it, and the byte is
    // then treated as a possible start.
    if (!frame_.empty() && nowUs - lastByteUs_ > frameGapUs_) frame_.clear();  // a stale half frame
    lastByteUs_ = nowUs;
    // Query and start bytes have their meaning only between frames; within a frame the same values
    // are plain data.
    if (frame_.empty()) {
        if (b == kQuery) {
            if (faults_.takeStall()) return;
            answer = {family_, model_, kInfo[0], kInfo[1], statusFor(StatusPoint::Request, 'K')};
            return;
        }
        if (b != kFrameStart) return;  // noise between frames
    }
    frame_.push_back(b);
    // The count includes the checksum, so a row read with count 1 is 7 bytes long. The header test
    // must come first, as frame_[5] may not have arrived yet.
    if (frame_.size() < kHeader || frame_.size() < kHeader + frame_[5]) return;
    handleFrame(answer);
    frame_.clear();
}

void PcbBootloader::handleFrame(std::vector<uint8_t> &answer) {
    // The stall is taken before the checksum test, so a damaged frame uses one up as well.
    if (faults_.takeStall()) return;
    const uint8_t command = frame_[4];
    const uint32_t pa = uint32_t(frame_[1]) << 16 | uint32_t(frame_[2]) << 8 | frame_[3];
    auto reply = [&](uint8_t real) { answer.push_back(statusFor(StatusPoint::Request, real)); };
    // The sum covers the checksum byte: C2 00 0C 00 04 01 adds up to D3 modulo 256, so 2D must
    // follow.
    if (common::sum8(frame_.data(), frame_.size()) != 0) return reply('N');
    const size_t count = frame_[5];
    // A row write carries the row and its checksum, other commands the checksum alone. An unknown
    // command with count 1 passes here and is refused in the default case.
    if (command == kWriteRow ? count != kRowBytes + 1 : count != 1) return reply('C');
    switch (command) {
        case kErasePage: {
            if (!inFlash(pa)) return reply('A');
            const uint32_t page = pageOf(pa);
            // A protected page is left unchanged yet answered with 'K', so the attempt shows in
            // protectedAttempts_ and not in the answer.
            if (isProtected(page)) {
                ++protectedAttempts_;
                return reply('K');
            }
            const std::vector<uint8_t> blank(kPageInstructions * 3, 0xFF);
            memory_.space(kFlashSpace).write(offsetOf(page), blank);
            memory_.setDirty(true);
            ++erases_;
            return reply('K');
        }
        case kWriteRow: {
            if (!inFlash(pa)) return reply('A');
            const uint32_t row = rowOf(pa);
            if (isProtected(row)) {
                ++protectedAttempts_;
                return reply('K');
            }
            // A planned final status goes before the row faults and leaves their counts untouched.
            // In both cases the flash keeps its old contents.
            const int injected = faults_.takeStatus(StatusPoint::WriteFinal);
            if (injected >= 0) {
                answer.push_back(uint8_t(injected));
                return;
            }
            for (RowFault &f : rowFaults_) {
                // Used-up entries stay in the list with times 0 and are skipped, so several faults
                // for one row run in the order they were added.
                if (f.row != row || f.times == 0) continue;
                --f.times;
                answer.push_back(f.status);
                return;
            }
            // Programming only clears bits; the bootloader reads the row back to verify it.
            SparseMemory &flash = memory_.space(kFlashSpace);
            std::vector<uint8_t> now = flash.read(offsetOf(row), kRowBytes);
            const uint8_t *data = frame_.data() + kHeader;
            // Old F0 and new 3C give 30, which differs from the data and is answered with 'V'. The
            // merged bytes are stored all the same, so a row needs an erase before it can take
            // arbitrary data.
            for (size_t i = 0; i < kRowBytes; ++i) now[i] &= data[i];
            flash.write(offsetOf(row), now);
            memory_.setDirty(true);
            ++rowWrites_;
            answer.push_back(std::equal(now.begin(), now.end(), data) ? 'K' : 'V');
            return;
        }
        case kReadRow: {
            if (!inFlash(pa)) return reply('A');
            const uint8_t status = statusFor(StatusPoint::Request, 'K');
            answer.push_back(status);
            // Any status other than 'K' is the whole answer; neither row data nor checksum
            // follows.
            if (status != 'K') return;
            const std::vector<uint8_t> row = memory_.find(kFlashSpace)->read(offsetOf(rowOf(pa)), kRowBytes);
            answer.insert(answer.end(), row.begin(), row.end());
            // The checksum covers the status byte too and is taken over all of answer, so answer
            // must be empty on entry.
            answer.push_back(common::negSum8(answer.data(), answer.size()));
            return;
        }
        case kRunApplication: {
            // An injected status is answered by a bootloader that stays where it is.
            const int injected = faults_.takeStatus(StatusPoint::Request);
            if (injected >= 0) {
                answer.push_back(uint8_t(injected));
                return;
            }
            active_ = false;
            // Tells KorvexEtp::receive to finish the switch, since active_ alone does not say why
            // the bootloader stopped.
            started_ = true;
            return;  // the application starts without a word
        }
        default:
            return reply('C');
    }
}

// ---- The KORVEX ETP models in and out of their bootloader ----

char KorvexEtp::startBootloader() {
    if (task() != 0) return 'S';
    bootPending_ = true;  // after the answer to this command has gone out
    return 'K';
}

void KorvexEtp::resetBootloader() {
    // Plugged in again, the device starts its application.
    bootPending_ = false;
    // Outside the bootloader the baud rate is left as it is.
    if (!boot_.active()) return;
    boot_.leave();
    setBaud(kBaud);
}

void KorvexEtp::receive(uint8_t byte) {
    if (!boot_.active()) {
        // The command is handled and answered at the application's baud rate; the switch follows
        // once this call has returned.
        EtpDevice::receive(byte);
        if (bootPending_) {
            bootPending_ = false;
            access_ = 0;
            boot_.enter(now(), frameGapUs());
            setBaud(PcbBootloader::kBaud);
        }
        return;
    }
    std::vector<uint8_t> answer;
    boot_.receive(byte, now(), answer);
    // This has to come before the baud rate changes below, so that an answer leaves at the
    // bootloader's rate.
    send(answer);
    if (boot_.applicationStarted()) {
        // The new firmware runs: normal task, no access level, its version words in the identity.
        setBaud(kBaud);
        resetProtocol();
        access_ = 0;
        const uint8_t task[2] = {1, 2};
        memory().space(0).write(2, task, 2);
        // The versions are read from the flash, so newly programmed version words show up in the
        // identity after the start.
        memory().space(kIdentityClass).write(0, boot_.versionBytes());
        markDirty();
    }
}

void KorvexEtp::receiveGarbage() {
    if (boot_.active())
        boot_.receiveGarbage(now());
    else
        EtpDevice::receiveGarbage();
}

}  // namespace sim
