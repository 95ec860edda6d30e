/*
 * Takes the program from an open window either to its end or back to the no-device window. The
 * close and quit paths of the main, palette and NF-wave windows branch on ctx.device.connected:
 * with a device they release the direct port and D2XX and call End_Program, without one they close
 * their window and open the no-device window. The no-device window's own paths always end the
 * program. Save questions come before these calls, except for the palette editor, which asks here.
 */
#include "app/shutdown.h"

#include "app/windows.h"
#include "core/context.h"
#include "core/ids.h"
#include "devices/device_manager.h"
#include "devices/palette_editor.h"

namespace wb {

void End_Program(Context &ctx) {
    // A second call does nothing, so paths that overlap cannot tear down twice.
    if (ctx.ended) return;
    ctx.app.removeTrayIcon(kTrayCharging);
    ctx.app.closeAllWindows();
    ctx.app.clearEvents();
    ctx.log.CloseDeviceLog();
    // The port works through the D2XX binding that start-up handed to it, so it is closed before
    // that binding is released.
    ctx.directPort.close();
    ctx.d2xx.release();
    ctx.opx.unload();
    ctx.ended = true;
    ctx.exitCode = 0;
}

namespace {
// Closes the direct-access port when a device is connected, releases the D2XX slot, ends.
void endAfterReleasing(Context &ctx, bool logRelease) {
    // Callers follow this with End_Program, which closes the port and releases D2XX once more, so
    // both calls have to bear repetition.
    if (ctx.device.connected) ctx.directPort.close();
    if (ctx.d2xx.bound()) {
        if (logRelease) ctx.WriteSysLog("> Close USB Libary");
        ctx.d2xx.release();
    }
}
}  // namespace

void Close_DeviceDataWindows(Context &ctx) {
    for (int w : {kWinChooser, kWinDataManager, kWinTimerPrograms})
        if (ctx.app.windowExists(w)) ctx.app.closeWindow(w);
}

void Close_MainWindow(Context &ctx) {
    ctx.WriteSysLog("* Window_KSQ schließen angeklickt");
    if (ctx.device.connected) {
        Close_DeviceDataWindows(ctx);
        ctx.WriteSysLog("> Disconnect Device");
        Disconnect_Device(ctx);
        ctx.directPort.close();
        if (ctx.d2xx.bound()) {
            ctx.WriteSysLog("> Close USB Libary");
            ctx.d2xx.release();
        }
        ctx.WriteSysLog("> END <");
        End_Program(ctx);
        return;
    }
    ctx.WriteSysLog("> Close Window_KSQ");
    // A timer window kept open over a lost connection goes with the main window.
    Close_DeviceDataWindows(ctx);
    ctx.app.closeWindow(kWinMain);
    ctx.WriteSysLog("> Open Window_NoDevice");
    Open_NoDeviceWindow(ctx);
}

void Close_NoDeviceWindow(Context &ctx) {
    ctx.WriteSysLog("* Window_NoDevice schließen angeklickt");
    endAfterReleasing(ctx, false);
    ctx.WriteSysLog("> END <");
    End_Program(ctx);
}

void Quit_MainWindow(Context &ctx) {
    // Unlike the close box, this path leaves the data windows to closeAllWindows in End_Program
    // when a device is connected.
    if (ctx.device.connected) {
        endAfterReleasing(ctx, false);
        End_Program(ctx);
        return;
    }
    Close_DeviceDataWindows(ctx);
    ctx.app.closeWindow(kWinMain);
    Open_NoDeviceWindow(ctx);
}

void Quit_NoDeviceWindow(Context &ctx) {
    endAfterReleasing(ctx, false);
    End_Program(ctx);
}

bool Close_PaletteEditorWindow(Context &ctx, bool paletteChanged) {
    ctx.WriteSysLog("* EditPalette Window schließen angeklickt");
    if (paletteChanged) {
        ctx.WriteSysLog("* Palette wurde verändert");
        gui::MsgResult r = ctx.dialogs().message("Frage:", "Farbpalette Speichern?", gui::MsgIcon::Question,
                                                 gui::MsgButtons::YesNoCancel);
        if (r == gui::MsgResult::Cancel) return false;
        if (r == gui::MsgResult::Yes) {
            // Save_Palettes reports success as 1; with another result the function returns before
            // the device is released or a window is closed.
            ctx.WriteSysLog("> Änderungen speichern");
            // The edits are kept when they could not be saved: the window stays open.
            if (Save_Palettes(ctx) != 1) return false;
        } else {
            ctx.WriteSysLog("> Änderungen nicht speichern");
        }
    }
    if (ctx.device.connected) {
        ctx.directPort.close();
        ctx.d2xx.release();
        if (!paletteChanged) ctx.WriteSysLog("> Programm End");
        End_Program(ctx);
        return true;
    }
    if (!paletteChanged) ctx.WriteSysLog("> Close Window_EditPalette");
    ctx.app.closeWindow(kWinPaletteEditor);
    if (!paletteChanged) ctx.WriteSysLog("> Open Window_NoDevice");
    Open_NoDeviceWindow(ctx);
    return true;
}

void Close_NfWaveWindow(Context &ctx) {
    if (ctx.device.connected) {
        endAfterReleasing(ctx, false);
        End_Program(ctx);
        return;
    }
    ctx.app.closeWindow(kWinNfWave);
    Open_NoDeviceWindow(ctx);
}

}  // namespace wb
