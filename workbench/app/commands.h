#pragma once
// The dispatchers of the event loop: menu commands (menu items, toolbar buttons, keyboard
// shortcuts), control events, window closes, repaints, right clicks and tray clicks.
#include "gui/types.h"

namespace wb {

class Context;

// The handler the router holds for the event, or, when there is none, the event's number in the
// system log (once per number).
void Run_Routed(Context &ctx, const gui::Event &e);
void Report_UnroutedEvent(Context &ctx, const gui::Event &e);
// A handler that threw: the event, its number and the reason in the system log.
void Report_FailedHandler(Context &ctx, const gui::Event &e, const char *what);

// Before an end path of the main window lets go of the device: the save questions of the open
// timer programs window, data manager and notes window. False (the program goes on) when one
// was cancelled or its save failed.
bool Ask_SaveBeforeEnd(Context &ctx);

void Dispatch_Menu(Context &ctx, const gui::Event &e);
void Dispatch_Gadget(Context &ctx, const gui::Event &e);
void Dispatch_Close(Context &ctx, const gui::Event &e);
void Dispatch_Repaint(Context &ctx, const gui::Event &e);
void Dispatch_RightClick(Context &ctx, const gui::Event &e);
void Dispatch_Tray(Context &ctx, const gui::Event &e);

// The catalogue check of the event loop and of the window switches: when the server has new
// catalogue data, downloads the new index, reloads it (unless the sequence database window is
// open) and starts "notifier.exe".
void Run_CatalogueCheck(Context &ctx);
// "Lumivane Sequenz" of the no-device window: from there to the main window.
void Switch_ToSequenceView(Context &ctx);

}  // namespace wb
