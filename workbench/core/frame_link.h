#pragma once
// What the areas ask of the app layer (main window, end paths).
// Set by the app layer when it puts the program together (app/assembly.cpp).

namespace wb {

class FrameLink {
public:
    virtual ~FrameLink() = default;
};

}  // namespace wb
