/*
 * Shows a device's standard and own palettes, edits their 6-bit colours and moves them between
 * palette file, list and device. Load_Palettes fills the window object's model and records the
 * serial number it came from. The list rows are built from that model, and edits go from the
 * controls back into it through the selected row. Save and transfer take their data from the
 * model, not from the list. The toolbar's save and the transfer first call
 * Take_SwappedPaletteDevice, which compares the recorded serial number with the connected device.
 */
#include "devices/palette_editor.h"

#include <cstdio>
#include <optional>

#include "common/device_models.h"
#include "core/context.h"
#include "core/help.h"
#include "core/ids.h"
#include "core/links.h"
#include "core/palette_file.h"
#include "core/pictures.h"
#include "core/router.h"
#include "core/text_file.h"
#include "devices/device_backups.h"
#include "devices/device_manager.h"
#include "direct/direct_access.h"

namespace wb {

namespace {

// These numbers must match the order of the columns in create() and of the newline-separated texts
// in Fill_PaletteList.
enum Column { kColPosition = 0, kColColour = 1, kColName = 2 };

// Both arrays run red, green, blue. setComponents and Change_PaletteComponent pair a bar with its
// spin field by index, so the order must stay the same in both.
constexpr int kSpins[3] = {kGadPalRedSpin, kGadPalGreenSpin, kGadPalBlueSpin};
constexpr int kBars[3] = {kGadPalRedBar, kGadPalGreenBar, kGadPalBlueBar};

constexpr gui::Rgb kRed{255, 0, 0};
constexpr gui::Rgb kGreen{0, 255, 0};
constexpr gui::Rgb kBlue{0, 0, 255};

PaletteEditorWindow &window(Context &ctx) {
    return ctx.get<PaletteEditorWindow>();
}
PaletteEditorState &editor(Context &ctx) {
    return window(ctx).editor();
}
PaletteModel &palettes(Context &ctx) {
    return window(ctx).palettes();
}

// Pads to two digits: 7 gives "07". Larger numbers are not cut, and 16 bytes hold any 32-bit int
// with its sign.
std::string twoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// The colour record of a palette at a position, or null.
PaletteColour *colourAt(Context &ctx, int32_t palette, int position) {
    // Selected_PaletteNumber returns 0 for "no such palette", so that case ends here as null.
    if (palette <= 0) return nullptr;
    // The first match wins. The pointer leads into the loaded model, so it must not be kept across
    // Load_Palettes, which replaces the model.
    for (PaletteColour &c : palettes(ctx).colours)
        if (c.palette == palette && c.position == position) return &c;
    return nullptr;
}

// The position shown in a row of the list (-1 for none).
int rowPosition(Context &ctx, int row) {
    // The position comes from the item data stored by Fill_PaletteList, because a row's index need
    // not equal its position.
    return row >= 0 ? int(ctx.app.itemData(kGadPalList, row)) : -1;
}

// The colour record of the selected row when the model lets the user edit its position.
PaletteColour *selectedColour(Context &ctx) {
    // Null covers three cases: no row selected, a position locked for this model, and a palette
    // without a record there. Callers treat them alike.
    const int position = rowPosition(ctx, ctx.app.state(kGadPalList));
    if (position < 0 || !isEditablePosition(ctx.device.model, position)) return nullptr;
    return colourAt(ctx, Selected_PaletteNumber(ctx), position);
}

// The red spin field stands for the whole group, which Enable_PaletteEditing switches together.
// The "Testen" button would not do, as Select_PaletteRow enables it alone for the standard
// palette.
bool editingOn(Context &ctx) {
    return ctx.app.enabled(kGadPalRedSpin);
}

// Expects 6-bit values, 0 to 63, the range create() gives the spin fields and bars.
void setComponents(Context &ctx, uint8_t red, uint8_t green, uint8_t blue) {
    const uint8_t v[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i) {
        ctx.app.setState(kBars[i], v[i]);
        ctx.app.setState(kSpins[i], v[i]);
    }
}

void showPreview(Context &ctx, uint8_t red, uint8_t green, uint8_t blue) {
    ctx.app.setColor(kGadPalPreview, gui::ColorRole::Back, paletteScreenColour(red, green, blue));
    ctx.app.setColor(kGadPalPreview, gui::ColorRole::Front, paletteTextColour(red, green, blue));
}

// The row's "Farbe" cell: its text on the colour, black or white by the colour's brightness.
void colourCell(Context &ctx, int row, const PaletteColour &c) {
    ctx.app.setCellColor(kGadPalList, row, kColColour, gui::ColorRole::Back,
                         paletteScreenColour(c.red, c.green, c.blue));
    ctx.app.setCellColor(kGadPalList, row, kColColour, gui::ColorRole::Front,
                         paletteTextColour(c.red, c.green, c.blue));
}

// Back to "nothing selected for editing": frame title "Pos.:", empty preview in the window's
// colours, all components 0.
void resetEditControls(Context &ctx) {
    // Both callers switch editing off first, so a change event arriving from these writes is
    // dropped by changeName and Change_PaletteComponent.
    gui::App &app = ctx.app;
    app.setText(kGadPalEditFrame, "Pos.:");
    app.setText(kGadPalPreview, "Farbe:");
    app.setText(kGadPalPreview, "");
    app.resetColor(kGadPalPreview, gui::ColorRole::Back);
    app.resetColor(kGadPalPreview, gui::ColorRole::Front);
    setComponents(ctx, 0, 0, 0);
}

// The current colour (the spin fields) into the preview, the colour record of the selected row and
// that row's "Farbe" cell.
void applyCurrentColour(Context &ctx) {
    gui::App &app = ctx.app;
    // The spin fields are the source of the colour, so a value from a track bar has to be copied
    // into its spin field before this runs.
    const uint8_t red = uint8_t(app.state(kGadPalRedSpin));
    const uint8_t green = uint8_t(app.state(kGadPalGreenSpin));
    const uint8_t blue = uint8_t(app.state(kGadPalBlueSpin));
    showPreview(ctx, red, green, blue);
    // The preview above follows the controls even without an editable row; from here on the model
    // and the list change, which needs one.
    PaletteColour *c = selectedColour(ctx);
    if (!c) return;
    c->red = red;
    c->green = green;
    c->blue = blue;
    const int row = app.state(kGadPalList);
    // The record, the cell's text and the cell's colours are updated together, so the row keeps
    // showing what a save or transfer would take from the model.
    app.setItemText(kGadPalList, row, paletteRowColour(red, green, blue), kColColour);
    colourCell(ctx, row, *c);
}

// The name typed into the preview field becomes the colour's name.
void changeName(Context &ctx) {
    // The preview field doubles as the name input. Its text counts as a name only while editing is
    // on, so the "Farbe:" captions written into it do not end up in a colour record.
    if (!editingOn(ctx)) return;
    PaletteColour *c = selectedColour(ctx);
    if (!c) return;
    c->name = ctx.app.text(kGadPalPreview);
    ctx.app.setItemText(kGadPalList, ctx.app.state(kGadPalList), c->name, kColName);
}

// Set up: editing off, spin fields in their colours at 0, "Standart" chosen, preview "Farbe: " on
// black.
void setUpControls(Context &ctx) {
    gui::App &app = ctx.app;
    // Clears the selection and the changed flag, so edits that are to be kept must be saved before
    // this call. The controls must already exist.
    editor(ctx) = PaletteEditorState{};
    Enable_PaletteEditing(ctx, false);
    app.setColor(kGadPalRedSpin, gui::ColorRole::Back, kRed);
    app.setColor(kGadPalRedSpin, gui::ColorRole::Front, gui::kWhite);
    app.setColor(kGadPalGreenSpin, gui::ColorRole::Back, kGreen);
    app.setColor(kGadPalBlueSpin, gui::ColorRole::Back, kBlue);
    app.setColor(kGadPalBlueSpin, gui::ColorRole::Front, gui::kWhite);
    setComponents(ctx, 0, 0, 0);
    app.setState(kGadPalStandard, 1);
    app.setState(kGadPalOwn, 0);
    app.setText(kGadPalPreview, "Farbe: ");
    app.setColor(kGadPalPreview, gui::ColorRole::Back, gui::kBlack);
    app.setColor(kGadPalPreview, gui::ColorRole::Front, gui::kWhite);
}

}  // namespace

// ---- the colours as shown ----------------------------------------------------------------------

bool isEditablePosition(const std::string &model, int position) {
    // The model name picks the device description, and that decides; the editor holds no position
    // ranges of its own.
    return common::deviceModel(model).editablePalettePosition(position);
}

std::string paletteRowPosition(int position) {
    return "#" + twoDigits(position);
}

std::string paletteRowColour(uint8_t red, uint8_t green, uint8_t blue) {
    // Exactly enough room: "$", six digits and the terminating zero make 8 bytes, as a uint8_t
    // never needs more than two hexadecimal digits.
    char buf[8];
    // Blue comes first. Red 63, green 32, blue 1 gives "$01203F".
    std::snprintf(buf, sizeof buf, "$%02X%02X%02X", unsigned(blue), unsigned(green), unsigned(red));
    return buf;
}

gui::Rgb paletteScreenColour(uint8_t red, uint8_t green, uint8_t blue) {
    // Expects components up to 63, which become 252; 64 would give 256, beyond an 8-bit channel.
    // Choose_PaletteColour divides by 4 to come back.
    return gui::Rgb(red * 4, green * 4, blue * 4);
}

gui::Rgb paletteTextColour(uint8_t red, uint8_t green, uint8_t blue) {
    // Integer division puts the border at a sum of 96: 32, 32, 32 averages 32 and gets black text,
    // while a sum of 95 yields 31 and gets white. Full green alone (0, 63, 0) averages 21, so its
    // text is white.
    return (int(red) + int(green) + int(blue)) / 3 >= 32 ? gui::kBlack : gui::kWhite;
}

// ---- operations --------------------------------------------------------------------------------

bool Open_PaletteEditorWindow(Context &ctx) {
    gui::App &app = ctx.app;
    ctx.WriteSysLog("> Open Window_EditPalette");
    // The controls must exist before setUpControls writes to them. The window stays invisible
    // until the palettes are loaded and the list is filled, so a failed load never shows an empty
    // editor.
    window(ctx).create();
    app.closeWindow(kWinNoDevice);
    setUpControls(ctx);
    if (Load_Palettes(ctx) != 1) {
        // The loading has told the user that the program ends.
        ctx.WriteSysLog("# Fehler Load_Palettes()");
        // The port is closed before the driver library is released, and both happen before the
        // program is told to end.
        ctx.directPort.close();
        if (ctx.d2xx.bound()) ctx.d2xx.release();
        ctx.links.frame->endProgram();
        return false;
    }
    Fill_PaletteList(ctx, Selected_PaletteNumber(ctx));
    app.showWindow(kWinPaletteEditor);
    return true;
}

int32_t Selected_PaletteNumber(Context &ctx) {
    // The list position is an index into the model's palettes, while the number returned is the
    // one the colour records carry. The range check covers a file with only one palette: choosing
    // "Eigene" then gives 0 and an empty list.
    const int at = editor(ctx).selectedPalette;
    const auto &list = palettes(ctx).palettes;
    return at >= 0 && size_t(at) < list.size() ? list[size_t(at)].number : 0;
}

void Fill_PaletteList(Context &ctx, int32_t paletteNumber) {
    gui::App &app = ctx.app;
    // Cleared before the number is tested, so a missing palette leaves an empty list and not the
    // rows of the previous one.
    app.clearItems(kGadPalList);
    if (paletteNumber <= 0) return;
    for (const PaletteColour &c : palettes(ctx).colours) {
        if (c.palette != paletteNumber) continue;
        // One text holds the three cells, separated by newlines in column order, for example
        // "#07", "$01203F" and the name.
        const int row =
            app.addItem(kGadPalList, paletteRowPosition(c.position) + "\n" +
                                         paletteRowColour(c.red, c.green, c.blue) + "\n" + c.name);
        colourCell(ctx, row, c);
        // Rows follow the order of the records in the model, so the position is stored with the
        // row; rowPosition reads it back.
        app.setItemData(kGadPalList, row, c.position);
        // Grey only marks the row. The actual lock is in selectedColour, which asks
        // isEditablePosition again.
        if (!isEditablePosition(ctx.device.model, c.position))
            app.setItemColor(kGadPalList, row, kPaletteGrey);
    }
}

// editingOn reads the result of this switch, so it also decides whether changes in the controls
// reach the model.
void Enable_PaletteEditing(Context &ctx, bool on) {
    gui::App &app = ctx.app;
    for (int i = 0; i < 3; ++i) {
        app.setEnabled(kBars[i], on);
        app.setEnabled(kSpins[i], on);
    }
    app.setEnabled(kGadPalPreview, on);
    app.setEnabled(kGadPalTest, on);
}

void Select_Palette(Context &ctx, int listPosition) {
    gui::App &app = ctx.app;
    PaletteEditorState &st = editor(ctx);
    // Choosing the own palette is enough to set the flag, before any colour is edited. Returning
    // to the standard palette does not clear it.
    if (listPosition == 1) st.paletteChanged = true;
    // Must be set before the list is filled, because Selected_PaletteNumber reads it.
    st.selectedPalette = listPosition;
    app.setState(kGadPalStandard, listPosition == 0 ? 1 : 0);
    app.setState(kGadPalOwn, listPosition == 1 ? 1 : 0);
    Fill_PaletteList(ctx, Selected_PaletteNumber(ctx));
    // The refilled list has new rows, so the controls are locked and emptied until
    // Select_PaletteRow takes up a row of this palette.
    Enable_PaletteEditing(ctx, false);
    resetEditControls(ctx);
    app.setText(kGadPalListFrame,
                listPosition == 0 ? "Farben Standartpalette:" : "Auswahl Farbe bearbeiten:");
}

void Select_PaletteRow(Context &ctx) {
    gui::App &app = ctx.app;
    const int position = rowPosition(ctx, app.state(kGadPalList));
    PaletteColour *c = selectedColour(ctx);
    // A locked position ends here for both palettes, so its colour can be neither edited nor
    // tested.
    if (!c) {
        Enable_PaletteEditing(ctx, false);
        resetEditControls(ctx);
        return;
    }
    app.setText(kGadPalEditFrame, "Pos. " + twoDigits(position) + " Farbe bearbeiten:");
    showPreview(ctx, c->red, c->green, c->blue);
    // Colours of the standard palette can be looked at and tested on the device but not changed:
    // everything is disabled, then "Testen" alone is enabled again. With the spin fields disabled,
    // editingOn stays false and the edit functions return early.
    if (editor(ctx).selectedPalette == 0) {
        Enable_PaletteEditing(ctx, false);
        app.setEnabled(kGadPalTest, true);
    } else {
        Enable_PaletteEditing(ctx, true);
    }
    // Also needed for the standard palette, since Test_PaletteColour and the colour dialog read
    // the spin fields and not the record.
    setComponents(ctx, c->red, c->green, c->blue);
    app.setText(kGadPalPreview, c->name);
}

void Change_PaletteComponent(Context &ctx, int gadget) {
    gui::App &app = ctx.app;
    if (!editingOn(ctx)) return;
    for (int i = 0; i < 3; ++i) {
        // The control that was moved is the source and its partner takes the value. The other two
        // pairs stay untouched, and applyCurrentColour then reads all three spin fields.
        if (gadget == kSpins[i]) app.setState(kBars[i], app.state(kSpins[i]));
        if (gadget == kBars[i]) app.setState(kSpins[i], app.state(kBars[i]));
    }
    applyCurrentColour(ctx);
}

void Choose_PaletteColour(Context &ctx) {
    gui::App &app = ctx.app;
    // The first test keeps the dialog away from the standard palette, the second from a list
    // without an editable row selected.
    if (!editingOn(ctx) || !selectedColour(ctx)) return;
    const gui::Rgb initial =
        paletteScreenColour(uint8_t(app.state(kGadPalRedSpin)), uint8_t(app.state(kGadPalGreenSpin)),
                            uint8_t(app.state(kGadPalBlueSpin)));
    const std::optional<gui::Rgb> chosen = ctx.dialogs().colour(initial);
    // A cancelled dialog leaves controls and record as they were.
    if (!chosen) return;
    // The device takes 6 bits per component.
    setComponents(ctx, uint8_t(chosen->r / 4), uint8_t(chosen->g / 4), uint8_t(chosen->b / 4));
    applyCurrentColour(ctx);
}

void Test_PaletteColour(Context &ctx) {
    gui::App &app = ctx.app;
    da::DirectAccess da = directAccess(ctx);
    // Sends what the spin fields show; neither the model nor the palette file is touched.
    da.testColour(uint8_t(app.state(kGadPalRedSpin)), uint8_t(app.state(kGadPalGreenSpin)),
                  uint8_t(app.state(kGadPalBlueSpin)));
}

bool Take_SwappedPaletteDevice(Context &ctx) {
    // Refreshes ctx.device first; the comparison below would otherwise use the state of an earlier
    // check.
    Check_Connection(ctx);
    // No connection is not a swap, and neither is the same serial number: the caller goes on with
    // the palettes it holds.
    if (!ctx.device.connected || ctx.device.serial == window(ctx).palettesSerial()) return false;
    gui::App &app = ctx.app;
    const std::string old = window(ctx).palettesSerial();
    const std::string &model = ctx.device.model;
    const bool paletteDevice = ctx.device.kind().has(common::kCapPalettes);
    ctx.WriteSysLog("# Anderes Gerät verbunden: " + model + " Ser.-Nr.:" + ctx.device.serial);
    ctx.dialogs().message(
        "Fehler",
        "Es ist ein anderes Gerät verbunden (" + model + ", Ser.-Nr.:" + ctx.device.serial +
            ").\nDie Farbpaletten von Ser.-Nr.:" + old + " werden nicht übertragen." +
            (editor(ctx).paletteChanged
                 ? "\nIhre Änderungen werden in " + paletteFileName(old) + " gespeichert."
                 : "") +
            (paletteDevice ? "\nDie Farbpaletten des verbundenen Gerätes werden geladen." : ""),
        gui::MsgIcon::Error);
    // The edits belong to the device they were made for.
    if (editor(ctx).paletteChanged && Save_Palettes(ctx) != 1) return true;
    // A device without palettes has nothing to load. The editor keeps the old palettes and their
    // serial number, so further calls go on reporting a swap while that device is connected.
    if (!paletteDevice) return true;
    // Resets the selection and the changed flag only now, after the message and the save have used
    // the flag.
    setUpControls(ctx);
    if (Load_Palettes(ctx) != 1) {
        // As at connection: a palette device without its palettes ends the program.
        ctx.WriteSysLog("# Fehler Load_Palettes()");
        ctx.directPort.close();
        if (ctx.d2xx.bound()) ctx.d2xx.release();
        ctx.links.frame->endProgram();
        // Still true, so the caller neither saves nor transfers while the program ends.
        return true;
    }
    app.setWindowTitle(kWinPaletteEditor, model + " Farbpaletten Editor:");
    // Fills the list from the newly loaded model and starts on the standard palette, as at the
    // first opening.
    Select_Palette(ctx, 0);
    editor(ctx).paletteChanged = false;
    return true;
}

int Transfer_SelectedPalette(Context &ctx) {
    gui::Dialogs &d = ctx.dialogs();
    // Palettes go only into the device they were loaded for.
    if (Take_SwappedPaletteDevice(ctx)) return 0;
    const int32_t number = Selected_PaletteNumber(ctx);
    // A palette the file does not have would go to the device as 64 black colours.
    bool present = false;
    // Looks for at least one colour record with the chosen number. A number of 0 never counts as
    // present, even if a record carried it.
    for (const PaletteColour &c : palettes(ctx).colours)
        present = present || (number > 0 && c.palette == number);
    if (!present) {
        ctx.WriteSysLog("# Farbpalette nicht vorhanden");
        d.message("Fehler", "Die gewählte Farbpalette ist nicht vorhanden!", gui::MsgIcon::Error);
        return 0;
    }
    if (d.message("Farbpalette auf " + ctx.device.model + " übertragen!",
                  "Sollen die Farben Ihres Gerätes mit der neuen Palette geändert werden?",
                  gui::MsgIcon::Exclamation, gui::MsgButtons::YesNo) != gui::MsgResult::Yes)
        return 0;
    // The device may have been replaced while the question was up.
    if (Take_SwappedPaletteDevice(ctx)) return 0;
    // The backup comes after the last swap check and before the write. If it does not succeed,
    // nothing is transferred.
    if (!Backup_BeforeWrite(ctx, bk::Store::Palette)) return 0;
    da::DirectAccess da = directAccess(ctx);
    // The block is built from the model at this moment, so edits not yet saved to the file are
    // transferred too.
    if (da.transferPalette(paletteBlock(palettes(ctx).colours, number)) != 1) return 0;
    d.message("Info:", "Farbpalette wurde erfolgreich übertragen", gui::MsgIcon::Information);
    return 1;
}

void Close_PaletteEditor(Context &ctx) {
    // The state is reset only when the frame returns true; otherwise the selection and the changed
    // flag stay as they were.
    if (ctx.links.frame->closePaletteEditorWindow(editor(ctx).paletteChanged))
        editor(ctx) = PaletteEditorState{};
}

// ---- the palette file --------------------------------------------------------------------------

int Load_Palettes(Context &ctx) {
    // A copy, so the file name checked here and the serial number recorded at the end are the same
    // text.
    const std::string serial = ctx.device.serial;
    gui::Dialogs &d = ctx.dialogs();
    const std::string file = paletteFileName(serial);
    // Without a serial number there is no file to look for, so no download is offered.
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
        // The download is judged by the file it leaves. One that opens must begin with the line
        // "[Palette1]", so an error page stored under this name is rejected; if none opens, the
        // second read below reports the failure.
        std::FILE *f = std::fopen(path.c_str(), "rb");
        if (f) {
            std::string first;
            bool ok = disk::readLineAt(f, first) && first == "[Palette1]";
            // Closed before the result is looked at, so the file is no longer open when it is
            // removed.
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
    // Parsed into a local model first: a file without palettes or without colours leaves the
    // loaded palettes and their serial number unchanged.
    PaletteModel m = parsePaletteFile(bytes);
    if (m.palettes.empty() || m.colours.empty()) {
        d.message("Fehler!", file + " ist Fehlerhaft!\nKORVEX wird beendet", gui::MsgIcon::Error);
        return 0;
    }
    palettes(ctx) = std::move(m);
    // Set together with the palettes and only on success. Save_Palettes takes its file name from
    // here, so the two must always belong together.
    window(ctx).palettesSerial() = serial;
    return 1;
}

int Save_Palettes(Context &ctx) {
    // The recorded serial number, not that of the connected device, which may have changed since
    // the load.
    const std::string serial = window(ctx).palettesSerial();
    // The same name rule as in Load_Palettes. It also stops a save before the first load, when the
    // serial number is still empty.
    bool nameOk = !serial.empty() && serial.find_first_of("/\\:") == std::string::npos && serial != "." &&
                  serial != "..";
    if (!nameOk ||
        !disk::writeFileReplacing(ctx.path(paletteFileName(serial)), formatPaletteFile(palettes(ctx)))) {
        ctx.dialogs().message("Fehler", "Einstellungen konnten nicht gespeichert werden!",
                              gui::MsgIcon::Error);
        return 0;
    }
    return 1;
}

// ---- the window's object ------------------------------------------------------------------------

void PaletteEditorWindow::create() {
    gui::App &app = ctx_.app;
    const int w = kWinPaletteEditor;
    // Created invisible; Open_PaletteEditorWindow shows it once it is filled.
    app.openWindow(w, {0, 0, 600, 300}, ctx_.device.model + " Farbpaletten Editor:",
                   gui::kWinCentered | gui::kWinSizeable | gui::kWinMinimize | gui::kWinInvisible);
    app.setWindowIcon(w, kPicTbConnect);

    const int t = kToolBarPaletteEditor;
    app.createToolBar(t, w);
    app.addToolBarButton(t, kTbPalSave, gui::kImageSave, "Farbpalette speichern");
    app.addToolBarButton(t, kTbPalTransfer, kPicTbSend, "Farbpalette zum Gerät übertragen");
    app.addToolBarSeparator(t);
    app.addToolBarButton(t, kTbPaletteDeviceInfo, kPicTbConnect, "Geräteinfo");
    app.addToolBarButton(t, kTbPaletteBattery, kPicTbBattery, "Geräte-Akkumanager");
    app.addToolBarSeparator(t);
    app.addToolBarButton(t, kTbPaletteHelp, gui::kImageHelp, "Hilfe");
    app.addShortcut(w, "F1", kKeyPaletteHelp);

    app.addFrame(w, kGadPalEditFrame, {5, 34, 340, 168}, "Farbe bearbeiten:");
    const char *tips[3] = {"Rot", "Grün", "Blau"};
    // One line per component, 30 units apart at y 54, 84 and 114, in the order of kSpins and
    // kBars. The limits 0 to 63 are what keeps values from the user within 6 bits.
    for (int i = 0; i < 3; ++i) {
        const int y = 54 + i * 30;
        app.addSpin(w, kSpins[i], {15, y, 55, 22}, 0, 63);
        app.addTrackBar(w, kBars[i], {78, y, 257, 24}, 0, 63);
        app.setToolTip(kSpins[i], tips[i]);
        app.setToolTip(kBars[i], tips[i]);
    }
    // Shows the colour as its background and takes the colour's name as its text; see changeName.
    app.addStringField(w, kGadPalPreview, {15, 146, 225, 24}, "");
    app.addButton(w, kGadPalTest, {248, 146, 87, 24}, "Testen");

    app.addFrame(w, kGadPalChoiceFrame, {5, 206, 340, 88}, "Auswahl Palette:");
    app.addOption(w, kGadPalStandard, {15, 228, 120, 20}, "Standart", 1);
    app.addOption(w, kGadPalOwn, {15, 256, 120, 20}, "Eigene", 1);
    app.addButton(w, kGadPalTransfer, {235, 240, 100, 26}, "Übertragen");

    app.addFrame(w, kGadPalListFrame, {350, 34, 245, 260}, "Auswahl Farbe bearbeiten:");
    app.addListView(w, kGadPalList, {357, 54, 231, 232}, "Pos.", 40,
                    gui::kListFullRowSelect | gui::kListAlwaysShowSelection);
    app.addColumn(kGadPalList, "Farbe", 60);
    app.addColumn(kGadPalList, "Name", 138);
    // Matches the initial selection, the standard palette. Select_Palette switches the title
    // later.
    app.setText(kGadPalListFrame, "Farben Standartpalette:");
}

void PaletteEditorWindow::route(Router &r) {
    // The handlers refer to the Context itself and not to a local object, so they stay usable
    // after route returns, for as long as that Context lives.
    Context &ctx = ctx_;
    // Into the file of the device the palettes came from, also when another one has been plugged
    // in meanwhile (whose palettes are then loaded).
    r.onCommand(kTbPalSave, [&ctx](const gui::Event &) {
        if (!Take_SwappedPaletteDevice(ctx)) Save_Palettes(ctx);
    });
    r.onCommand(kTbPalTransfer, [&ctx](const gui::Event &) { Transfer_SelectedPalette(ctx); });
    r.onCommands({kTbPaletteHelp, kKeyPaletteHelp}, helpCommand(ctx, "QRM/QRM.htm"));

    r.onGadgets(
        {kGadPalRedSpin, kGadPalGreenSpin, kGadPalBlueSpin, kGadPalRedBar, kGadPalGreenBar, kGadPalBlueBar},
        [&ctx](const gui::Event &e) {
            if (e.type == gui::GadgetEvent::Change) Change_PaletteComponent(ctx, e.id);
        });
    r.onGadget(kGadPalPreview, [&ctx](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::Change) changeName(ctx);
    });
    r.onGadget(kGadPalTest, [&ctx](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::Click) Test_PaletteColour(ctx);
    });
    r.onGadget(kGadPalTransfer, [&ctx](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::Click) Transfer_SelectedPalette(ctx);
    });
    // The state test ignores a click that leaves the option off. Clicking the option already
    // chosen does pass and refills the list.
    r.onGadgets({kGadPalStandard, kGadPalOwn}, [&ctx](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::Click && ctx.app.state(e.id) == 1)
            Select_Palette(ctx, e.id == kGadPalOwn ? 1 : 0);
    });
    // Selection and click both load the row into the controls. The dialog of a double click starts
    // from those controls, so it relies on the row having been loaded.
    r.onGadget(kGadPalList, [&ctx](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::ItemSelected || e.type == gui::GadgetEvent::Click)
            Select_PaletteRow(ctx);
        if (e.type == gui::GadgetEvent::DoubleClick) Choose_PaletteColour(ctx);
    });
    r.onClose(kWinPaletteEditor, [&ctx](const gui::Event &) { Close_PaletteEditor(ctx); });
}

}  // namespace wb
