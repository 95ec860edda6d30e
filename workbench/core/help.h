#pragma once
// The help pages and the about box, the frame's answers that every window's menu offers, and
// the settings flags that menus toggle.
#include <cstdint>
#include <functional>
#include <string>

#include "core/router.h"

namespace wb {

class Context;

// Help: opens the help file of the program directory at a topic.
void Show_Help(Context &ctx, const std::string &topic);
// The about box ("Softwareinfo", "Info").
void Show_AboutBox(Context &ctx);
// Toggles one of the settings flags, puts the check mark of menu item `command` of `menu` in
// step and writes config.cfg.
void Toggle_SettingsFlag(Context &ctx, uint8_t &flag, int menu, int command);

// Handlers for a window's table: the help page at a topic, the about box, the toggle of a
// settings flag (its check mark in menu `menu`, the command number taken from the event).
Handler helpCommand(Context &ctx, const char *topic);
Handler aboutCommand(Context &ctx);
Handler toggleCommand(Context &ctx, uint8_t &flag, int menu);
// Opens the address that `address` gives at the time of the command with the desktop.
Handler openCommand(Context &ctx, std::function<std::string()> address);

}  // namespace wb
