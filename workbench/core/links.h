#pragma once
// What the areas ask of each other and of the app layer: narrow interfaces in the core, each
// implemented by the area that answers and set here by the app layer when it puts the program
// together (app/assembly.cpp). An area includes these, never another area's headers.
#include "core/devices_link.h"
#include "core/frame_link.h"
#include "core/programs_link.h"
#include "core/sequences_link.h"

namespace wb {

struct Links {
    FrameLink *frame = nullptr;
    DevicesLink *devices = nullptr;
    SequencesLink *sequences = nullptr;
    ProgramsLink *programs = nullptr;
};

}  // namespace wb
