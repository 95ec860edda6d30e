#pragma once
// Firmware programming inside the library: the internal forms of the
// bootloader exports and the one message box the library shows itself.
#include <cstdint>

#include "access/connection.h"

namespace opx {

// 1 the bootloader answers, 0 it does not, -1 the speed could not be set.
int isBootloaderActive(Connection &c);
bool initBootloader(Connection &c);
bool programDevice(Connection &c, int32_t *progress, int32_t *critical, const char *image, uint32_t length,
                   const uint8_t version[2]);

// The platform's modal message box (on Linux the text goes to standard error). Tests may put
// their own function in its place; nullptr restores the platform's. Returns the previous one.
using MessageBoxFn = void (*)(const char *title, const char *text);
void showMessageBox(const char *title, const char *text);
MessageBoxFn useMessageBox(MessageBoxFn fn);

}  // namespace opx
