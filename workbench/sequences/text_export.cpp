/*
 * Turns the selected slot's sequence into a text report and writes it to a file for the desktop to
 * open. sequenceText builds the report from its arguments alone, while Export_Text fetches the
 * slot, saves the file and reports failures.
 */
#include "sequences/text_export.h"

#include <cstdio>

#include "common/cp1252.h"
#include "core/context.h"
#include "core/elements.h"
#include "core/file_io.h"
#include "core/ids.h"
#include "sequences/gate_analysis.h"
#include "sequences/sequence_view.h"

namespace wb {

namespace {
constexpr const char *kCrLf = "\r\n";
}

std::string sequenceText(const std::string &name, const std::vector<uint8_t> &codes) {
    std::string s = "Sequenz: " + name + kCrLf + kCrLf;
    GateAnalyser analyser;
    bool lineOpen = false;  // something stands on the current line
    for (uint8_t code : codes) {
        // Elements that do not begin a gate run are joined with " - ", also at the start of a
        // line. Two areas followed by two gates give " - area - area" and, below it, "gate -
        // gate".
        if (analyser.step(code)) {
            // A run of gates begins on a line of its own.
            if (lineOpen) s += kCrLf;
            s += elementName(code);
        } else {
            s += " - " + elementName(code);
        }
        lineOpen = true;
    }
    if (lineOpen) s += kCrLf;
    const GateAnalysis &r = analyser.result();
    s += kCrLf;
    s += kCrLf;
    s += "Seqenzlänge: " + std::to_string(codes.size()) + kCrLf;
    s += kCrLf;
    s += "Gefundene energetische Torstörungen: " + std::to_string(r.disturbances) + kCrLf;
    s += std::string("Betroffene Bereiche:") + kCrLf;
    for (int code = 0; code < kElementCount; ++code) {
        if (r.affected[code] <= 0) continue;
        char count[16];
        // Padding to three places keeps the names aligned for counts up to 999.
        std::snprintf(count, sizeof count, "%3d", r.affected[code]);
        s += std::string(count) + "  " + elementName(code) + kCrLf;
    }
    return s;
}

int Export_Text(Context &ctx) {
    SequenceView &view = sequenceView(ctx);
    if (view.state().openSequenceCount <= 0) return 0;
    const int slot = view.Selected_Slot();
    // With no slot selected the name stays empty, as slot 0 would address the gadget id before the
    // first frame.
    const std::string name = slot >= 1 ? ctx.app.text(kGadSlotFrame1 + slot - 1) : std::string();
    const std::string path = ctx.path(kTextExportFile);
    ctx.WriteSysLog("> Sequenz in Textdatei konvertieren " + path);
    // Written beside the old file and renamed over it: a failed write is never opened.
    if (!writeFileReplacing(path, common::utf8ToCp1252(sequenceText(name, view.Slot_Codes(slot))))) {
        ctx.WriteSysLog("# Fehler beim Speichern von " + path);
        ctx.dialogs().message("Fehler!", "Speichern von {SeqToTxt.txt} nicht möglich!", gui::MsgIcon::Error);
        return -1;
    }
    ctx.WriteSysLog("* Textdatei gespeichert " + path);
    ctx.dialogs().openExternal(path);
    return 1;
}

}  // namespace wb
