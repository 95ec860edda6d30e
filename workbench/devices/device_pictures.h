#pragma once
// Pictures of device handling: the icons of the device list (device in use by this program,
// free device) and the battery monitor's picture. Image numbers 60 and up (the frame's pictures
// lie below).
#include "core/ids.h"

namespace gui {
class App;
}

namespace wb {

// Draws the pictures that do not exist yet; false when the GUI layer could not create one.
bool Create_DevicePictures(gui::App &app);

}  // namespace wb
