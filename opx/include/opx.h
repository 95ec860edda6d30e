/* opx: the KORVEX device library. Flat C interface; every export is bound by name.
 *
 * Conventions: byte results are 1 = success, 0 = failure; counts return -1 on failure; strings are
 * Windows-1252, zero-terminated, and live in library buffers until the next call of the same
 * export. Every export clears the last error at its start and sets it on failure
 * (OPX_GetLastError / OPX_GetLastErrorString). A connection handle is an opaque value; 0 = none.
 * Records are packed (#pragma pack(1)) in the field order given; on a 64-bit build their pointer
 * fields are 8 bytes wide, which the static size checks below state. */
#ifndef OPX_H
#define OPX_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define OPX_CALL __stdcall
#else
#define OPX_CALL
#endif

#if defined(_WIN32)
#define OPX_API __declspec(dllexport)
#else
#define OPX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uintptr_t OPX_CONNECTION;

#pragma pack(push, 1)
/* Version record: major, minor, patch, build (little endian). 5 bytes. */
typedef struct OPX_VERSION {
    uint8_t major;
    uint8_t minor;
    uint8_t patch;
    uint16_t build;
} OPX_VERSION;

/* Progress record of long transfers: target value (null = private value), start and end. */
typedef struct OPX_PROGRESS {
    int32_t *target;
    int32_t start;
    int32_t end;
} OPX_PROGRESS;
#pragma pack(pop)

/* ---- Library frame and error model ---------------------------------------------------------- */
OPX_API uint8_t OPX_CALL OPX_Init(uintptr_t instance, uintptr_t libraryHandle, const uint8_t *expectedVersion);
OPX_API int32_t OPX_CALL OPX_GetLastError(void);
OPX_API const char *OPX_CALL OPX_GetLastErrorString(void);
OPX_API uint8_t OPX_CALL OPX_GetLibraryVersion(int32_t which, OPX_VERSION *out);
OPX_API const char *OPX_CALL OPX_GetVersionString(const OPX_VERSION *version, const char *format);
OPX_API int64_t OPX_CALL OPX_GetVersionQuad(const OPX_VERSION *version);

/* ---- SST serial transport ------------------------------------------------------------------- */
OPX_API uint8_t OPX_CALL SST_WriteData(OPX_CONNECTION connection, const uint8_t *data, int32_t length);
OPX_API int32_t OPX_CALL SST_ReadData(OPX_CONNECTION connection, uint8_t *buffer, int32_t length);
OPX_API int32_t OPX_CALL SST_GetRXLength(OPX_CONNECTION connection);
OPX_API uint8_t OPX_CALL SST_PurgeRX(OPX_CONNECTION connection);

/* ---- ETP endpoint protocol ------------------------------------------------------------------ */
OPX_API uint8_t OPX_CALL ETP_ReadEndpointData(OPX_CONNECTION connection, uint8_t endpointClass, uint32_t address,
                                              uint8_t *buffer, uint32_t length, OPX_PROGRESS *progress);
OPX_API uint8_t OPX_CALL ETP_WriteEndpointData(OPX_CONNECTION connection, uint8_t endpointClass, uint32_t address,
                                               const uint8_t *buffer, uint32_t length, OPX_PROGRESS *progress);
OPX_API uint8_t OPX_CALL ETP_WriteDeviceCommand(OPX_CONNECTION connection, uint8_t group, uint8_t command);
OPX_API uint8_t OPX_CALL ETP_SetDeviceAccess(OPX_CONNECTION connection, uint8_t level);
OPX_API uint8_t OPX_CALL ETP_SetDeviceTaskID(OPX_CONNECTION connection, uint8_t task, uint8_t parameter, uint32_t flags);
OPX_API int16_t OPX_CALL ETP_GetDeviceTaskID(OPX_CONNECTION connection);

/* ---- RTT register protocol ------------------------------------------------------------------ */
OPX_API uint8_t OPX_CALL RTT_ReadData(OPX_CONNECTION connection, int32_t address, uint8_t *buffer, int32_t length,
                                      OPX_PROGRESS *progress);
OPX_API uint8_t OPX_CALL RTT_WriteData(OPX_CONNECTION connection, int32_t address, const uint8_t *buffer,
                                       int32_t length, OPX_PROGRESS *progress);
OPX_API uint8_t OPX_CALL RTT_ReadBit(OPX_CONNECTION connection, int32_t address, uint8_t bit, uint8_t *result);
OPX_API uint8_t OPX_CALL RTT_WriteBit(OPX_CONNECTION connection, int32_t address, uint8_t bit, uint8_t value);

/* ---- Device enumeration and connection ------------------------------------------------------ */
/* (added with the device access module) */

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(OPX_VERSION) == 5, "version record is 5 bytes");
static_assert(sizeof(OPX_PROGRESS) == sizeof(void *) + 8, "progress record: pointer, start, end");
#else
_Static_assert(sizeof(OPX_VERSION) == 5, "version record is 5 bytes");
#endif

#endif /* OPX_H */
