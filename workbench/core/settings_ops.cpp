#include "core/settings_ops.h"

#include "core/context.h"
#include "core/palette_file.h"
#include "core/program.h"
#include "core/text_file.h"

namespace wb {

int Read_Settings(Context &ctx) {
    return readConfigFile(ctx.path(kConfigFile), ctx.settings) ? 1 : 0;
}

int Write_Settings(Context &ctx) {
    if (writeConfigFile(ctx.path(kConfigFile), ctx.settings, kProgramVersion, ctx.now())) return 1;
    ctx.dialogs().message("Fehler!", "Datei {config.cfg} konnte nicht gespeichert werden!",
                          gui::MsgIcon::Error);
    return 0;
}

int Load_Palettes(Context &ctx) {
    const std::string serial = ctx.device.serial;
    gui::Dialogs &d = ctx.dialogs();
    const std::string file = paletteFileName(serial);
    if (serial.empty()) {
        d.message("Fehler!", file + " nicht gefunden!\nKORVEX wird beendet", gui::MsgIcon::Error);
        return 0;
    }
    // The serial number names a file in the program directory; one that could point elsewhere is
    // not used.
    if (serial.find_first_of("/\\:") != std::string::npos || serial == "." || serial == "..") {
        d.message("Fehler!", file + " nicht gefunden!\nKORVEX wird beendet", gui::MsgIcon::Error);
        return 0;
    }
    const std::string path = ctx.path(file);
    std::string bytes;
    if (!disk::readWholeFile(path, bytes)) {
        if (d.message("Fehler!", file + " nicht gefunden!\nSoll die Datei aus dem Internet geladen werden?",
                      gui::MsgIcon::Error, gui::MsgButtons::YesNo) != gui::MsgResult::Yes) {
            d.message("Fehler!", file + " nicht gefunden!\nKORVEX wird beendet", gui::MsgIcon::Error);
            return 0;
        }
        ctx.downloader.Download_File(ctx.vendor.vendorBaseUrl + "/KORVEX/" + file, ctx.programDir, false);
        std::FILE *f = std::fopen(path.c_str(), "rb");
        if (f) {
            std::string first;
            bool ok = disk::readLineAt(f, first) && first == "[Palette1]";
            std::fclose(f);
            if (!ok) {
                // A rejected download is not kept: the next start offers the download again.
                disk::removeFile(path);
                d.message("Fehler!", "Die Datei " + file + " ist fehlerhaft!\nKORVEX wird beendet",
                          gui::MsgIcon::Error);
                return 0;
            }
        }
        if (!disk::readWholeFile(path, bytes)) {
            d.message("Fehler!",
                      file +
                          " konnte nicht geladen werden!\nDer Server ist zur Zeit nicht erreichbar, oder Ihr "
                          "Computer ist nicht mit dem Internet verbunden!\nKORVEX wird beendet",
                      gui::MsgIcon::Error);
            return 0;
        }
    }
    PaletteModel m = parsePaletteFile(bytes);
    if (m.palettes.empty() || m.colours.empty()) {
        d.message("Fehler!", file + " ist Fehlerhaft!\nKORVEX wird beendet", gui::MsgIcon::Error);
        return 0;
    }
    ctx.palettes = std::move(m);
    ctx.palettesSerial = serial;
    return 1;
}

int Save_Palettes(Context &ctx) {
    const std::string serial = ctx.palettesSerial;
    bool nameOk = !serial.empty() && serial.find_first_of("/\\:") == std::string::npos && serial != "." &&
                  serial != "..";
    if (!nameOk ||
        !disk::writeFileReplacing(ctx.path(paletteFileName(serial)), formatPaletteFile(ctx.palettes))) {
        ctx.dialogs().message("Fehler", "Einstellungen konnten nicht gespeichert werden!",
                              gui::MsgIcon::Error);
        return 0;
    }
    return 1;
}

}  // namespace wb
