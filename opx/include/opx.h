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

#include <stddef.h>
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
OPX_API uint8_t OPX_CALL OPX_Init(uintptr_t instance, uintptr_t libraryHandle,
                                  const uint8_t *expectedVersion);
OPX_API int32_t OPX_CALL OPX_GetLastError(void);
OPX_API const char *OPX_CALL OPX_GetLastErrorString(void);
OPX_API uint8_t OPX_CALL OPX_GetLibraryVersion(int32_t which, OPX_VERSION *out);
OPX_API const char *OPX_CALL OPX_GetVersionString(const OPX_VERSION *version, const char *format);
OPX_API int64_t OPX_CALL OPX_GetVersionQuad(const OPX_VERSION *version);
/* Verification after writing, for the whole process: with on = 1 the light-sequence database, the
 * NF-wave programs and the event timers are read back after every write and compared with what
 * was sent; a difference fails the write with its own error (8008, 12011, 9007). Off after
 * OPX_Init. 0 before OPX_Init (error 2). */
OPX_API uint8_t OPX_CALL OPX_SetWriteVerify(uint8_t on);

/* ---- SST serial transport ------------------------------------------------------------------- */
OPX_API uint8_t OPX_CALL SST_WriteData(OPX_CONNECTION connection, const uint8_t *data, int32_t length);
OPX_API int32_t OPX_CALL SST_ReadData(OPX_CONNECTION connection, uint8_t *buffer, int32_t length);
OPX_API int32_t OPX_CALL SST_GetRXLength(OPX_CONNECTION connection);
OPX_API uint8_t OPX_CALL SST_PurgeRX(OPX_CONNECTION connection);

/* ---- ETP endpoint protocol ------------------------------------------------------------------ */
OPX_API uint8_t OPX_CALL ETP_ReadEndpointData(OPX_CONNECTION connection, uint8_t endpointClass,
                                              uint32_t address, uint8_t *buffer, uint32_t length,
                                              OPX_PROGRESS *progress);
OPX_API uint8_t OPX_CALL ETP_WriteEndpointData(OPX_CONNECTION connection, uint8_t endpointClass,
                                               uint32_t address, const uint8_t *buffer, uint32_t length,
                                               OPX_PROGRESS *progress);
OPX_API uint8_t OPX_CALL ETP_WriteDeviceCommand(OPX_CONNECTION connection, uint8_t group, uint8_t command);
OPX_API uint8_t OPX_CALL ETP_SetDeviceAccess(OPX_CONNECTION connection, uint8_t level);
OPX_API uint8_t OPX_CALL ETP_SetDeviceTaskID(OPX_CONNECTION connection, uint8_t task, uint8_t parameter,
                                             uint32_t flags);
OPX_API int16_t OPX_CALL ETP_GetDeviceTaskID(OPX_CONNECTION connection);

/* ---- RTT register protocol ------------------------------------------------------------------ */
OPX_API uint8_t OPX_CALL RTT_ReadData(OPX_CONNECTION connection, int32_t address, uint8_t *buffer,
                                      int32_t length, OPX_PROGRESS *progress);
OPX_API uint8_t OPX_CALL RTT_WriteData(OPX_CONNECTION connection, int32_t address, const uint8_t *buffer,
                                       int32_t length, OPX_PROGRESS *progress);
OPX_API uint8_t OPX_CALL RTT_ReadBit(OPX_CONNECTION connection, int32_t address, uint8_t bit,
                                     uint8_t *result);
OPX_API uint8_t OPX_CALL RTT_WriteBit(OPX_CONNECTION connection, int32_t address, uint8_t bit, uint8_t value);

/* ---- Device enumeration and connection ------------------------------------------------------ */
#pragma pack(push, 1)
/* Connection-info record, filled by OPX_GetConnectionInfo from the entry at the cursor. The record
 * and the strings its pointers lead to belong to the library and live until the next call.
 *
 *   field        type         offset (32-bit)  offset (64-bit)
 *   index        int32_t       0                0     1-based, the value OPX_Connect takes
 *   name         const char *  4                4
 *   typeName     const char *  8               12
 *   deviceType   uint16_t     12               20
 *   serial       const char * 14               22
 *   opened       uint8_t      18               30     1 when a connection of this process uses it
 *   software     OPX_VERSION  19               31
 *   hardware     OPX_VERSION  24               36
 *   size                      29               41
 *
 * An emptied record (cursor not on an entry) has index 0 and points to empty strings. */
typedef struct OPX_CONNECTION_INFO {
    int32_t index;
    const char *name;
    const char *typeName;
    uint16_t deviceType;
    const char *serial;
    uint8_t opened;
    OPX_VERSION software;
    OPX_VERSION hardware;
} OPX_CONNECTION_INFO;
#pragma pack(pop)

/* Device types: 0 unit behind a K40D (or unknown description), 1 "KORVEX K20", 2 "KORVEX K10",
 * 3 "KORVEX K30", 4 "KORVEX micro5", 5 "KORVEX K40D", 6 "KORVEX K40A". */
#define OPX_TYPE_UNKNOWN 0
#define OPX_TYPE_K20 1
#define OPX_TYPE_K10 2
#define OPX_TYPE_K30 3
#define OPX_TYPE_MICRO5 4
#define OPX_TYPE_K40D 5
#define OPX_TYPE_K40A 6

/* OPX_ExamineConnection flags: 2 appends the six known type names, 4 probes every device found. */
#define OPX_EXAMINE_ALL_TYPES 2
#define OPX_EXAMINE_PROBE 4
/* OPX_Connect flag: open the port without reading the identity (state 2). */
#define OPX_CONNECT_NO_IDENTITY 8

/* Connection states: 0 not connected, 1 connected and identified, 2 port open, not identified. */
#define OPX_STATE_NOT_CONNECTED 0
#define OPX_STATE_CONNECTED 1
#define OPX_STATE_PORT_OPEN 2

/* types: type names separated by ";" (blanks around a name are ignored). */
OPX_API uint8_t OPX_CALL OPX_ExamineConnection(int32_t flags, const char *types);
OPX_API uint8_t OPX_CALL OPX_NextConnection(void);
OPX_API OPX_CONNECTION_INFO *OPX_CALL OPX_GetConnectionInfo(void);
OPX_API OPX_CONNECTION OPX_CALL OPX_Connect(int32_t index, int32_t flags);
OPX_API uint8_t OPX_CALL OPX_CloseConnection(OPX_CONNECTION connection);
OPX_API uint8_t OPX_CALL OPX_GetConnectionState(OPX_CONNECTION connection);

/* ---- Device identity, clock and configuration ----------------------------------------------- */
/* Dates are seconds since 1970-01-01 00:00 of the device's calendar, without time zone. */
OPX_API const char *OPX_CALL OPX_GetDeviceName(OPX_CONNECTION connection);
OPX_API const char *OPX_CALL OPX_GetDeviceSerial(OPX_CONNECTION connection);
OPX_API uint8_t OPX_CALL OPX_GetDeviceSVersion(OPX_CONNECTION connection, OPX_VERSION *version);
OPX_API uint8_t OPX_CALL OPX_GetDeviceHVersion(OPX_CONNECTION connection, OPX_VERSION *version);
OPX_API uint8_t OPX_CALL OPX_SetDeviceName(OPX_CONNECTION connection, const char *name);
OPX_API uint8_t OPX_CALL OPX_ReadDeviceTime(OPX_CONNECTION connection, int32_t *date);
OPX_API uint8_t OPX_CALL OPX_WriteDeviceTime(OPX_CONNECTION connection, int32_t date);
/* Configuration variables 1-4 with the values "0" and "1" (1 light, 2 beep, 3 lock, 4 timers). */
OPX_API uint8_t OPX_CALL OPX_ReadConfiguration(OPX_CONNECTION connection);
OPX_API uint8_t OPX_CALL OPX_WriteConfiguration(OPX_CONNECTION connection);
OPX_API const char *OPX_CALL OPX_GetConfigValue(OPX_CONNECTION connection, int32_t id);
OPX_API uint8_t OPX_CALL OPX_SetConfigValue(OPX_CONNECTION connection, int32_t id, const char *value);

/* ---- Device status, tasks and reset --------------------------------------------------------- */
#pragma pack(push, 1)
/* Battery record: voltage in volts, state byte as sent by the device. 5 bytes. */
typedef struct OPX_BATTERY {
    float voltage;
    uint8_t state;
} OPX_BATTERY;

/* Measurement record: value byte, level (-10.0 to +10.0), count (0-50). 12 bytes. */
typedef struct OPX_BIOINFO {
    int32_t value;
    float level;
    int32_t count;
} OPX_BIOINFO;
#pragma pack(pop)

/* OPX_ReadBioAxis fills up to this many levels. */
#define OPX_BIO_AXIS_LEVELS 50

OPX_API uint8_t OPX_CALL OPX_ReadBatteryState(OPX_CONNECTION connection, OPX_BATTERY *battery);
OPX_API uint8_t OPX_CALL OPX_GetChargerState(OPX_CONNECTION connection, uint8_t *chargerState);
OPX_API uint8_t OPX_CALL OPX_SetChargerState(OPX_CONNECTION connection, uint8_t chargerState);
OPX_API uint8_t OPX_CALL OPX_GetExternalVoltage(OPX_CONNECTION connection, float *volts);
OPX_API uint8_t OPX_CALL OPX_GetHeatsinkTemp(OPX_CONNECTION connection, int32_t heatsink, float *degrees);
OPX_API uint8_t OPX_CALL OPX_ReadBioInfo(OPX_CONNECTION connection, OPX_BIOINFO *info);
/* levels: room for OPX_BIO_AXIS_LEVELS floats; count receives how many were stored. */
OPX_API uint8_t OPX_CALL OPX_ReadBioAxis(OPX_CONNECTION connection, float *levels, int32_t *count);
/* task: two values, task id and parameter; null makes the call a connection check. */
OPX_API uint8_t OPX_CALL OPX_GetCurrentTask(OPX_CONNECTION connection, int32_t *task);
/* Bit 0 of flags: do not read the task back. */
OPX_API uint8_t OPX_CALL OPX_SetCurrentTask(OPX_CONNECTION connection, uint8_t task, uint8_t parameter,
                                            int32_t flags);
/* The connection is in state 0 afterwards; close it and connect again. */
OPX_API uint8_t OPX_CALL OPX_DeviceReset(OPX_CONNECTION connection);

/* ---- Bootloader and device programming ------------------------------------------------------ */
/* 1 the bootloader answers, 0 it does not, 0xFF (-1) on failure. */
OPX_API uint8_t OPX_CALL OPX_IsBootloaderAktive(OPX_CONNECTION connection);
OPX_API uint8_t OPX_CALL OPX_InitBootloader(OPX_CONNECTION connection);
/* progress receives 0-100; critical is 1 while a critical record is written; image is Intel HEX
   text of imageLength bytes (lines ended by CR LF, LF or CR; record types 0-5); version points to
   the two bytes of the version word. An image without instructions, or with a data record that
   does not start on an instruction (4 bytes), is refused (5008) before anything is sent. After
   success the connection is in state 0: close it and connect again. */
OPX_API uint8_t OPX_CALL OPX_ProgrammDevice(OPX_CONNECTION connection, int32_t *progress, int32_t *critical,
                                            const char *image, int32_t imageLength, const uint8_t *version);

/* ---- Flash dumps and flash ID vector -------------------------------------------------------- */
/* text is the dump in Intel HEX text (length bytes, not a file name; lines ended by CR LF, LF or
   CR; record types 0-5); progress receives 0-100. */
OPX_API uint8_t OPX_CALL OPX_LoadFlashDump(OPX_CONNECTION connection, int32_t *progress, const char *text,
                                           int32_t length);
OPX_API uint8_t OPX_CALL OPX_ClearFlashIDVector(OPX_CONNECTION connection);
OPX_API uint8_t OPX_CALL OPX_WriteFlashIDVector(OPX_CONNECTION connection);

/* ---- Device data stores: light-sequence database ------------------------------------------- */
/* IDs are texts a.b.c.d ("1.05.0123.4"); progress points to a value that receives 0-100, or is null.
 * OPX_LightSeqEntryType: 1 category, 2 group, 3 sequence, 0 without an entry. */
OPX_API uint8_t OPX_CALL OPX_ReadLightSeqDB(OPX_CONNECTION connection, int32_t *progress);
OPX_API uint8_t OPX_CALL OPX_WriteLightSeqDB(OPX_CONNECTION connection, int32_t *progress);
OPX_API uint8_t OPX_CALL OPX_ClearLightSeqDB(OPX_CONNECTION connection);
OPX_API uint8_t OPX_CALL OPX_AddLightSeq(OPX_CONNECTION connection, const char *id, const char *groupName,
                                         const char *name, const uint8_t *elements, int32_t length,
                                         const uint8_t *appData, int32_t appDataLength);
OPX_API uint8_t OPX_CALL OPX_DeleteLightSeq(OPX_CONNECTION connection, const char *id);
OPX_API uint8_t OPX_CALL OPX_DeleteLightSeqGroup(OPX_CONNECTION connection, const char *groupId);
OPX_API uint8_t OPX_CALL OPX_ExamineLightSeqDB(OPX_CONNECTION connection, const char *pattern, int32_t order);
OPX_API uint8_t OPX_CALL OPX_NextLightSeq(OPX_CONNECTION connection);
OPX_API const char *OPX_CALL OPX_LightSeqEntryID(OPX_CONNECTION connection);
OPX_API const char *OPX_CALL OPX_LightSeqEntryName(OPX_CONNECTION connection);
OPX_API int32_t OPX_CALL OPX_LightSeqEntryType(OPX_CONNECTION connection);
OPX_API uint8_t OPX_CALL OPX_FinishLightSeqDB(OPX_CONNECTION connection);
OPX_API int32_t OPX_CALL OPX_GetLightSeqLen(OPX_CONNECTION connection, const char *id);
OPX_API uint8_t OPX_CALL OPX_GetLightSeqData(OPX_CONNECTION connection, const char *id, uint8_t *buffer);
OPX_API uint8_t OPX_CALL OPX_GetLightSeqTime(OPX_CONNECTION connection, const char *id, int32_t *time);
OPX_API uint8_t OPX_CALL OPX_GetLightSeqAppData(OPX_CONNECTION connection, const char *id, uint8_t *buffer,
                                                int32_t length);

/* ---- Device data stores: NF-wave program database ------------------------------------------ */
/* The getters return -1 when the connection has no program with that index. */
OPX_API uint8_t OPX_CALL OPX_ReadNFWProgramDB(OPX_CONNECTION connection, int32_t *progress);
OPX_API uint8_t OPX_CALL OPX_WriteNFWProgramDB(OPX_CONNECTION connection, int32_t *progress);
OPX_API uint8_t OPX_CALL OPX_ClearNFWProgramDB(OPX_CONNECTION connection);
OPX_API uint8_t OPX_CALL OPX_AddNFWProgram(OPX_CONNECTION connection, int32_t index, int32_t wave,
                                           int32_t frequency, int32_t pulseWidth, int32_t power,
                                           int32_t duration, int32_t puls, int32_t pause);
OPX_API uint8_t OPX_CALL OPX_DeleteNFWProgram(OPX_CONNECTION connection, int32_t index);
OPX_API uint8_t OPX_CALL OPX_ExamineNFWProgramDB(OPX_CONNECTION connection);
OPX_API uint8_t OPX_CALL OPX_NextNFWProgram(OPX_CONNECTION connection);
OPX_API int32_t OPX_CALL OPX_NFWProgramEntryIndex(OPX_CONNECTION connection);
OPX_API uint8_t OPX_CALL OPX_FinishNFWProgramDB(OPX_CONNECTION connection);
OPX_API int32_t OPX_CALL OPX_GetNFWProgramWave(OPX_CONNECTION connection, int32_t index);
OPX_API int32_t OPX_CALL OPX_GetNFWProgramFreq(OPX_CONNECTION connection, int32_t index);
OPX_API int32_t OPX_CALL OPX_GetNFWProgramPulsWidth(OPX_CONNECTION connection, int32_t index);
OPX_API int32_t OPX_CALL OPX_GetNFWProgramPower(OPX_CONNECTION connection, int32_t index);
OPX_API int32_t OPX_CALL OPX_GetNFWProgramDuration(OPX_CONNECTION connection, int32_t index);
OPX_API int32_t OPX_CALL OPX_GetNFWProgramPuls(OPX_CONNECTION connection, int32_t index);
OPX_API int32_t OPX_CALL OPX_GetNFWProgramBreak(OPX_CONNECTION connection, int32_t index);

/* ---- Device data stores: event timers ------------------------------------------------------ */
/* Timer numbers 0-7; time is a date value; event is "a.bb.cccc.d;duration". The four number getters
 * return -1 on a bad timer number or device type, 0 before OPX_Init. */
OPX_API uint8_t OPX_CALL OPX_ReadTimer(OPX_CONNECTION connection);
OPX_API uint8_t OPX_CALL OPX_WriteTimer(OPX_CONNECTION connection);
OPX_API uint8_t OPX_CALL OPX_SetTimer(OPX_CONNECTION connection, int32_t timer, int32_t state, int32_t time,
                                      int32_t interval, int32_t maxReleases, const char *event,
                                      const uint8_t *appData, int32_t appDataLength);
OPX_API int32_t OPX_CALL OPX_GetTimerState(OPX_CONNECTION connection, int32_t timer);
OPX_API int32_t OPX_CALL OPX_GetTimerTime(OPX_CONNECTION connection, int32_t timer);
OPX_API int32_t OPX_CALL OPX_GetTimerInterval(OPX_CONNECTION connection, int32_t timer);
OPX_API int32_t OPX_CALL OPX_GetTimerMaxTrigger(OPX_CONNECTION connection, int32_t timer);
OPX_API const char *OPX_CALL OPX_GetTimerEvent(OPX_CONNECTION connection, int32_t timer);
OPX_API uint8_t OPX_CALL OPX_GetTimerAppData(OPX_CONNECTION connection, int32_t timer, uint8_t *buffer,
                                             int32_t length);

/* ---- Device data stores: global and local data areas --------------------------------------- */
/* index counts bytes from the start of the area; words and longs travel in the byte order they have
 * in the caller's memory (little endian on the supported platforms). */
OPX_API uint8_t OPX_CALL OPX_ReadGlobalByte(OPX_CONNECTION connection, int32_t index, uint8_t *value);
OPX_API uint8_t OPX_CALL OPX_ReadGlobalWord(OPX_CONNECTION connection, int32_t index, uint16_t *value);
OPX_API uint8_t OPX_CALL OPX_ReadGlobalLong(OPX_CONNECTION connection, int32_t index, uint32_t *value);
OPX_API uint8_t OPX_CALL OPX_ReadGlobalData(OPX_CONNECTION connection, int32_t index, uint8_t *buffer,
                                            int32_t length);
OPX_API uint8_t OPX_CALL OPX_WriteGlobalByte(OPX_CONNECTION connection, int32_t index, int32_t value);
OPX_API uint8_t OPX_CALL OPX_WriteGlobalWord(OPX_CONNECTION connection, int32_t index, int32_t value);
OPX_API uint8_t OPX_CALL OPX_WriteGlobalLong(OPX_CONNECTION connection, int32_t index, int32_t value);
OPX_API uint8_t OPX_CALL OPX_WriteGlobalData(OPX_CONNECTION connection, int32_t index, const uint8_t *buffer,
                                             int32_t length);
OPX_API uint8_t OPX_CALL OPX_ReadLocalByte(OPX_CONNECTION connection, int32_t index, uint8_t *value);
OPX_API uint8_t OPX_CALL OPX_ReadLocalWord(OPX_CONNECTION connection, int32_t index, uint16_t *value);
OPX_API uint8_t OPX_CALL OPX_ReadLocalLong(OPX_CONNECTION connection, int32_t index, uint32_t *value);
OPX_API uint8_t OPX_CALL OPX_ReadLocalData(OPX_CONNECTION connection, int32_t index, uint8_t *buffer,
                                           int32_t length);
OPX_API uint8_t OPX_CALL OPX_WriteLocalByte(OPX_CONNECTION connection, int32_t index, int32_t value);
OPX_API uint8_t OPX_CALL OPX_WriteLocalWord(OPX_CONNECTION connection, int32_t index, int32_t value);
OPX_API uint8_t OPX_CALL OPX_WriteLocalLong(OPX_CONNECTION connection, int32_t index, int32_t value);
OPX_API uint8_t OPX_CALL OPX_WriteLocalData(OPX_CONNECTION connection, int32_t index, const uint8_t *buffer,
                                            int32_t length);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(OPX_VERSION) == 5, "version record is 5 bytes");
static_assert(sizeof(OPX_PROGRESS) == sizeof(void *) + 8, "progress record: pointer, start, end");
#else
_Static_assert(sizeof(OPX_VERSION) == 5, "version record is 5 bytes");
#endif

/* Connection-info record: 29 bytes with 4-byte pointers, 41 bytes with 8-byte pointers. */
#ifdef __cplusplus
#define OPX_STATIC_ASSERT static_assert
#else
#define OPX_STATIC_ASSERT _Static_assert
#endif
OPX_STATIC_ASSERT(sizeof(OPX_CONNECTION_INFO) == 17 + 3 * sizeof(void *), "connection-info record layout");
OPX_STATIC_ASSERT(sizeof(void *) != 8 || sizeof(OPX_CONNECTION_INFO) == 41,
                  "connection-info record: 41 bytes on 64-bit");
OPX_STATIC_ASSERT(sizeof(void *) != 4 || sizeof(OPX_CONNECTION_INFO) == 29,
                  "connection-info record: 29 bytes on 32-bit");
OPX_STATIC_ASSERT(offsetof(OPX_CONNECTION_INFO, deviceType) == 4 + 2 * sizeof(void *),
                  "deviceType after two pointers");
OPX_STATIC_ASSERT(offsetof(OPX_CONNECTION_INFO, opened) == 6 + 3 * sizeof(void *), "opened after serial");
OPX_STATIC_ASSERT(offsetof(OPX_CONNECTION_INFO, hardware) == 12 + 3 * sizeof(void *),
                  "hardware version last");
OPX_STATIC_ASSERT(sizeof(OPX_BATTERY) == 5, "battery record is 5 bytes");
OPX_STATIC_ASSERT(sizeof(OPX_BIOINFO) == 12, "measurement record is 12 bytes");
#undef OPX_STATIC_ASSERT

#endif /* OPX_H */
