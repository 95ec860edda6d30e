#pragma once
// The program's built-in pictures (window pictures and toolbar icons), drawn at start-up into
// the GUI layer's images under fixed numbers.

namespace gui {
class App;
}

namespace wb {

enum Picture : int {
    kPicSplash = 1,         // splash window picture, 337 x 140
    kPicNoDevice = 2,       // no-device window picture, 60 x 79
    kPicConnectButton = 3,  // "connect" picture of button 428, 115 x 30
    kPicTbDatabase = 10,    // toolbar icons, 16 x 16
    kPicTbSend = 11,
    kPicTbNote = 12,
    kPicTbDoctor = 13,
    kPicTbCombine = 14,
    kPicTbCloseAll = 15,
    kPicTbConnect = 16,
    kPicTbBattery = 17,
};

// Draws every picture above; false when the GUI layer could not create one.
bool Create_ProgramPictures(gui::App &app);

}  // namespace wb
