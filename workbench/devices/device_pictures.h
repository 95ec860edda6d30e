#pragma once
// Pictures of device handling: the icons of the device list (device in use by this program,
// free device) and the battery monitor's picture. Image numbers 60 and up (the frame's pictures
// lie below).
namespace gui {
class App;
}

namespace wb {

enum DevicePicture : int {
    kPicDeviceConnected = 60,  // 16 x 16
    kPicDeviceFree = 61,       // 16 x 16
    kPicBattery = 62,          // 48 x 48, picture 347 of the battery monitor
};

// Draws the pictures that do not exist yet; false when the GUI layer could not create one.
bool Create_DevicePictures(gui::App &app);

}  // namespace wb
