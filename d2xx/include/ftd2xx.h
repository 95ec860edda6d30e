#pragma once
// Declarations of the FTDI D2XX driver calls this system uses, in the driver's published Linux
// form: FT_HANDLE is void *, FT_STATUS and DWORD are 32-bit unsigned, C calling convention.
// Both the device library and the workbench bind these by name at run time; the simulated
// driver exports exactly these names.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *FT_HANDLE;
typedef uint32_t FT_STATUS;
typedef uint32_t DWORD;
typedef uint32_t ULONG;
typedef uint8_t UCHAR;
typedef uint16_t USHORT;
typedef void *LPVOID;
typedef DWORD *LPDWORD;
typedef void *PVOID;

/* Status values, in the order of the published enumeration. */
enum {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_NOT_SUPPORTED = 17,
    FT_OTHER_ERROR = 18,
    FT_DEVICE_LIST_NOT_READY = 19
};

/* FT_OpenEx flags. */
#define FT_OPEN_BY_SERIAL_NUMBER 1
#define FT_OPEN_BY_DESCRIPTION 2
#define FT_OPEN_BY_LOCATION 4

/* FT_Purge mask. */
#define FT_PURGE_RX 1
#define FT_PURGE_TX 2

/* FT_SetDataCharacteristics values. */
#define FT_BITS_8 8
#define FT_STOP_BITS_1 0
#define FT_PARITY_NONE 0

/* FT_SetFlowControl value. */
#define FT_FLOW_NONE 0x0000

FT_STATUS FT_CreateDeviceInfoList(LPDWORD lpdwNumDevs);
FT_STATUS FT_GetDeviceInfoDetail(DWORD dwIndex, LPDWORD lpdwFlags, LPDWORD lpdwType, LPDWORD lpdwID,
                                 LPDWORD lpdwLocId, LPVOID lpSerialNumber, LPVOID lpDescription,
                                 FT_HANDLE *pftHandle);
/* pvArg1 is the location id (cast to a pointer-sized value) for FT_OPEN_BY_LOCATION, or a
   zero-terminated string for FT_OPEN_BY_DESCRIPTION / FT_OPEN_BY_SERIAL_NUMBER. */
FT_STATUS FT_OpenEx(PVOID pvArg1, DWORD dwFlags, FT_HANDLE *pHandle);
FT_STATUS FT_Close(FT_HANDLE ftHandle);
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, UCHAR uWordLength, UCHAR uStopBits, UCHAR uParity);
FT_STATUS FT_SetFlowControl(FT_HANDLE ftHandle, USHORT usFlowControl, UCHAR uXon, UCHAR uXoff);
FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, ULONG ulReadTimeout, ULONG ulWriteTimeout);
FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, ULONG ulBaudRate);
FT_STATUS FT_Write(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToWrite, LPDWORD lpdwBytesWritten);
FT_STATUS FT_Read(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToRead, LPDWORD lpdwBytesReturned);
FT_STATUS FT_GetStatus(FT_HANDLE ftHandle, DWORD *dwRxBytes, DWORD *dwTxBytes, DWORD *dwEventDWord);
FT_STATUS FT_Purge(FT_HANDLE ftHandle, ULONG ulMask);
FT_STATUS FT_GetLibraryVersion(LPDWORD lpdwVersion);

/* Function pointer types, for binding by name. */
typedef FT_STATUS (*PFT_CreateDeviceInfoList)(LPDWORD);
typedef FT_STATUS (*PFT_GetDeviceInfoDetail)(DWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPVOID, LPVOID,
                                             FT_HANDLE *);
typedef FT_STATUS (*PFT_OpenEx)(PVOID, DWORD, FT_HANDLE *);
typedef FT_STATUS (*PFT_Close)(FT_HANDLE);
typedef FT_STATUS (*PFT_SetDataCharacteristics)(FT_HANDLE, UCHAR, UCHAR, UCHAR);
typedef FT_STATUS (*PFT_SetFlowControl)(FT_HANDLE, USHORT, UCHAR, UCHAR);
typedef FT_STATUS (*PFT_SetTimeouts)(FT_HANDLE, ULONG, ULONG);
typedef FT_STATUS (*PFT_SetBaudRate)(FT_HANDLE, ULONG);
typedef FT_STATUS (*PFT_Write)(FT_HANDLE, LPVOID, DWORD, LPDWORD);
typedef FT_STATUS (*PFT_Read)(FT_HANDLE, LPVOID, DWORD, LPDWORD);
typedef FT_STATUS (*PFT_GetStatus)(FT_HANDLE, DWORD *, DWORD *, DWORD *);
typedef FT_STATUS (*PFT_Purge)(FT_HANDLE, ULONG);
typedef FT_STATUS (*PFT_GetLibraryVersion)(LPDWORD);

#ifdef __cplusplus
}
#endif
