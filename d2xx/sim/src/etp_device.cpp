/*
 * Simulates a device that answers framed read and write requests arriving byte by byte. receive
 * runs the state machine: it collects a header of fixed size, and handleRequest checks and answers
 * it. A read queues its whole reply at once and the device counts as streaming until that is sent;
 * a write waits for data blocks, which handleWriteBlock checks and stores. The endpoint methods do
 * the memory access and return a status letter, where 'K' means go on. Faults set from outside can
 * replace answers or swallow a request.
 */
#include "sim/etp_device.h"

#include <algorithm>

#include "common/checksum.h"
#include "util.h"

namespace sim {

EtpDevice::EtpDevice(std::string model) : Device(std::move(model)) {
    setBaud(kBaud);
    // Class numbers with their sizes in bytes. These are only defaults: class3-size changes the
    // size of class 3, and no-class3 removes it.
    defineClass(0, 0x100);
    defineClass(1, 0x100);
    defineClass(2, 0x10000);
    defineClass(3, 0x1000000);
    defineClass(4, 0x1E900000);
}

bool EtpDevice::setOption(const std::string &key, const std::string &value) {
    // Takes the class number from between prefix and suffix: class3-size gives 3. The length test
    // demands at least one character there and keeps the two parts from overlapping.
    auto classOf = [&](const std::string &prefix, const std::string &suffix, unsigned &cls) {
        if (key.size() <= prefix.size() + suffix.size() || key.compare(0, prefix.size(), prefix) != 0 ||
            key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
            return false;
        uint64_t c = 0;
        std::string digits = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
        if (!detail::parseUint(digits, c) || c > 255) return false;
        cls = unsigned(c);
        return true;
    };
    unsigned cls = 0;
    uint64_t v = 0;
    if (classOf("class", "-size", cls)) {
        // The limit itself is allowed: it is 2^32, the size of a space that 32-bit addresses cover
        // completely.
        if (!detail::parseUint(value, v) || v > 0x100000000ull) return false;
        memory().space(cls).setSize(v);
        return true;
    }
    if (classOf("class", "-fill", cls)) {
        if (!detail::parseUint(value, v) || v > 255) return false;
        memory().space(cls).setFill(uint8_t(v));
        return true;
    }
    if (key.rfind("no-class", 0) == 0) {
        uint64_t c = 0;
        if (!detail::parseUint(key.substr(8), c) || c > 255) return false;
        removeClass(uint8_t(c));
        return true;
    }
    if (key == "max-read") {
        if (!detail::parseUint(value, v) || v > 0xFFFFFFFFu) return false;
        maxRead_ = uint32_t(v);
        return true;
    }
    return Device::setOption(key, value);
}

void EtpDevice::plugged() {
    resetProtocol();
}

void EtpDevice::resetProtocol() {
    state_ = State::Idle;
    have_ = 0;
    block_.clear();
    done_ = 0;
    // Without an earlier byte there is no gap to measure, so the first byte after a reset is not
    // compared with an old time.
    anyByte_ = false;
    streamEndUs_ = 0;
}

void EtpDevice::receiveGarbage() {
    // A framing error in the middle of a frame spoils it; a stream in progress is not disturbed.
    if (state_ == State::Streaming && now() < streamEndUs_) return;
    // This also ends a write in progress; blocks already stored stay in memory.
    state_ = State::Idle;
    have_ = 0;
    block_.clear();
    lastByteUs_ = now();
    anyByte_ = true;
}

void EtpDevice::receive(uint8_t b) {
    uint64_t t = now();
    // Must be computed before lastByteUs_ is overwritten. A pause of exactly frameGapUs() still
    // belongs to the frame; only a longer one breaks it.
    bool gap = anyByte_ && t - lastByteUs_ > frameGapUs();
    lastByteUs_ = t;
    anyByte_ = true;
    if (state_ == State::Streaming) {
        if (t < streamEndUs_) {
            if (b == 'L') {
                cancelOutput();
                state_ = State::Idle;
            }
            return;  // a device busy sending only listens for the abort
        }
        // The stream has run out, so this byte is handled below as the possible start of a new
        // request.
        state_ = State::Idle;
    }
    // A long pause drops the half-received header or the waiting write without an answer. The byte
    // that ended the pause is then looked at as in Idle.
    if (gap && (state_ == State::Header || state_ == State::WriteData)) {
        state_ = State::Idle;
        have_ = 0;
        block_.clear();
    }
    switch (state_) {
        case State::Idle:
            if (b == kFrameStart) {
                frame_[0] = b;
                have_ = 1;
                state_ = State::Header;
            }
            break;
        case State::Header:
            frame_[have_++] = b;
            if (have_ == sizeof frame_) {
                have_ = 0;
                // The state is reset before the call because handleRequest may move on to
                // Streaming or WriteData, which a later reset would undo.
                state_ = State::Idle;
                handleRequest();
            }
            break;
        case State::WriteData:
            if (block_.empty() && b != 'K') {
                // Not a block: the host gave up on this write. A new request may start here.
                state_ = State::Idle;
                if (b == kFrameStart) {
                    frame_[0] = b;
                    have_ = 1;
                    state_ = State::Header;
                }
                break;
            }
            block_.push_back(b);
            // A block is 'K', the data and a checksum, hence the 2. With 5 bytes left and a larger
            // kBlock, the last block is complete at 7 bytes. done_ stays below cur_.length in this
            // state, so the subtraction cannot wrap.
            if (block_.size() == std::min(kBlock, cur_.length - done_) + 2) handleWriteBlock();
            break;
        case State::Streaming:
            break;
    }
}

void EtpDevice::answer(char real, StatusPoint p) {
    // A negative result means that no status was injected; 0 is a real status byte and gets sent.
    int o = takeStatus(p);
    send(uint8_t(o >= 0 ? o : real));
}

void EtpDevice::handleRequest() {
    // A stalled request gets no answer and is not added to recent_.
    if (takeStall()) return;
    Request r;
    r.op = frame_[1];
    r.cls = frame_[2];
    r.address = common::le32(frame_ + 3);
    r.length = common::le32(frame_ + 7);
    char real;
    std::vector<uint8_t> data;
    // The sum over the whole frame must be 0 modulo 256. This is tested before the fields are
    // used, so a damaged frame gets 'N' whatever its operation.
    if (common::sum8(frame_, sizeof frame_) != 0) {
        real = 'N';
    } else if (r.op == kRead) {
        // The length limit comes first, so an oversized read is refused before any data is fetched
        // for it.
        real = r.length > maxRead_ ? 'O' : readEndpoint(r.cls, r.address, r.length, data);
        if (real == 'K' && data.size() != r.length) real = 'O';  // a hook that failed to deliver
    } else if (r.op == kWrite) {
        real = acceptWrite(r.cls, r.address, r.length);
    } else {
        real = 'C';
    }
    // Requests with a good checksum are kept even if refused. Beyond 64 the oldest one goes.
    if (real != 'N') {
        recent_.push_back(r);
        if (recent_.size() > 64) recent_.erase(recent_.begin());
    }
    int o = takeStatus(StatusPoint::Request);
    char sent = o >= 0 ? char(o) : real;
    send(uint8_t(sent));
    // Both must be 'K': an injected 'K' cannot start a transfer that was really refused, and an
    // injected error stops one that was accepted. A request of length 0 ends with its status.
    if (sent != 'K' || real != 'K' || r.length == 0) return;
    cur_ = r;
    if (r.op == kRead) {
        std::vector<uint8_t> out;
        // Each block adds a checksum and a status byte. Two and a half blocks make three, so 6
        // extra bytes are reserved.
        out.reserve(r.length + (r.length / kBlock + 1) * 2);
        for (uint32_t off = 0; off < r.length;) {
            uint32_t n = std::min(kBlock, r.length - off);
            const uint8_t *p = data.data() + off;
            out.insert(out.end(), p, p + n);
            out.push_back(common::negSum8(p, n));
            int bs = takeStatus(StatusPoint::ReadBlock);
            out.push_back(uint8_t(bs >= 0 ? bs : 'K'));
            off += n;
            if (bs >= 0 && bs != 'K') break;  // a device that reports trouble stops sending
        }
        send(out);
        state_ = State::Streaming;
        // Asked after send, so the time covers the reply just queued.
        streamEndUs_ = outputBusyUntil();
    } else {
        done_ = 0;
        block_.clear();
        state_ = State::WriteData;
    }
}

void EtpDevice::handleWriteBlock() {
    // block_ = "K", n data bytes, checksum.
    size_t n = block_.size() - 2;
    const uint8_t *data = block_.data() + 1;
    // Data and checksum together must sum to 0 modulo 256: the bytes 1 and 2 need 253. A bad block
    // ends the write before it is stored, but earlier blocks remain.
    if (common::sum8(data, n + 1) != 0) {
        state_ = State::Idle;
        block_.clear();
        send(uint8_t('N'));
        return;
    }
    char st = writeEndpoint(cur_.cls, cur_.address + done_, std::span<const uint8_t>(data, n));
    done_ += uint32_t(n);
    // data points into block_, so it may be cleared only after writeEndpoint has used the bytes.
    block_.clear();
    if (st != 'K') {
        state_ = State::Idle;
        send(uint8_t(st));
        return;
    }
    if (done_ >= cur_.length) {
        state_ = State::Idle;
        answer(finishWrite(cur_.cls, cur_.address, cur_.length), StatusPoint::WriteFinal);
        return;
    }
    // A good block that is not the last gets no answer unless a status is injected, and an
    // injected one ends the write even if it is 'K'.
    int o = takeStatus(StatusPoint::WriteBlock);
    if (o >= 0) {
        state_ = State::Idle;
        send(uint8_t(o));
    }
}

// 'E' means that the class does not exist, 'A' that the range does not fit into it.
char EtpDevice::checkRange(uint8_t cls, uint32_t address, uint32_t length) const {
    const SparseMemory *m = memory().find(cls);
    if (!m) return 'E';
    return m->contains(address, length) ? 'K' : 'A';
}

char EtpDevice::readEndpoint(uint8_t cls, uint32_t address, uint32_t length, std::vector<uint8_t> &out) {
    char st = checkRange(cls, address, length);
    if (st != 'K') return st;
    out = memory().find(cls)->read(address, length);
    return 'K';
}

// Checks the whole range before the first block, so a write running past the end is refused with
// nothing stored.
char EtpDevice::acceptWrite(uint8_t cls, uint32_t address, uint32_t length) {
    return checkRange(cls, address, length);
}

char EtpDevice::writeEndpoint(uint8_t cls, uint32_t address, std::span<const uint8_t> data) {
    // Checked again for each block, since an option can resize or remove the class while a write
    // is under way.
    char st = checkRange(cls, address, uint32_t(data.size()));
    if (st != 'K') return st;
    memory().space(cls).write(address, data.data(), data.size());
    markDirty();
    return 'K';
}

// The blocks are already in memory by now, so nothing is left to do; the result is the real status
// that answer sends unless one is injected.
char EtpDevice::finishWrite(uint8_t, uint32_t, uint32_t) {
    return 'K';
}

}  // namespace sim
