#pragma once
// The main window's work on its open sequences beyond the views: printing ("Drucken" 69, 100;
// the symbol view's "Drucken" 126), the text export (84), the sequence doctor (70, 109) and the
// combination (71, 110), with the gadgets of the doctor and combine windows.
#include "gui/types.h"

namespace wb {

class Context;

bool SequenceWork_HandlesCommand(int command);
// Each returns false when the event is not one of its own.
bool SequenceWork_Menu(Context &ctx, int command);
bool SequenceWork_Gadget(Context &ctx, const gui::Event &e);

}  // namespace wb
