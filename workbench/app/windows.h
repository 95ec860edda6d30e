#pragma once
// The frame's windows: splash (1), main window (8) and no-device window (18) with their menus,
// toolbars, tooltips and shortcuts, and the text editors' popup menu (4). The download window
// (0) is built by GuiDownloadWindow (context.h).
#include <string>

namespace wb {

class Context;

void Open_Splash(Context &ctx);
void Set_SplashStatus(Context &ctx, const std::string &text, int progress);
void Close_Splash(Context &ctx);

// Creates the main window invisible (shown by its caller), with menu 8, toolbar 9, the three
// sequence slots, the status line and the legend, and F1 = command 111.
void Open_MainWindow(Context &ctx);
// Creates and shows the no-device window with menu 19, toolbar 20 and F1 = command 167.
void Open_NoDeviceWindow(Context &ctx);
// Popup menu 4 of the rich-text editors (NF-wave note, notes window).
void Create_TextEditorMenu(Context &ctx);

inline constexpr const char *kLegendText =
    "Legende Elemente: 0=     1=     2=     3=     4=     5=     6=     7=     8=     9=   10=   11=   12=   "
    "13=  ";

}  // namespace wb
