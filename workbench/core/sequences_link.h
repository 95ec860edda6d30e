#pragma once
// What the other areas ask of the sequence views and the data manager.
// Set by the app layer when it puts the program together (app/assembly.cpp).

namespace wb {

class SequencesLink {
public:
    virtual ~SequencesLink() = default;
};

}  // namespace wb
