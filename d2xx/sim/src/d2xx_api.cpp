// The D2XX entry points of the simulated driver: thin C wrappers over the bus.
#include "ftd2xx.h"
#include "sim/bus.h"

namespace {
// Runs firstCall before every entry point, so that function must tolerate being repeated. The SIM_
// calls use the same sim::bus(), which lets a test steer the devices that the driver calls work
// on. Failures here are told by FT_STATUS alone, with no error text.
sim::Bus &b() {
    sim::Bus &bus = sim::bus();
    bus.firstCall();
    return bus;
}
}  // namespace

extern "C" {

// In D2XX this builds the list that dwIndex of FT_GetDeviceInfoDetail refers to, so callers run it
// first.
FT_STATUS FT_CreateDeviceInfoList(LPDWORD lpdwNumDevs) {
    return b().createDeviceInfoList(lpdwNumDevs);
}

FT_STATUS FT_GetDeviceInfoDetail(DWORD dwIndex, LPDWORD lpdwFlags, LPDWORD lpdwType, LPDWORD lpdwID,
                                 LPDWORD lpdwLocId, LPVOID lpSerialNumber, LPVOID lpDescription,
                                 FT_HANDLE *pftHandle) {
    return b().getDeviceInfoDetail(dwIndex, lpdwFlags, lpdwType, lpdwID, lpdwLocId, lpSerialNumber,
                                   lpDescription, pftHandle);
}

// The meaning of pvArg1 depends on dwFlags: a string for serial number or description, or the
// location number itself carried in the pointer. It must reach the bus unread.
FT_STATUS FT_OpenEx(PVOID pvArg1, DWORD dwFlags, FT_HANDLE *pHandle) {
    return b().openEx(pvArg1, dwFlags, pHandle);
}

FT_STATUS FT_Close(FT_HANDLE ftHandle) {
    return b().close(ftHandle);
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, UCHAR uWordLength, UCHAR uStopBits, UCHAR uParity) {
    return b().setDataCharacteristics(ftHandle, uWordLength, uStopBits, uParity);
}

FT_STATUS FT_SetFlowControl(FT_HANDLE ftHandle, USHORT usFlowControl, UCHAR uXon, UCHAR uXoff) {
    return b().setFlowControl(ftHandle, usFlowControl, uXon, uXoff);
}

FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, ULONG ulReadTimeout, ULONG ulWriteTimeout) {
    return b().setTimeouts(ftHandle, ulReadTimeout, ulWriteTimeout);
}

FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, ULONG ulBaudRate) {
    return b().setBaudRate(ftHandle, ulBaudRate);
}

// Callers should compare the count in lpdwBytesWritten with what they asked for, as a timeout can
// end a write early.
FT_STATUS FT_Write(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToWrite, LPDWORD lpdwBytesWritten) {
    return b().write(ftHandle, lpBuffer, dwBytesToWrite, lpdwBytesWritten);
}

FT_STATUS FT_Read(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToRead, LPDWORD lpdwBytesReturned) {
    return b().read(ftHandle, lpBuffer, dwBytesToRead, lpdwBytesReturned);
}

FT_STATUS FT_GetStatus(FT_HANDLE ftHandle, DWORD *dwRxBytes, DWORD *dwTxBytes, DWORD *dwEventDWord) {
    return b().getStatus(ftHandle, dwRxBytes, dwTxBytes, dwEventDWord);
}

// The receive and transmit bits of ulMask may be combined, so the mask is passed on whole.
FT_STATUS FT_Purge(FT_HANDLE ftHandle, ULONG ulMask) {
    return b().purge(ftHandle, ulMask);
}

FT_STATUS FT_GetLibraryVersion(LPDWORD lpdwVersion) {
    return b().getLibraryVersion(lpdwVersion);
}

}  // extern "C"
