#pragma once
/* Control interface of the simulated D2XX driver, for tests and tools that load libftd2xx.so
   with dlopen (or link sim_core). Strings are Windows-1252, zero-terminated. Functions that
   return int32_t answer 1 (or an id > 0) on success and 0 on failure unless stated; the reason
   of the last failure is in SIM_GetLastError(). Device ids come from SIM_Attach. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Directions (trace entries, unplug-after, bit errors). */
#define SIM_DIR_HOST_TO_DEVICE 0
#define SIM_DIR_DEVICE_TO_HOST 1
/* Bit-error direction masks. */
#define SIM_BITS_HOST_TO_DEVICE 1
#define SIM_BITS_DEVICE_TO_HOST 2

/* Byte faults. */
#define SIM_FAULT_DROP 0
#define SIM_FAULT_CORRUPT 1 /* param: XOR mask, 0 = 0xFF */
#define SIM_FAULT_DELAY 2   /* param: microseconds */

/* Status points. */
#define SIM_STATUS_REQUEST 0
#define SIM_STATUS_READ_BLOCK 1
#define SIM_STATUS_WRITE_BLOCK 2
#define SIM_STATUS_WRITE_FINAL 3

typedef struct SIM_TRACE_ENTRY {
    uint64_t timeUs;   /* virtual time at which the byte had fully arrived */
    int32_t device;    /* device id */
    uint8_t direction; /* SIM_DIR_... */
    uint8_t value;
    uint8_t reserved[2];
} SIM_TRACE_ENTRY;

/* ---- bus ---- */
int32_t SIM_Reset(void);
/* Loads a config file; returns the number of devices attached, -1 on error. */
int32_t SIM_LoadConfig(const char *path);
const char *SIM_GetLastError(void);
/* Attaches a device of a model ("etp", "rtt", ...); returns its id or 0. */
int32_t SIM_Attach(const char *model, const char *description, uint32_t location, const char *serial);
int32_t SIM_SetOption(int32_t device, const char *key, const char *value);
int32_t SIM_Unplug(int32_t device);
int32_t SIM_Replug(int32_t device);
int32_t SIM_Remove(int32_t device);
int32_t SIM_FindDevice(uint32_t location); /* id of the attached device at location, or 0 */
void SIM_SetLibraryVersion(uint32_t version);

/* ---- memory (space: ETP endpoint class, RTT target) ---- */
int32_t SIM_SetMemory(int32_t device, uint32_t space, uint32_t address, const uint8_t *data, uint32_t length);
int32_t SIM_GetMemory(int32_t device, uint32_t space, uint32_t address, uint8_t *out, uint32_t length);
/* Remembers the file (loads it now when it exists); the memory is saved there on FT_Close,
   unplug, SIM_Reset and process exit when it changed. */
int32_t SIM_SetMemoryFile(int32_t device, const char *path);
int32_t SIM_SaveMemory(int32_t device, const char *path);
int32_t SIM_LoadMemory(int32_t device, const char *path);

/* ---- faults (byte indices count device->host bytes from now, 0 = next) ---- */
int32_t SIM_FaultByte(int32_t device, int32_t kind, uint32_t index, uint32_t param);
int32_t SIM_FaultByteMatch(int32_t device, int32_t kind, uint8_t value, uint32_t skip, uint32_t param);
int32_t SIM_FaultStatus(int32_t device, int32_t point, uint8_t status, uint32_t count);
int32_t SIM_FaultStall(int32_t device, uint32_t requests);
/* bytes 0 unplugs at once. */
int32_t SIM_FaultUnplugAfter(int32_t device, uint32_t bytes, int32_t direction);
int32_t SIM_FaultBitErrors(int32_t device, uint32_t seed, double ratePerByte, int32_t directionMask);
int32_t SIM_FaultClear(int32_t device);

/* ---- trace (device 0 = all devices; entries ordered by time) ---- */
uint32_t SIM_TraceCount(int32_t device);
uint32_t SIM_TraceRead(int32_t device, uint32_t first, SIM_TRACE_ENTRY *out, uint32_t max);
void SIM_TraceClear(void);
void SIM_TraceEnable(int32_t on);
uint32_t SIM_HostWriteCount(int32_t device);
/* Copies FT_Write chunk number index; returns its full length (may exceed max), -1 if none. */
int32_t SIM_HostWriteGet(int32_t device, uint32_t index, uint8_t *buffer, uint32_t max, uint64_t *timeUs);

/* ---- clock ---- */
uint64_t SIM_ClockNowUs(void);
void SIM_ClockAdvanceUs(uint64_t us);
/* 1: follow real time (skipping driver waits), 0: purely virtual. */
void SIM_ClockSetRealTime(int32_t on);
void SIM_ClockSetDate(int32_t dateValue); /* local date value answered now */
/* Virtual cost of one FT_GetStatus call (default 10 us). */
void SIM_SetPollCostUs(uint32_t us);

#ifdef __cplusplus
}
#endif
