#include "app/event_loop.h"

#include <exception>

#include "devices/battery.h"
#include "devices/device_manager.h"
#include "devices/serial_ports.h"
#include "app/commands.h"
#include "core/context.h"
#include "core/ids.h"
#include "programs/measurement.h"

namespace wb {

namespace {
void dispatchByKind(Context &ctx, const gui::Event &e) {
    switch (e.kind) {
        case gui::EventKind::Repaint:
            Dispatch_Repaint(ctx, e);
            break;
        case gui::EventKind::RightClick:
            Dispatch_RightClick(ctx, e);
            break;
        case gui::EventKind::CloseWindow:
            Dispatch_Close(ctx, e);
            break;
        case gui::EventKind::Gadget:
            Dispatch_Gadget(ctx, e);
            break;
        case gui::EventKind::Menu:
            Dispatch_Menu(ctx, e);
            break;
        case gui::EventKind::TrayClick:
            Dispatch_Tray(ctx, e);
            break;
        default:
            break;
    }
}

}  // namespace

void Dispatch_Event(Context &ctx, const gui::Event &e) {
    // A handler that fails is reported, and the program goes on with the next event.
    try {
        dispatchByKind(ctx, e);
    } catch (const std::exception &x) {
        Report_FailedHandler(ctx, e, x.what());
    } catch (...) {
        Report_FailedHandler(ctx, e, "unbekannter Fehler");
    }
}

void Dispatch_QueuedEvents(Context &ctx) {
    while (!ctx.ended) {
        const gui::Event e = ctx.app.waitEvent(0);
        if (e.kind == gui::EventKind::None) return;
        Dispatch_Event(ctx, e);
    }
}

void EventLoop_Turn(Context &ctx) {
    Dispatch_Event(ctx, ctx.app.waitEvent(kEventWaitMs));
    if (ctx.ended) return;
    Run_PeriodicWork(ctx);
}

void Run_EventLoop(Context &ctx) {
    while (!ctx.ended) EventLoop_Turn(ctx);
}

void Run_PeriodicWork(Context &ctx) {
    gui::App &app = ctx.app;
    const uint32_t tick = ctx.clock.tickMs();
    if (!ctx.periodicCheckDone || tick - ctx.lastPeriodicCheckMs > kPeriodicCheckMs) {
        // The device check that fits the connected model (battery and charger; the measurement
        // tick of the NFW-K50 belongs to the measurement).
        if (ctx.device.connected) Devices_PeriodicCheck(ctx);
        if (ctx.ended) return;
        ctx.get<NfMeasurement>().periodicCheck();
        if (app.windowExists(kWinMain) && ctx.now() >= ctx.nextCatalogueCheck) {
            Run_CatalogueCheck(ctx);
            if (ctx.ended) return;
            ctx.nextCatalogueCheck = ctx.now() + ctx.catalogueCheckMinutes * 60;
        }
        ctx.lastPeriodicCheckMs = ctx.clock.tickMs();
        ctx.periodicCheckDone = true;
    }
    // A bridge plugged in while the no-device window is open.
    SerialPorts_Turn(ctx);
    if (ctx.ended) return;
    // The charging indicator.
    ctx.get<BatteryWindow>().stepIndicator(tick);
}

}  // namespace wb
