#pragma once
// The GUI layer in one include: App (windows, gadgets, menus, toolbars, tray icons, events),
// Painter (drawing), Dialogs (message boxes, file, input, colour and print dialogs, desktop
// hand-over), PrintJob (pages) and the rich-text model with its RTF form.
#include "gui/app.h"
#include "gui/dialogs.h"
#include "gui/painter.h"
#include "gui/print.h"
#include "gui/rtf.h"
#include "gui/types.h"
