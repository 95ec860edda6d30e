// SST: the byte stream to one device through the D2XX driver.
#include "frame/entry.h"
#include "frame/runtime.h"
#include "transport/transport.h"

namespace opx {

namespace {
// A driver that keeps accepting zero bytes without an error status would make the write loop
// spin for ever; after this many writes in a row without progress the write fails with 1011
// ("Fehler beim schreiben auf das Gerät.").
constexpr int kMaxStalledWrites = 64;

// Driver statuses map to 1001 plus their number, so FT_IO_ERROR (4) becomes 1005; anything above
// the known range becomes 1019, the number FT_OTHER_ERROR gets.
bool d2xxFailed(FT_STATUS s) {
    if (s == FT_OK) return false;
    setError(s <= FT_DEVICE_LIST_NOT_READY ? int32_t(1001 + s) : 1019);
    return true;
}

bool usable(Connection &c) {
    // 1001 would stand for FT_OK, which d2xxFailed never reports, so here it marks a connection of
    // another interface kind.
    if (c.interfaceKind != kInterfaceD2xx) {
        setError(1001);
        return false;
    }
    return true;
}

// A driver that lacks one of the entry points the library calls.
bool missing(const void *fn) {
    if (fn) return false;
    setError(1018);
    return true;
}
}  // namespace

bool sstWrite(Connection &c, const uint8_t *data, size_t length) {
    if (!usable(c)) return false;
    if (length == 0) return true;
    if (!data) {
        setError(1017);
        return false;
    }
    const Driver &d = driver();
    if (missing(reinterpret_cast<const void *>(d.Write))) return false;
    int stalled = 0;
    // The driver may accept less than it is given: of 72 bytes it might take 60, and the next
    // round sends the other 12. Success means that the driver has taken all of them.
    while (length > 0) {
        DWORD written = 0;
        if (d2xxFailed(d.Write(c.node.handle, const_cast<uint8_t *>(data), DWORD(length), &written)))
            return false;
        // Keeps the subtraction below from wrapping round if the driver reports more than it was
        // given.
        if (written > length) written = DWORD(length);
        if (written == 0) {
            if (++stalled >= kMaxStalledWrites) {
                setError(1001 + FT_FAILED_TO_WRITE_DEVICE);
                return false;
            }
            continue;
        }
        // Only zero writes in a row count, so a single accepted byte starts the count anew.
        stalled = 0;
        data += written;
        length -= written;
    }
    return true;
}

// A count below length is no error here and sets none; the layers above take it for a time-out and
// choose their own error or retry.
int32_t sstRead(Connection &c, uint8_t *buffer, size_t length) {
    if (!usable(c)) return -1;
    if (length == 0) return 0;
    if (!buffer) {
        setError(1017);
        return -1;
    }
    const Driver &d = driver();
    if (missing(reinterpret_cast<const void *>(d.Read))) return -1;
    DWORD got = 0;
    if (d2xxFailed(d.Read(c.node.handle, buffer, DWORD(length), &got))) return -1;
    return int32_t(got > length ? length : got);
}

int32_t sstRxLength(Connection &c) {
    if (!usable(c)) return -1;
    const Driver &d = driver();
    if (missing(reinterpret_cast<const void *>(d.GetStatus))) return -1;
    // GetStatus fills three values together; only the receive count is used.
    DWORD rx = 0, tx = 0, ev = 0;
    if (d2xxFailed(d.GetStatus(c.node.handle, &rx, &tx, &ev))) return -1;
    return int32_t(rx);
}

bool sstPurgeRx(Connection &c) {
    if (!usable(c)) return false;
    const Driver &d = driver();
    if (missing(reinterpret_cast<const void *>(d.Purge))) return false;
    // Only the receive side is emptied, so a request still waiting to go out is not lost.
    return !d2xxFailed(d.Purge(c.node.handle, FT_PURGE_RX));
}

bool sstSetBaudRate(Connection &c, uint32_t baud) {
    if (!usable(c)) return false;
    const Driver &d = driver();
    if (missing(reinterpret_cast<const void *>(d.SetBaudRate))) return false;
    return !d2xxFailed(d.SetBaudRate(c.node.handle, baud));
}

}  // namespace opx

using namespace opx;

extern "C" {

OPX_API uint8_t OPX_CALL SST_WriteData(OPX_CONNECTION connection, const uint8_t *data, int32_t length) {
    return enter(onAnyHandle(), connection, uint8_t(0), [&](Connection &c) {
        // The sign is tested before the cast, since -1 as a size_t would be an enormous length.
        if (length < 0) {
            setError(1017);
            return false;
        }
        return sstWrite(c, data, size_t(length));
    });
}

OPX_API int32_t OPX_CALL SST_ReadData(OPX_CONNECTION connection, uint8_t *buffer, int32_t length) {
    return enter(onAnyHandle(), connection, int32_t(-1), [&](Connection &c) {
        if (length < 0) {
            setError(1017);
            return int32_t(-1);
        }
        return sstRead(c, buffer, size_t(length));
    });
}

OPX_API int32_t OPX_CALL SST_GetRXLength(OPX_CONNECTION connection) {
    return enter(onAnyHandle(), connection, int32_t(-1), [&](Connection &c) { return sstRxLength(c); });
}

OPX_API uint8_t OPX_CALL SST_PurgeRX(OPX_CONNECTION connection) {
    return enter(onAnyHandle(), connection, uint8_t(0), [&](Connection &c) { return sstPurgeRx(c); });
}

}  // extern "C"
