#pragma once
// The help pages and the about box, the frame's answers that every window's menu offers, and
// the settings flags that menus toggle.
#include <cstdint>
#include <string>

namespace wb {

class Context;

// Help: opens the help file of the program directory at a topic.
void Show_Help(Context &ctx, const std::string &topic);
// The about box ("Softwareinfo", "Info").
void Show_AboutBox(Context &ctx);
// Toggles one of the settings flags, puts the check mark of menu item `command` of `menu` in
// step and writes config.cfg.
void Toggle_SettingsFlag(Context &ctx, uint8_t &flag, int menu, int command);

}  // namespace wb
