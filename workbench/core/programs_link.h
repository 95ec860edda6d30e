#pragma once
// What the other areas ask of the NF-wave and timer programs.
// Set by the app layer when it puts the program together (app/assembly.cpp).

namespace wb {

class ProgramsLink {
public:
    virtual ~ProgramsLink() = default;
};

}  // namespace wb
