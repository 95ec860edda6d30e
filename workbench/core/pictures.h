#pragma once
// The program's built-in pictures (window pictures and toolbar icons), drawn at start-up into
// the GUI layer's images under fixed numbers.
#include "core/ids.h"

namespace gui {
class App;
}

namespace wb {

// Draws the frame's pictures of the registry; false when the GUI layer could not create one.
bool Create_ProgramPictures(gui::App &app);

}  // namespace wb
