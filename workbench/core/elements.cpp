/*
 * Answers the name, colour name and display colour of an element code from one fixed table,
 * testing the code before each lookup, and paints the element box with that colour.
 */
#include "core/elements.h"

namespace wb {

namespace {

struct Element {
    const char *name;
    const char *colourName;
    gui::Rgb colour;
};

// The row position is the element code, so the rows must keep this order: code 5 finds
// "#Energie<->Körper#", the gate with the black mark.
constexpr Element kElements[kElementCount] = {
    {"<SPACE>", "schwarz", {0, 0, 0}},      {"#Geist<->Energie#", "scharlach", {230, 0, 155}},
    {"Feuer", "rot", {255, 0, 0}},          {"Sonne", "orange", {255, 180, 0}},
    {"Licht", "gelb", {255, 255, 0}},       {"#Energie<->Körper#", "gelbgrün", {216, 255, 0}},
    {"Körper", "grün", {0, 255, 0}},        {"Organe", "türkis", {0, 255, 230}},
    {"Horizont", "blau", {0, 0, 255}},      {"#Körper<->Geist#", "indigo", {160, 0, 255}},
    {"Gedanken", "violett", {204, 0, 255}}, {"Intuition", "purpur", {255, 0, 200}},
    {"Seele", "magenta", {255, 0, 255}},    {"SUMME", "weiß", {255, 255, 255}},
};

}  // namespace

std::string elementName(int code) {
    return isElementCode(code) ? kElements[code].name : "";
}

std::string elementColourName(int code) {
    return isElementCode(code) ? kElements[code].colourName : "";
}

gui::Rgb elementColour(int code) {
    return isElementCode(code) ? kElements[code].colour : gui::kBlack;
}

gui::Rgb gateMarkColour(int code) {
    return code == kElemGateEnergyBody ? gui::kBlack : gui::kWhite;
}

void Draw_Element(gui::Painter &p, int x, int y, int code) {
    if (!isElementCode(code)) return;
    p.box(x, y, 5, 10, elementColour(code));
    // The line ends on the box's last pixel: for x = 10, y = 20 it runs to (14, 29).
    if (isGate(code)) p.line(x, y, x + 4, y + 9, gateMarkColour(code));
}

}  // namespace wb
