/*
 * Keeps the device library's exports in a single table, written as a macro that applies another
 * macro X to every row. The binding code expands it several times with different macros and so
 * obtains the function pointer types, the members of OpxApi, the list of names and the lookups,
 * all in the same order from the same rows. A new export therefore needs just one new row here.
 * That row also makes the export compulsory: a library file that lacks it is refused as a whole,
 * even if the function would never be called.
 */
#pragma once
// Every export of the device library that the workbench binds by name, with its C type.
//
//   WB_OPX_EXPORT(name, result, (parameters), (argument names))
//
// The types follow opx.h (records included); where opx.h already declares an export, the build checks that
// the type here is the same (see opx_binding.cpp and the generated opx_declared_check.h).
#include <stdint.h>

#include "opx.h"

namespace wb::opxapi {
// The library's records under the names the workbench code uses.
using ConnectionInfo = OPX_CONNECTION_INFO;
using BatteryState = OPX_BATTERY;
using BioInfo = OPX_BIOINFO;
}  // namespace wb::opxapi

// Short form of the connection handle type for the rows below. The preprocessor replaces it only
// where the table is expanded, not where the table is defined, so it has to stay defined for every
// file that expands WB_OPX_EXPORTS; an #undef after the table would leave an unknown type name in
// each signature. As a macro it also ignores namespaces, which is why it carries the WB_ prefix.
#define WB_OPX_C OPX_CONNECTION
// The row X(OPX_CloseConnection, uint8_t, (WB_OPX_C c), (c)) becomes the type
// Fn_OPX_CloseConnection, a member OPX_CloseConnection of that type and a lookup of
// "OPX_CloseConnection". Names must match the library letter for letter, including spellings such
// as OPX_IsBootloaderAktive, or loading fails. The lookup casts an untyped address, so it cannot
// notice a wrong signature. Parameters stand in parentheses so that their commas do not split the
// macro argument; the last column repeats their names in the same order. Group headings must be
// block comments: a // comment would swallow all continued lines after it.
#define WB_OPX_EXPORTS(X) \
    /* library frame */ \
    X(OPX_Init, uint8_t, (uintptr_t instance, uintptr_t library, const uint8_t *version), \
      (instance, library, version)) \
    X(OPX_GetLastError, int32_t, (void), ()) \
    X(OPX_GetLastErrorString, const char *, (void), ()) \
    X(OPX_GetLibraryVersion, uint8_t, (int32_t which, OPX_VERSION * out), (which, out)) \
    X(OPX_GetVersionString, const char *, (const OPX_VERSION *v, const char *format), (v, format)) \
    X(OPX_GetVersionQuad, int64_t, (const OPX_VERSION *v), (v)) \
    X(OPX_SetWriteVerify, uint8_t, (uint8_t on), (on)) \
    /* identity */ \
    X(OPX_GetDeviceSVersion, uint8_t, (WB_OPX_C c, OPX_VERSION * out), (c, out)) \
    X(OPX_GetDeviceHVersion, uint8_t, (WB_OPX_C c, OPX_VERSION * out), (c, out)) \
    X(OPX_GetDeviceName, const char *, (WB_OPX_C c), (c)) \
    X(OPX_SetDeviceName, uint8_t, (WB_OPX_C c, const char *name), (c, name)) \
    X(OPX_GetDeviceSerial, const char *, (WB_OPX_C c), (c)) \
    /* connections */ \
    X(OPX_ExamineConnection, uint8_t, (int32_t flags, const char *types), (flags, types)) \
    X(OPX_NextConnection, uint8_t, (void), ()) \
    X(OPX_GetConnectionInfo, OPX_CONNECTION_INFO *, (void), ()) \
    X(OPX_Connect, WB_OPX_C, (int32_t index, int32_t flags), (index, flags)) \
    X(OPX_CloseConnection, uint8_t, (WB_OPX_C c), (c)) \
    X(OPX_GetConnectionState, uint8_t, (WB_OPX_C c), (c)) \
    /* serial transport */ \
    X(SST_PurgeRX, uint8_t, (WB_OPX_C c), (c)) \
    X(SST_GetRXLength, int32_t, (WB_OPX_C c), (c)) \
    X(SST_WriteData, uint8_t, (WB_OPX_C c, const uint8_t *data, int32_t length), (c, data, length)) \
    X(SST_ReadData, int32_t, (WB_OPX_C c, uint8_t * buffer, int32_t length), (c, buffer, length)) \
    /* firmware */ \
    X(OPX_InitBootloader, uint8_t, (WB_OPX_C c), (c)) \
    X(OPX_IsBootloaderAktive, uint8_t, (WB_OPX_C c), (c)) \
    X(OPX_ProgrammDevice, uint8_t, \
      (WB_OPX_C c, int32_t * progress, int32_t * critical, const char *image, int32_t length, \
       const uint8_t *version), \
      (c, progress, critical, image, length, version)) \
    X(OPX_LoadFlashDump, uint8_t, (WB_OPX_C c, int32_t * progress, const char *text, int32_t length), \
      (c, progress, text, length)) \
    X(OPX_ClearFlashIDVector, uint8_t, (WB_OPX_C c), (c)) \
    X(OPX_WriteFlashIDVector, uint8_t, (WB_OPX_C c), (c)) \
    X(OPX_DeviceReset, uint8_t, (WB_OPX_C c), (c)) \
    /* endpoint protocol */ \
    X(ETP_ReadEndpointData, uint8_t, \
      (WB_OPX_C c, uint8_t cls, uint32_t address, uint8_t * buffer, uint32_t length, \
       OPX_PROGRESS * progress), \
      (c, cls, address, buffer, length, progress)) \
    X(ETP_WriteEndpointData, uint8_t, \
      (WB_OPX_C c, uint8_t cls, uint32_t address, const uint8_t *buffer, uint32_t length, \
       OPX_PROGRESS *progress), \
      (c, cls, address, buffer, length, progress)) \
    X(ETP_WriteDeviceCommand, uint8_t, (WB_OPX_C c, uint8_t group, uint8_t command), (c, group, command)) \
    X(ETP_SetDeviceTaskID, uint8_t, (WB_OPX_C c, uint8_t task, uint8_t parameter, uint32_t flags), \
      (c, task, parameter, flags)) \
    X(ETP_GetDeviceTaskID, int16_t, (WB_OPX_C c), (c)) \
    X(ETP_SetDeviceAccess, uint8_t, (WB_OPX_C c, uint8_t level), (c, level)) \
    /* tasks */ \
    X(OPX_GetCurrentTask, uint8_t, (WB_OPX_C c, int32_t * taskAndParameter), (c, taskAndParameter)) \
    X(OPX_SetCurrentTask, uint8_t, (WB_OPX_C c, uint8_t task, uint8_t parameter, int32_t flags), \
      (c, task, parameter, flags)) \
    /* global and local data */ \
    X(OPX_ReadGlobalByte, uint8_t, (WB_OPX_C c, int32_t index, uint8_t * out), (c, index, out)) \
    X(OPX_ReadGlobalWord, uint8_t, (WB_OPX_C c, int32_t index, uint16_t * out), (c, index, out)) \
    X(OPX_ReadGlobalLong, uint8_t, (WB_OPX_C c, int32_t index, uint32_t * out), (c, index, out)) \
    X(OPX_ReadGlobalData, uint8_t, (WB_OPX_C c, int32_t index, uint8_t * buffer, int32_t length), \
      (c, index, buffer, length)) \
    X(OPX_ReadLocalByte, uint8_t, (WB_OPX_C c, int32_t index, uint8_t * out), (c, index, out)) \
    X(OPX_ReadLocalWord, uint8_t, (WB_OPX_C c, int32_t index, uint16_t * out), (c, index, out)) \
    X(OPX_ReadLocalLong, uint8_t, (WB_OPX_C c, int32_t index, uint32_t * out), (c, index, out)) \
    X(OPX_ReadLocalData, uint8_t, (WB_OPX_C c, int32_t index, uint8_t * buffer, int32_t length), \
      (c, index, buffer, length)) \
    X(OPX_WriteGlobalByte, uint8_t, (WB_OPX_C c, int32_t index, int32_t value), (c, index, value)) \
    X(OPX_WriteGlobalWord, uint8_t, (WB_OPX_C c, int32_t index, int32_t value), (c, index, value)) \
    X(OPX_WriteGlobalLong, uint8_t, (WB_OPX_C c, int32_t index, int32_t value), (c, index, value)) \
    X(OPX_WriteGlobalData, uint8_t, (WB_OPX_C c, int32_t index, const uint8_t *buffer, int32_t length), \
      (c, index, buffer, length)) \
    X(OPX_WriteLocalByte, uint8_t, (WB_OPX_C c, int32_t index, int32_t value), (c, index, value)) \
    X(OPX_WriteLocalWord, uint8_t, (WB_OPX_C c, int32_t index, int32_t value), (c, index, value)) \
    X(OPX_WriteLocalLong, uint8_t, (WB_OPX_C c, int32_t index, int32_t value), (c, index, value)) \
    X(OPX_WriteLocalData, uint8_t, (WB_OPX_C c, int32_t index, const uint8_t *buffer, int32_t length), \
      (c, index, buffer, length)) \
    /* light-sequence database */ \
    X(OPX_ClearLightSeqDB, uint8_t, (WB_OPX_C c), (c)) \
    X(OPX_AddLightSeq, uint8_t, \
      (WB_OPX_C c, const char *id, const char *group, const char *name, const uint8_t *elements, \
       int32_t length, const uint8_t *appData, int32_t appLength), \
      (c, id, group, name, elements, length, appData, appLength)) \
    X(OPX_DeleteLightSeq, uint8_t, (WB_OPX_C c, const char *id), (c, id)) \
    X(OPX_DeleteLightSeqGroup, uint8_t, (WB_OPX_C c, const char *group), (c, group)) \
    X(OPX_ExamineLightSeqDB, uint8_t, (WB_OPX_C c, const char *pattern, int32_t order), (c, pattern, order)) \
    X(OPX_FinishLightSeqDB, uint8_t, (WB_OPX_C c), (c)) \
    X(OPX_NextLightSeq, uint8_t, (WB_OPX_C c), (c)) \
    X(OPX_LightSeqEntryName, const char *, (WB_OPX_C c), (c)) \
    X(OPX_LightSeqEntryID, const char *, (WB_OPX_C c), (c)) \
    X(OPX_LightSeqEntryType, int32_t, (WB_OPX_C c), (c)) \
    X(OPX_ReadLightSeqDB, uint8_t, (WB_OPX_C c, int32_t * progress), (c, progress)) \
    X(OPX_WriteLightSeqDB, uint8_t, (WB_OPX_C c, int32_t * progress), (c, progress)) \
    X(OPX_GetLightSeqTime, uint8_t, (WB_OPX_C c, const char *id, int32_t *time), (c, id, time)) \
    X(OPX_GetLightSeqAppData, uint8_t, (WB_OPX_C c, const char *id, uint8_t *buffer, int32_t length), \
      (c, id, buffer, length)) \
    X(OPX_GetLightSeqLen, int32_t, (WB_OPX_C c, const char *id), (c, id)) \
    X(OPX_GetLightSeqData, uint8_t, (WB_OPX_C c, const char *id, uint8_t *buffer), (c, id, buffer)) \
    /* clock and timers */ \
    X(OPX_ReadDeviceTime, uint8_t, (WB_OPX_C c, int32_t * date), (c, date)) \
    X(OPX_WriteDeviceTime, uint8_t, (WB_OPX_C c, int32_t date), (c, date)) \
    X(OPX_SetTimer, uint8_t, \
      (WB_OPX_C c, int32_t timer, int32_t state, int32_t time, int32_t interval, int32_t maxTrigger, \
       const char *event, const uint8_t *appData, int32_t appLength), \
      (c, timer, state, time, interval, maxTrigger, event, appData, appLength)) \
    X(OPX_GetTimerState, int32_t, (WB_OPX_C c, int32_t timer), (c, timer)) \
    X(OPX_GetTimerTime, int32_t, (WB_OPX_C c, int32_t timer), (c, timer)) \
    X(OPX_GetTimerInterval, int32_t, (WB_OPX_C c, int32_t timer), (c, timer)) \
    X(OPX_GetTimerMaxTrigger, int32_t, (WB_OPX_C c, int32_t timer), (c, timer)) \
    X(OPX_GetTimerEvent, const char *, (WB_OPX_C c, int32_t timer), (c, timer)) \
    X(OPX_GetTimerAppData, uint8_t, (WB_OPX_C c, int32_t timer, uint8_t * buffer, int32_t length), \
      (c, timer, buffer, length)) \
    X(OPX_ReadTimer, uint8_t, (WB_OPX_C c), (c)) \
    X(OPX_WriteTimer, uint8_t, (WB_OPX_C c), (c)) \
    /* status */ \
    X(OPX_ReadBatteryState, uint8_t, (WB_OPX_C c, OPX_BATTERY * out), (c, out)) \
    X(OPX_GetChargerState, uint8_t, (WB_OPX_C c, uint8_t * out), (c, out)) \
    X(OPX_SetChargerState, uint8_t, (WB_OPX_C c, uint8_t state), (c, state)) \
    X(OPX_GetExternalVoltage, uint8_t, (WB_OPX_C c, float *volts), (c, volts)) \
    X(OPX_GetHeatsinkTemp, uint8_t, (WB_OPX_C c, int32_t sink, float *degrees), (c, sink, degrees)) \
    X(OPX_ReadBioInfo, uint8_t, (WB_OPX_C c, OPX_BIOINFO * out), (c, out)) \
    X(OPX_ReadBioAxis, uint8_t, (WB_OPX_C c, float *levels, int32_t *count), (c, levels, count)) \
    /* configuration */ \
    X(OPX_GetConfigValue, const char *, (WB_OPX_C c, int32_t id), (c, id)) \
    X(OPX_SetConfigValue, uint8_t, (WB_OPX_C c, int32_t id, const char *value), (c, id, value)) \
    X(OPX_ReadConfiguration, uint8_t, (WB_OPX_C c), (c)) \
    X(OPX_WriteConfiguration, uint8_t, (WB_OPX_C c), (c)) \
    /* NF-wave program database */ \
    X(OPX_ClearNFWProgramDB, uint8_t, (WB_OPX_C c), (c)) \
    X(OPX_AddNFWProgram, uint8_t, \
      (WB_OPX_C c, int32_t index, int32_t wave, int32_t freq, int32_t pulsWidth, int32_t power, \
       int32_t duration, int32_t puls, int32_t pause), \
      (c, index, wave, freq, pulsWidth, power, duration, puls, pause)) \
    X(OPX_DeleteNFWProgram, uint8_t, (WB_OPX_C c, int32_t index), (c, index)) \
    X(OPX_ExamineNFWProgramDB, uint8_t, (WB_OPX_C c), (c)) \
    X(OPX_FinishNFWProgramDB, uint8_t, (WB_OPX_C c), (c)) \
    X(OPX_NextNFWProgram, uint8_t, (WB_OPX_C c), (c)) \
    X(OPX_NFWProgramEntryIndex, int32_t, (WB_OPX_C c), (c)) \
    X(OPX_GetNFWProgramWave, int32_t, (WB_OPX_C c, int32_t index), (c, index)) \
    X(OPX_GetNFWProgramFreq, int32_t, (WB_OPX_C c, int32_t index), (c, index)) \
    X(OPX_GetNFWProgramPulsWidth, int32_t, (WB_OPX_C c, int32_t index), (c, index)) \
    X(OPX_GetNFWProgramPower, int32_t, (WB_OPX_C c, int32_t index), (c, index)) \
    X(OPX_GetNFWProgramDuration, int32_t, (WB_OPX_C c, int32_t index), (c, index)) \
    X(OPX_GetNFWProgramPuls, int32_t, (WB_OPX_C c, int32_t index), (c, index)) \
    X(OPX_GetNFWProgramBreak, int32_t, (WB_OPX_C c, int32_t index), (c, index)) \
    X(OPX_WriteNFWProgramDB, uint8_t, (WB_OPX_C c, int32_t * progress), (c, progress)) \
    X(OPX_ReadNFWProgramDB, uint8_t, (WB_OPX_C c, int32_t * progress), (c, progress)) \
    /* register protocol */ \
    X(RTT_ReadData, uint8_t, \
      (WB_OPX_C c, int32_t address, uint8_t * buffer, int32_t length, OPX_PROGRESS * progress), \
      (c, address, buffer, length, progress)) \
    X(RTT_WriteData, uint8_t, \
      (WB_OPX_C c, int32_t address, const uint8_t *buffer, int32_t length, OPX_PROGRESS *progress), \
      (c, address, buffer, length, progress)) \
    X(RTT_ReadBit, uint8_t, (WB_OPX_C c, int32_t address, uint8_t bit, uint8_t * result), \
      (c, address, bit, result)) \
    X(RTT_WriteBit, uint8_t, (WB_OPX_C c, int32_t address, uint8_t bit, uint8_t value), \
      (c, address, bit, value))
