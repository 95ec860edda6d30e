#pragma once
// The dispatchers of the event loop: menu commands (menu items, toolbar buttons, keyboard
// shortcuts), control events, window closes, repaints, right clicks and tray clicks.
#include "gui/types.h"

namespace wb {

class Context;

// Whether a command has a handler. Commands without one stay disabled in the menus and toolbars.
bool Command_Available(Context &ctx, int command);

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

// Help: opens the help file of the program directory at a topic.
void Show_Help(Context &ctx, const std::string &topic);
// The about box ("Softwareinfo", "Info").
void Show_AboutBox(Context &ctx);
// Toggles one of the settings flags, puts the check mark of menu item `command` of `menu` in
// step and writes config.cfg.
void Toggle_SettingsFlag(Context &ctx, uint8_t &flag, int menu, int command);
// The catalogue check of the event loop and of the window switches: when the server has new
// catalogue data, downloads the new index, reloads it (unless the sequence database window is
// open) and starts "notifier.exe".
void Run_CatalogueCheck(Context &ctx);
// "Lumivane Sequenz" of the no-device window: from there to the main window.
void Switch_ToSequenceView(Context &ctx);

}  // namespace wb
