#pragma once
// The element vocabulary of the photon sequences: the 14 element codes with their names, colour
// names and display colours, the three gates, and the element box that the views draw.
#include <cstdint>
#include <string>

#include "gui/painter.h"
#include "gui/types.h"

namespace wb {

inline constexpr int kElementCount = 14;

enum ElementCode : uint8_t {
    kElemSpace = 0,
    kElemGateMindEnergy = 1,
    kElemGateEnergyBody = 5,
    kElemGateBodyMind = 9,
    kElemSum = 13,
};

inline bool isElementCode(int code) {
    return code >= 0 && code < kElementCount;
}
inline bool isGate(int code) {
    return code == 1 || code == 5 || code == 9;
}

// "<SPACE>", "#Geist<->Energie#", "Feuer", ...; "" outside 0..13.
std::string elementName(int code);
// "schwarz", "scharlach", "rot", ...; "" outside 0..13.
std::string elementColourName(int code);
// The display colour; black outside 0..13 (callers pass only element codes).
gui::Rgb elementColour(int code);
// The colour of a gate's mark: white for 1 and 9, black for 5.
gui::Rgb gateMarkColour(int code);

// Element box: 5 x 10 in the element's colour with its top left corner at (x, y); a gate also
// gets its mark, a line from (x, y) to (x + 4, y + 9). Nothing is drawn for a code outside 0..13.
void Draw_Element(gui::Painter &p, int x, int y, int code);

}  // namespace wb
