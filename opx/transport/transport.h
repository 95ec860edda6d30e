#pragma once
// The transport layers inside the library: SST over D2XX, ETP and RTT. The exports of these
// layers are thin wrappers over these functions; the device-level modules call them directly.
// Every function sets the last error on failure and none checks the initialised flag or the
// connection state.
#include <cstddef>
#include <cstdint>

#include "access/connection.h"
#include "opx.h"

namespace opx {

// ---- SST ----
bool sstWrite(Connection &c, const uint8_t *data, size_t length);
int32_t sstRead(Connection &c, uint8_t *buffer, size_t length);  // count read, -1 on error
int32_t sstRxLength(Connection &c);                              // -1 on error
bool sstPurgeRx(Connection &c);
bool sstSetBaudRate(Connection &c, uint32_t baud);
constexpr uint32_t kBaudNormal = 500000;
constexpr uint32_t kBaudBootloader = 250000;

// ---- ETP ----
bool etpRead(Connection &c, uint8_t cls, uint32_t address, uint8_t *buffer, uint32_t length,
             OPX_PROGRESS *progress);
bool etpWrite(Connection &c, uint8_t cls, uint32_t address, const uint8_t *buffer, uint32_t length,
              OPX_PROGRESS *progress);
bool etpDeviceCommand(Connection &c, uint8_t group, uint8_t command);
bool etpSetAccess(Connection &c, uint8_t level);
bool etpSetTask(Connection &c, uint8_t task, uint8_t parameter, uint32_t flags);
int16_t etpGetTask(Connection &c);  // 0-255, or -1
// Where a write restarts after a bad status at address current: 1024 bytes back, rounded down to
// a multiple of 512, but not below the address of the attempt's request.
uint32_t etpRestartAddress(uint32_t current, uint32_t requestAddress);

// ---- RTT ----
bool rttRead(Connection &c, int32_t address, uint8_t *buffer, int32_t length, OPX_PROGRESS *progress);
bool rttWrite(Connection &c, int32_t address, const uint8_t *buffer, int32_t length, OPX_PROGRESS *progress);
bool rttReadBit(Connection &c, int32_t address, uint8_t bit, uint8_t *result);
bool rttWriteBit(Connection &c, int32_t address, uint8_t bit, uint8_t value);

}  // namespace opx
