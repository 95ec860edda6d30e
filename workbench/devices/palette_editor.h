#pragma once
// The palette editor (window 13) of the palette devices QRM-A1 and QRM-B2: the device's palettes
// from its palette file, the standard palette (list position 0, "Standart") and the own palette
// (list position 1, "Eigene") with their 64 colours, editing of the colours the model lets the
// user change (spin fields, track bars and the colour dialog), the colour test on the device, the
// transfer of the selected palette into the device and saving of the palette file. While a
// palette device is the current device this window is the program's main window.
// PaletteEditorWindow is the window's object: the palettes it holds, its state and its table.
#include <cstdint>
#include <string>

#include "core/ids.h"
#include "core/palette_file.h"
#include "core/window.h"
#include "gui/types.h"

namespace wb {

class Context;

// Grey of the rows the model does not let the user edit.
inline constexpr gui::Rgb kPaletteGrey{0xAA, 0xAA, 0xAA};

// The editor's state.
struct PaletteEditorState {
    int selectedPalette = 0;      // list position: 0 standard palette, 1 own palette
    bool paletteChanged = false;  // set when the own palette is chosen; asked about at closing
};

class PaletteEditorWindow final : public Window {
public:
    explicit PaletteEditorWindow(Context &ctx) : ctx_(ctx) {}
    // Toolbar buttons 116 and 117, the help button and key, gadgets 354-361, 363-365 and 367,
    // the close box of window 13.
    void route(Router &router) override;
    // Creates the window (invisible) with its toolbar, edit controls, palette choice and list.
    void create();
    PaletteEditorState &editor() { return editor_; }
    // The palettes of the current palette device, and the serial number whose palette file they
    // came from.
    PaletteModel &palettes() { return palettes_; }
    std::string &palettesSerial() { return palettesSerial_; }

private:
    Context &ctx_;
    PaletteEditorState editor_;
    PaletteModel palettes_;
    std::string palettesSerial_;
};

// ---- The palette file ---------------------------------------------------------------------------
// Load palettes of the current device (serial number + "Config.ini"), offering the download
// from the vendor when the file is missing. 1 = loaded into the editor's palettes (palettesSerial
// names the device); 0 = failed with its
// message (the caller then ends the program).
int Load_Palettes(Context &ctx);
// Save palettes into the palette file of the device they were loaded for (never another one that
// has been plugged in since). 1 = written; 0 = "Fehler" /
// "Einstellungen konnten nicht gespeichert werden!" and nothing written.
int Save_Palettes(Context &ctx);

// ---- The colours as the editor shows them ------------------------------------------------------
// Positions the model lets the user edit: QRM-A1 1 to 8, QRM-B2 13 to 24, none on other models.
bool isEditablePosition(const std::string &model, int position);
// "#" + the position as two digits.
std::string paletteRowPosition(int position);
// "$" + blue, green and red, two upper-case hexadecimal digits each of the 6-bit value.
std::string paletteRowColour(uint8_t red, uint8_t green, uint8_t blue);
// On screen a 6-bit component c is c x 4.
gui::Rgb paletteScreenColour(uint8_t red, uint8_t green, uint8_t blue);
// Text on a colour: black when the average of the three 6-bit components is at least 32.
gui::Rgb paletteTextColour(uint8_t red, uint8_t green, uint8_t blue);

// ---- Operations --------------------------------------------------------------------------------
// At the connection of a palette device: opens the editor, closes the no-device window, sets the
// editor up, loads the palettes and shows the standard palette. When the palettes cannot be
// loaded the program ends (after the messages of the loading): false.
bool Open_PaletteEditorWindow(Context &ctx);
// Checks the connection; when a device other than the one whose palettes the editor holds is
// connected now: tells the user, saves the edits into the palette file of the device they were
// made for, and (for a palette device) loads the palettes of the connected one. True when it was
// another device (the caller then sends nothing).
bool Take_SwappedPaletteDevice(Context &ctx);
// The palette number of the selected list position; 0 when the file has no palette there.
int32_t Selected_PaletteNumber(Context &ctx);
// Clears the list and adds the 64 rows of that palette (palette number 0: the list stays empty).
void Fill_PaletteList(Context &ctx, int32_t paletteNumber);
// Enables or disables the three track bars, the three spin fields, the preview field and
// "Testen" together.
void Enable_PaletteEditing(Context &ctx, bool on);
// Options "Standart" (0) and "Eigene" (1).
void Select_Palette(Context &ctx, int listPosition);
// A row of the list was selected.
void Select_PaletteRow(Context &ctx);
// A component changed in spin field or track bar `gadget`: partner, preview, colour and row.
void Change_PaletteComponent(Context &ctx, int gadget);
// The colour dialog for the selected colour of the own palette (a double click on its row).
void Choose_PaletteColour(Context &ctx);
// "Testen": the colour of the spin fields on the device.
void Test_PaletteColour(Context &ctx);
// "Übertragen" and the toolbar button: the question, then the transfer of the selected palette.
// 1 transferred; 0 not (declined, or failed with the messages of the transfer).
int Transfer_SelectedPalette(Context &ctx);
// Close box: the save question and the end path of the palette editor.
void Close_PaletteEditor(Context &ctx);

}  // namespace wb
