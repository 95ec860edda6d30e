#pragma once
// Calls of our own Linux driver (d2xx/tty) beyond the D2XX interface. The vendor's library does
// not have them: callers look them up by name and do without when they are missing.
#include "ftd2xx.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What stands between this process and the device at index of the last FT_CreateDeviceInfoList. */
enum {
    KORVEX_TTY_ACCESS_OK = 0,
    KORVEX_TTY_ACCESS_DENIED = 1, /* no read and write permission on the device node */
    KORVEX_TTY_ACCESS_BUSY = 2,   /* another program holds the port */
    KORVEX_TTY_ACCESS_NO_NODE = 3 /* the device node is missing */
};

/* access receives one of the values above; node (size bytes) the device node's path.
   FT_DEVICE_NOT_FOUND for an index outside the list. */
FT_STATUS KORVEX_TTY_GetPortAccess(DWORD index, DWORD *access, char *node, DWORD size);
/* The folder in which the device nodes of new bridges appear (for a watch on it). */
FT_STATUS KORVEX_TTY_GetDeviceFolder(char *folder, DWORD size);
/* The USB latency timer of the bridge at the location, in ms, from sysfs. */
FT_STATUS KORVEX_TTY_GetLatencyTimer(DWORD location, UCHAR *ms);

typedef FT_STATUS (*PKORVEX_TTY_GetPortAccess)(DWORD, DWORD *, char *, DWORD);
typedef FT_STATUS (*PKORVEX_TTY_GetDeviceFolder)(char *, DWORD);
typedef FT_STATUS (*PKORVEX_TTY_GetLatencyTimer)(DWORD, UCHAR *);

/* The D2XX latency timer call, answered from sysfs (the port's value; never set by us). */
FT_STATUS FT_GetLatencyTimer(FT_HANDLE ftHandle, UCHAR *pucTimer);

#ifdef __cplusplus
}
#endif
