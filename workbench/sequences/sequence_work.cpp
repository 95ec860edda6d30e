/*
 * Hands the main window's sequence commands and the events of two tool windows on to the functions
 * that do the work. It keeps no state: a switch on the command id picks the function, a range test
 * on the gadget id the window.
 */
#include "sequences/sequence_work.h"

#include "core/context.h"
#include "core/ids.h"
#include "sequences/combine.h"
#include "sequences/doctor.h"
#include "sequences/printing.h"
#include "sequences/symbol_view.h"
#include "sequences/text_export.h"

namespace wb {

// Must list the same ids as the switch in SequenceWork_Menu: a new command needs a case in both.
bool SequenceWork_HandlesCommand(int command) {
    switch (command) {
        case kCmdPrint:
        case kTbPrint:
        case kCmdSymbolPrint:
        case kCmdTextExport:
        case kCmdDoctor:
        case kTbDoctor:
        case kCmdCombine:
        case kTbCombine:
            return true;
        default:
            return false;
    }
}

bool SequenceWork_Menu(Context &ctx, int command) {
    switch (command) {
        case kCmdPrint:
        case kTbPrint:
            Print_Analysis(ctx);
            return true;
        case kCmdSymbolPrint:
            Print_Symbols(ctx);
            return true;
        case kCmdTextExport:
            Export_Text(ctx);
            return true;
        case kCmdDoctor:
        case kTbDoctor:
            Open_SequenceDoctor(ctx);
            return true;
        case kCmdCombine:
        case kTbCombine:
            Open_CombineWindow(ctx);
            return true;
        default:
            return false;
    }
}

bool SequenceWork_Gadget(Context &ctx, const gui::Event &e) {
    // The range includes both end ids, so a new doctor gadget needs an id between the frame and
    // the cancel button.
    if (e.id >= kGadDoctorFrame && e.id <= kGadDoctorCancel) return Doctor_Gadget(ctx, e);
    if (e.id >= kGadCombineFrame && e.id <= kGadCombineCancel) return Combine_Gadget(ctx, e);
    return false;
}

}  // namespace wb
