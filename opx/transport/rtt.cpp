// RTT: register transfers with 16-bit addresses and a target byte, at most 64 bytes a frame,
// five attempts a frame.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "common/checksum.h"
#include "frame/entry.h"
#include "frame/runtime.h"
#include "transport/transport.h"

namespace opx {

namespace {

// After the last attempt the loops end without another pause, so a frame that keeps failing costs
// four pauses of 500 ms, 2 s in all, besides the reads that run out.
constexpr int kAttempts = 5;
constexpr int32_t kBlock = 64;
constexpr uint32_t kPauseMs = 500;

// Turns the last failure of a frame into the library's error number. 'C', 't' and 'l' can be noted
// by the host as well as sent by the device; a status without a case gives 13008.
int32_t rememberedError(uint8_t st) {
    switch (st) {
        case 'C':
            return 13003;
        case 'U':
            return 13004;
        case 'T':
            return 13005;
        case 't':
            return 13006;
        case 'l':
            return 13007;
        default:
            return 13008;
    }
}

// retry leaves the reason in remembered and lets the frame loop go round again; fail ends the
// transfer with the last error already set.
enum class Step { done, retry, fail };

// Reads the 4-byte answer header; fills st with the status or the host's own code.
Step readHeader(Connection &c, uint8_t &st, uint8_t *hdr, uint8_t &remembered) {
    int32_t r = sstRead(c, hdr, 4);
    if (r < 0) return Step::fail;
    if (r < 4) {
        remembered = 't';
        return Step::retry;
    }
    // The status byte comes twice, and two unequal copies count as a damaged answer, noted like a
    // checksum error.
    if (hdr[0] != hdr[1]) {
        remembered = 'C';
        return Step::retry;
    }
    st = hdr[0];
    if (st == 'A') {
        // remembered holds only the latest failure, so 'A' ends the frame with 13001 just when two
        // attempts in a row bring it. The sequence 'A', 'C', 'A' is still retried.
        if (remembered == 'A') {
            setError(13001);
            return Step::fail;
        }
        remembered = 'A';
        return Step::retry;
    }
    if (st != 'K') {
        remembered = st;
        return Step::retry;
    }
    return Step::done;
}

bool readBlock(Connection &c, uint16_t address, uint8_t *buffer, int32_t length) {
    if (length > kBlock) {
        setError(13002);
        return false;
    }
    if (length <= 0) return true;
    uint8_t req[7] = {'R', c.rttTarget};
    // A read carries its length negated in 16 bits, while writeBlock sends it as it is: 64 bytes
    // go out as 65536 - 64 = 65472, or 0xFFC0.
    common::putLe16(req + 2, uint16_t(65536 - length));
    common::putLe16(req + 4, address);
    req[6] = common::negSum8(req, 6);
    uint8_t remembered = 0;
    uint8_t data[kBlock + 1];
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (attempt > 1) clock().sleepMs(kPauseMs);
        // The purge drops what a late answer to the attempt before has left; otherwise those bytes
        // would be taken for the new header.
        if (!sstPurgeRx(c) || !sstWrite(c, req, sizeof req)) return false;
        uint8_t hdr[4], st = 0;
        Step s = readHeader(c, st, hdr, remembered);
        if (s == Step::fail) return false;
        if (s == Step::retry) continue;
        const int32_t n = common::le16(hdr + 2);
        // A length outside 1-64, or shorter than asked for, cannot fill the caller's buffer.
        if (n < 1 || n > kBlock || n < length) {
            remembered = 'l';
            continue;
        }
        // One byte more than the data is read, for the checksum. If the device sends more than was
        // asked for, all n bytes are read and checked but only length of them are copied.
        int32_t r = sstRead(c, data, size_t(n) + 1);
        if (r < 0) return false;
        if (r < n + 1) {
            remembered = 't';
            continue;
        }
        if (common::sum8(data, size_t(n) + 1) != 0) {
            remembered = 'C';
            continue;
        }
        clearError();
        std::memcpy(buffer, data, size_t(length));
        return true;
    }
    setError(rememberedError(remembered));
    return false;
}

bool writeBlock(Connection &c, uint16_t address, const uint8_t *buffer, int32_t length, uint8_t command) {
    if (length > kBlock) {
        setError(13002);
        return false;
    }
    if (length <= 0) return true;
    // Seven header bytes with their own check byte, the data, and a second check byte over the
    // data alone: 64 bytes of data make a frame of 72.
    uint8_t frame[7 + kBlock + 1] = {command, c.rttTarget};
    common::putLe16(frame + 2, uint16_t(length));
    common::putLe16(frame + 4, address);
    frame[6] = common::negSum8(frame, 6);
    std::memcpy(frame + 7, buffer, size_t(length));
    frame[7 + length] = common::negSum8(buffer, size_t(length));
    const size_t frameLength = size_t(length) + 8;
    uint8_t remembered = 0;
    // The same frame is sent again after a lost or damaged answer, so the device may receive a
    // block twice.
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (attempt > 1) clock().sleepMs(kPauseMs);
        if (!sstPurgeRx(c) || !sstWrite(c, frame, frameLength)) return false;
        uint8_t hdr[4], st = 0;
        Step s = readHeader(c, st, hdr, remembered);
        if (s == Step::fail) return false;
        if (s == Step::done) return true;
    }
    setError(rememberedError(remembered));
    return false;
}

void setProgressStart(OPX_PROGRESS *p, int32_t *priv) {
    int32_t *t = p && p->target ? p->target : priv;
    *t = p ? p->start : 0;
}

// Maps done of total onto the caller's range: with start 10, end 50 and 64 of 128 bytes done it
// gives 10 + 64 * 40 / 128 = 30. The product is formed in 64 bits, and the value is only ever
// raised. total must not be 0, which checkRange ensures.
void raiseProgress(OPX_PROGRESS *p, int32_t *priv, int64_t done, int64_t total) {
    if (!p) return;
    int32_t *t = p->target ? p->target : priv;
    int64_t v = p->start + done * (int64_t(p->end) - p->start) / total;
    if (v > *t) *t = int32_t(v);
}

void finishProgress(OPX_PROGRESS *p, int32_t *priv) {
    if (!p) return;
    *(p->target ? p->target : priv) = p->end;
}

bool checkRange(int32_t address, int32_t length) {
    if (address < 0 || length < 1) {
        setError(13001);
        return false;
    }
    return true;
}

}  // namespace

bool rttRead(Connection &c, int32_t address, uint8_t *buffer, int32_t length, OPX_PROGRESS *progress) {
    if (!checkRange(address, length)) return false;
    if (!buffer) {
        setError(1017);
        return false;
    }
    // Blocks are collected here, so a transfer that fails halfway leaves the caller's buffer as it
    // was.
    std::vector<uint8_t> data;
    try {
        data.resize(size_t(length));
    } catch (const std::bad_alloc &) {
        setError(3);
        return false;
    }
    int32_t priv = 0;
    setProgressStart(progress, &priv);
    for (int32_t off = 0; off < length; off += kBlock) {
        const int32_t n = std::min(kBlock, length - off);
        if (!readBlock(c, uint16_t(address + off), data.data() + off, n)) return false;
        raiseProgress(progress, &priv, off + n, length);
    }
    finishProgress(progress, &priv);
    std::memcpy(buffer, data.data(), size_t(length));
    return true;
}

bool rttWrite(Connection &c, int32_t address, const uint8_t *buffer, int32_t length, OPX_PROGRESS *progress) {
    if (!checkRange(address, length)) return false;
    if (!buffer) {
        setError(1017);
        return false;
    }
    int32_t priv = 0;
    setProgressStart(progress, &priv);
    // There is no way back: when a block fails, those before it have already been acknowledged by
    // the device, and progress stays where they brought it.
    for (int32_t off = 0; off < length; off += kBlock) {
        const int32_t n = std::min(kBlock, length - off);
        if (!writeBlock(c, uint16_t(address + off), buffer + off, n, 'W')) return false;
        raiseProgress(progress, &priv, off + n, length);
    }
    finishProgress(progress, &priv);
    return true;
}

bool rttReadBit(Connection &c, int32_t address, uint8_t bit, uint8_t *result) {
    if (!result || bit > 7) {
        setError(1017);
        return false;
    }
    uint8_t v = 0;
    if (!rttRead(c, address, &v, 1, nullptr)) return false;
    *result = (v >> bit) & 1;
    return true;
}

bool rttWriteBit(Connection &c, int32_t address, uint8_t bit, uint8_t value) {
    if (bit > 7) {
        setError(1017);
        return false;
    }
    // writeBlock is called directly, past rttWrite, so the address has to be checked here.
    if (!checkRange(address, 1)) return false;
    const uint8_t mask = uint8_t(1u << bit);
    // Two bytes that read as an AND mask followed by an OR mask: for bit 3, setting sends FF 08
    // and clearing sends F7 00. The host does not read the register first.
    const uint8_t data[2] = {value ? uint8_t(0xFF) : uint8_t(~mask), value ? mask : uint8_t(0)};
    return writeBlock(c, uint16_t(address), data, 2, 'M');
}

}  // namespace opx

using namespace opx;

extern "C" {

OPX_API uint8_t OPX_CALL RTT_ReadData(OPX_CONNECTION connection, int32_t address, uint8_t *buffer,
                                      int32_t length, OPX_PROGRESS *progress) {
    return enter(onAnyHandle(), connection, uint8_t(0),
                 [&](Connection &c) { return rttRead(c, address, buffer, length, progress); });
}

OPX_API uint8_t OPX_CALL RTT_WriteData(OPX_CONNECTION connection, int32_t address, const uint8_t *buffer,
                                       int32_t length, OPX_PROGRESS *progress) {
    return enter(onAnyHandle(), connection, uint8_t(0),
                 [&](Connection &c) { return rttWrite(c, address, buffer, length, progress); });
}

OPX_API uint8_t OPX_CALL RTT_ReadBit(OPX_CONNECTION connection, int32_t address, uint8_t bit,
                                     uint8_t *result) {
    return enter(onAnyHandle(), connection, uint8_t(0),
                 [&](Connection &c) { return rttReadBit(c, address, bit, result); });
}

OPX_API uint8_t OPX_CALL RTT_WriteBit(OPX_CONNECTION connection, int32_t address, uint8_t bit,
                                      uint8_t value) {
    return enter(onAnyHandle(), connection, uint8_t(0),
                 [&](Connection &c) { return rttWriteBit(c, address, bit, value); });
}

}  // extern "C"
