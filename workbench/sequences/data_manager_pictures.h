#pragma once
// Pictures of the sequence data manager: the tree icons (the four media, group, individual
// group, local and plain sequence, the timer tree's "no sequence" item) and the images of the
// add and remove buttons. Image numbers 90 and up.
#include <string>

namespace gui {
class App;
}

namespace wb {

enum DataManagerPicture : int {
    kPicDmSubstance = 90,  // 16 x 16 tree icons
    kPicDmHuman = 91,
    kPicDmAnimal = 92,
    kPicDmPlant = 93,
    kPicDmGroup = 94,
    kPicDmIndividual = 95,
    kPicDmLocal = 96,
    kPicDmPlain = 97,
    kPicDmNone = 98,
    kPicDmAdd = 99,  // 32 x 32 button images
    kPicDmRemove = 100,
};

// Draws the pictures that do not exist yet; false when the GUI layer could not create one.
bool Create_DataManagerPictures(gui::App &app);
// The icon of a medium code ("1" to "4"); the plain icon for any other.
int mediumPicture(const std::string &mediumCode);

}  // namespace wb
