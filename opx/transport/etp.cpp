// ETP: request/response transfers of device endpoints in checksummed blocks of up to 64 bytes,
// with six attempts per trouble spot, resumed reads and restarted writes.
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

constexpr int kAttempts = 6;
constexpr uint32_t kBlock = 64;
constexpr uint8_t kFrameStart = 0xD1;
constexpr uint8_t kOpRead = 1, kOpWrite = 2;

void pauseBefore(int attempt) {
    static const uint32_t kPauseMs[kAttempts + 1] = {0, 0, 100, 350, 350, 400, 400};
    if (attempt >= 2 && attempt <= kAttempts) clock().sleepMs(kPauseMs[attempt]);
}

int32_t statusError(uint8_t ch) {
    switch (ch) {
        case 'N':
            return 6003;
        case 'C':
            return 6004;
        case 'E':
            return 6005;
        case 'A':
            return 6006;
        case 'S':
            return 6007;
        case 'O':
            return 6008;
        case 'L':
            return 6009;
        default:
            return 6002;
    }
}

bool endsAtOnce(uint8_t ch) {
    return ch == 'E' || ch == 'A' || ch == 'S';
}

void buildRequest(uint8_t *f, uint8_t op, uint8_t cls, uint32_t address, uint32_t length) {
    f[0] = kFrameStart;
    f[1] = op;
    f[2] = cls;
    common::putLe32(f + 3, address);
    common::putLe32(f + 7, length);
    f[11] = common::negSum8(f, 11);
}

enum class Got { ok, timeout, failed };

// Reads exactly n bytes; a short read (the read time-out ran out) sets 6001.
Got readExact(Connection &c, uint8_t *buf, size_t n) {
    int32_t r = sstRead(c, buf, n);
    if (r < 0) return Got::failed;
    if (size_t(r) < n) {
        setError(6001);
        return Got::timeout;
    }
    return Got::ok;
}

// The caller's progress record, or a private value when it has none.
class Progress {
public:
    Progress(OPX_PROGRESS *p, uint32_t total) : total_(total) {
        if (p) {
            start_ = p->start;
            end_ = p->end;
            if (p->target) target_ = p->target;
        }
        *target_ = start_;
    }
    void done(uint64_t bytes) {
        if (total_ == 0) return;
        int64_t v = start_ + int64_t(bytes) * (int64_t(end_) - start_) / int64_t(total_);
        if (v > *target_) *target_ = int32_t(v);
    }
    void finish() { *target_ = end_; }

private:
    int32_t private_ = 0;
    int32_t *target_ = &private_;
    int32_t start_ = 0, end_ = 0;
    uint32_t total_;
};

// Sends the request and reads its status character. Returns 1 accepted, 0 retry, -1 end.
int sendRequest(Connection &c, uint8_t op, uint8_t cls, uint32_t address, uint32_t length) {
    uint8_t req[12];
    buildRequest(req, op, cls, address, length);
    if (!sstPurgeRx(c) || !sstWrite(c, req, sizeof req)) return -1;
    uint8_t st = 0;
    Got g = readExact(c, &st, 1);
    if (g == Got::failed) return -1;
    if (g == Got::timeout) return 0;
    if (st == 'K') return 1;
    setError(statusError(st));
    return endsAtOnce(st) ? -1 : 0;
}

}  // namespace

uint32_t etpRestartAddress(uint32_t current, uint32_t requestAddress) {
    const int64_t back = int64_t(current) - 1024;
    const int64_t aligned = back < 0 ? 0 : back / 512 * 512;
    return uint32_t(std::max<int64_t>(aligned, requestAddress));
}

bool etpRead(Connection &c, uint8_t cls, uint32_t address, uint8_t *buffer, uint32_t length,
             OPX_PROGRESS *progress) {
    if (!buffer && length > 0) {
        setError(1017);
        return false;
    }
    // The caller's buffer is written only after the whole transfer; until then the data is
    // collected here.
    std::vector<uint8_t> data;
    try {
        data.resize(length);
    } catch (const std::bad_alloc &) {
        setError(3);
        return false;
    }
    Progress prog(progress, length);
    uint32_t done = 0;
    uint8_t block[kBlock + 2];
    for (int attempt = 1;; ++attempt) {
        if (attempt > kAttempts) return false;  // the error of the last failure stays set
        pauseBefore(attempt);
        int r = sendRequest(c, kOpRead, cls, address + done, length - done);
        if (r < 0) return false;
        if (r == 0) continue;
        bool abort = false;  // the host sends "L" before resuming, except after a time-out
        while (done < length) {
            const uint32_t n = std::min(kBlock, length - done);
            Got g = readExact(c, block, n + 2);
            if (g == Got::failed) return false;
            if (g == Got::timeout) break;
            if (common::sum8(block, n + 1) != 0) {
                setError(6003);
                abort = true;
                break;
            }
            if (block[n + 1] != 'K') {
                setError(statusError(block[n + 1]));
                if (block[n + 1] == 'L') return false;
                abort = true;
                break;
            }
            std::memcpy(data.data() + done, block, n);
            done += n;
            prog.done(done);
            attempt = 1;
        }
        if (done == length) break;
        if (abort) {
            const uint8_t l = 'L';
            if (!sstWrite(c, &l, 1)) return false;
        }
    }
    prog.finish();
    if (length) std::memcpy(buffer, data.data(), length);
    clearError();
    return true;
}

bool etpWrite(Connection &c, uint8_t cls, uint32_t address, const uint8_t *buffer, uint32_t length,
              OPX_PROGRESS *progress) {
    if (!buffer && length > 0) {
        setError(1017);
        return false;
    }
    Progress prog(progress, length);
    uint32_t off = 0;  // start of this attempt's request, relative to address
    // The furthest point any block has reached. A restart goes back up to 1024 bytes, and the
    // blocks sent again up to this point are no new progress: they do not reset the attempt
    // counter, or a device that fails at the same spot every time would keep the write going
    // for ever.
    uint32_t furthest = 0;
    uint8_t block[kBlock + 2];
    for (int attempt = 1;; ++attempt) {
        if (attempt > kAttempts) return false;
        pauseBefore(attempt);
        int r = sendRequest(c, kOpWrite, cls, address + off, length - off);
        if (r < 0) return false;
        if (r == 0) continue;
        uint32_t cur = off;
        // Nothing to send: the accepted request is the whole write; no block follows it.
        bool success = length == 0;
        while (!success) {
            const uint32_t n = std::min(kBlock, length - cur);
            block[0] = 'K';
            std::memcpy(block + 1, buffer + cur, n);
            block[n + 1] = common::negSum8(block + 1, n);
            if (!sstWrite(c, block, n + 2)) return false;
            const bool last = cur + n >= length;
            if (!last) {
                int32_t rx = sstRxLength(c);
                if (rx < 0) return false;
                if (rx == 0) {
                    cur += n;
                    prog.done(cur);
                    if (cur > furthest) {
                        furthest = cur;
                        attempt = 1;
                    }
                    continue;
                }
            }
            uint8_t st = 0;
            Got g = readExact(c, &st, 1);
            if (g == Got::failed) return false;
            if (g == Got::timeout) break;  // the whole range of this attempt goes again
            if (last && st == 'K') {
                success = true;
                break;
            }
            // "K" before the last block is unexpected: treated like any other bad answer.
            setError(st == 'K' ? 6002 : statusError(st));
            if (st == 'L') return false;
            off = etpRestartAddress(address + cur, address + off) - address;
            break;
        }
        if (success) break;
    }
    prog.finish();
    clearError();
    return true;
}

bool etpDeviceCommand(Connection &c, uint8_t group, uint8_t command) {
    const uint8_t cmd[2] = {group, command};
    if (!etpWrite(c, 0, 0, cmd, 2, nullptr)) return false;
    if (command == 3) clock().sleepMs(200);
    if (command == 4) clock().sleepMs(100);
    return true;
}

bool etpSetAccess(Connection &c, uint8_t level) {
    return etpWrite(c, 0, 0, &level, 1, nullptr);
}

bool etpSetTask(Connection &c, uint8_t task, uint8_t parameter, uint32_t flags) {
    const uint8_t v[2] = {task, parameter};
    if (!etpWrite(c, 0, 2, v, 2, nullptr)) return false;
    clock().sleepMs(40);
    if (flags & 1) return true;
    int16_t now = etpGetTask(c);
    if (now < 0) return false;
    if (now != task) {
        setError(6010);
        return false;
    }
    return true;
}

int16_t etpGetTask(Connection &c) {
    uint8_t v = 0;
    if (!etpRead(c, 0, 2, &v, 1, nullptr)) return -1;
    return int16_t(v);
}

}  // namespace opx

using namespace opx;

extern "C" {

OPX_API uint8_t OPX_CALL ETP_ReadEndpointData(OPX_CONNECTION connection, uint8_t endpointClass,
                                              uint32_t address, uint8_t *buffer, uint32_t length,
                                              OPX_PROGRESS *progress) {
    return enter(onAnyHandle(), connection, uint8_t(0),
                 [&](Connection &c) { return etpRead(c, endpointClass, address, buffer, length, progress); });
}

OPX_API uint8_t OPX_CALL ETP_WriteEndpointData(OPX_CONNECTION connection, uint8_t endpointClass,
                                               uint32_t address, const uint8_t *buffer, uint32_t length,
                                               OPX_PROGRESS *progress) {
    return enter(onAnyHandle(), connection, uint8_t(0), [&](Connection &c) {
        return etpWrite(c, endpointClass, address, buffer, length, progress);
    });
}

OPX_API uint8_t OPX_CALL ETP_WriteDeviceCommand(OPX_CONNECTION connection, uint8_t group, uint8_t command) {
    return enter(onAnyHandle(), connection, uint8_t(0),
                 [&](Connection &c) { return etpDeviceCommand(c, group, command); });
}

OPX_API uint8_t OPX_CALL ETP_SetDeviceAccess(OPX_CONNECTION connection, uint8_t level) {
    return enter(onAnyHandle(), connection, uint8_t(0),
                 [&](Connection &c) { return etpSetAccess(c, level); });
}

OPX_API uint8_t OPX_CALL ETP_SetDeviceTaskID(OPX_CONNECTION connection, uint8_t task, uint8_t parameter,
                                             uint32_t flags) {
    return enter(onAnyHandle(), connection, uint8_t(0),
                 [&](Connection &c) { return etpSetTask(c, task, parameter, flags); });
}

OPX_API int16_t OPX_CALL ETP_GetDeviceTaskID(OPX_CONNECTION connection) {
    return enter(onAnyHandle(), connection, int16_t(-1), [&](Connection &c) { return etpGetTask(c); });
}

}  // extern "C"
