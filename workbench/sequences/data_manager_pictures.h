#pragma once
// Pictures of the sequence data manager: the tree icons (the four media, group, individual
// group, local and plain sequence, the timer tree's "no sequence" item) and the images of the
// add and remove buttons. Image numbers 90 and up.
#include <string>

#include "core/ids.h"

namespace gui {
class App;
}

namespace wb {

// Draws the pictures that do not exist yet; false when the GUI layer could not create one.
bool Create_DataManagerPictures(gui::App &app);
// The icon of a medium code ("1" to "4"); the plain icon for any other.
int mediumPicture(const std::string &mediumCode);

}  // namespace wb
