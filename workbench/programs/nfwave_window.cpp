/*
 * Runs the window in which one NF-wave program is edited, stored in files or templates and
 * exchanged with a device, and the list window that downloads programs. The route methods bind
 * commands and gadgets to the handlers. The gadgets hold what the user is editing and
 * NfWaveState::record the program last taken over: Collect_NfProgram copies window to record,
 * Show_NfProgram record to window. The modified flag decides whether NfWave_SaveQuestion asks, so
 * new, open, template choice and reading from the device call it first. Handlers then call
 * Update_NfWaveWindowState to bring the enabled commands in line.
 */
#include "programs/nfwave_window.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <set>

#include "common/cp1252.h"
#include "common/device_models.h"
#include "core/catalogue_update.h"
#include "core/context.h"
#include "core/file_io.h"
#include "core/help.h"
#include "core/ids.h"
#include "core/ksq_format.h"
#include "core/links.h"
#include "core/pictures.h"
#include "core/program.h"
#include "core/router.h"
#include "programs/measurement.h"

namespace wb {

namespace {

constexpr const char *kTitle = "lumivane NF-Wellen:";
constexpr const char *kTransferFailed =
    "Übertragung nicht möglich!\nEs ist eine Anwendung, oder Messung aktiv, oder das Gerät nicht verbunden.";
constexpr size_t kMaxTemplateName = 20;
// Position i stands for wave form i + 1 of the settings record, so the order here must follow the
// numbering in NfwSettings. checkedWaveForm and setWaveOption both rely on it.
constexpr int kWaveOptions[4] = {kGadNfSine, kGadNfTriangle, kGadNfSquare, kGadNfShockWave};

NfWaveState &st(Context &ctx) {
    return ctx.get<NfWaveWindow>().state();
}

std::vector<NfwSettings> &templates(Context &ctx) {
    return ctx.get<NfWaveWindow>().templates();
}

// ---- small helpers ------------------------------------------------------------------------------

// Menu item and toolbar button of a command; a command without a handler in this build never
// becomes enabled.
void enableCommand(Context &ctx, int command, bool on) {
    gui::App &app = ctx.app;
    const bool e = on && ctx.router.hasCommand(command);
    if (app.menuItemExists(kMenuNfWave, command)) app.setMenuItemEnabled(kMenuNfWave, command, e);
    // An id that is not on the toolbar finds no match here, and one that is not in the menu fails
    // the test above. Callers can therefore mix menu and toolbar ids in one list.
    for (int c : app.toolBarCommands(kToolBarNfWave))
        if (c == command) app.setToolBarButtonEnabled(kToolBarNfWave, command, e);
}

int fieldValue(gui::App &app, int gadget) {
    // Limited while still 64 bits wide: a value of 3000000000 becomes 2147483647 instead of
    // turning negative in the cast to int.
    return int(std::clamp<int64_t>(decimalValue(app.text(gadget)), 0, 0x7fffffff));
}

void setField(gui::App &app, int gadget, int value) {
    app.setText(gadget, std::to_string(value));
}

// The four field and track bar pairs.
struct Pair {
    int field, bar;
};
// The therapy time is missing here because it has no track bar, so code that loops over the pairs
// never touches it. barFor returns -1 for it.
constexpr Pair kPairs[4] = {{kGadNfFrequency, kGadNfFrequencyBar},
                            {kGadNfOnTime, kGadNfOnTimeBar},
                            {kGadNfPause, kGadNfPauseBar},
                            {kGadNfPower, kGadNfPowerBar}};

int barFor(int field) {
    for (const Pair &p : kPairs)
        if (p.field == field) return p.bar;
    return -1;
}
int fieldFor(int bar) {
    for (const Pair &p : kPairs)
        if (p.bar == bar) return p.field;
    return -1;
}

int checkedWaveForm(gui::App &app) {
    for (int i = 0; i < 4; ++i)
        if (app.state(kWaveOptions[i]) == 1) return i + 1;
    // 0 means that no option is checked. windowValues then keeps the wave form its caller
    // supplied, and applyWaveForm treats 0 like the interval forms.
    return 0;
}

void setWaveOption(gui::App &app, int waveForm) {
    for (int i = 0; i < 4; ++i) app.setState(kWaveOptions[i], waveForm == i + 1 ? 1 : 0);
}

// A pause below 1 leaves the on-time fixed.
void applyPauseRule(gui::App &app) {
    const bool on = fieldValue(app, kGadNfPause) >= 1;
    app.setEnabled(kGadNfOnTime, on);
    app.setEnabled(kGadNfOnTimeBar, on);
}

void showPauseRow(gui::App &app, bool show) {
    for (int g : {kGadNfPause, kGadNfPauseUnit, kGadNfPauseBar}) app.setVisible(g, show);
}

// Labels and on-time range of a wave form, as choosing its option sets them.
void applyWaveForm(gui::App &app, int waveForm, int shockMinimum) {
    // Wave form 4 has no pause, so its on-time is unlocked whatever the pause field says and the
    // pause row disappears. The minimum comes from the caller: 1 when an option is chosen or a
    // program is shown, 10 when Update_NfWaveWindowState applies it.
    if (waveForm == 4) {
        app.setText(kGadNfIntervalFrame, "Impulsdauer:");
        app.setText(kGadNfOnTimeUnit, "x10µs:");
        app.setAttribute(kGadNfOnTimeBar, gui::Attribute::Minimum, shockMinimum);
        app.setAttribute(kGadNfOnTimeBar, gui::Attribute::Maximum, 50);
        app.setEnabled(kGadNfOnTime, true);
        app.setEnabled(kGadNfOnTimeBar, true);
        showPauseRow(app, false);
        return;
    }
    app.setText(kGadNfIntervalFrame, "Intervall:");
    app.setText(kGadNfOnTimeUnit, "s.Ein:");
    app.setAttribute(kGadNfOnTimeBar, gui::Attribute::Minimum, 1);
    app.setAttribute(kGadNfOnTimeBar, gui::Attribute::Maximum, 99);
    // An on-time of 75 s entered for the sine becomes 60 on switching to triangle or square. Only
    // the field is changed here; the caller has to move the track bar afterwards.
    if ((waveForm == 2 || waveForm == 3) && fieldValue(app, kGadNfOnTime) > 60)
        setField(app, kGadNfOnTime, 60);
    applyPauseRule(app);
    // While the note is shown it covers the settings, so the pause row must stay hidden even for
    // an interval wave form. noteButton brings it back when the note is closed.
    showPauseRow(app, !app.state(kGadNfNoteButton));
}

// A field's value into its track bar's range.
void clampField(gui::App &app, int field) {
    // Works only for the four fields in kPairs. The limits are read from the track bar, so they
    // follow the wave form applied last; applying a wave form has to come before clamping.
    const int bar = barFor(field);
    const int lo = app.attribute(bar, gui::Attribute::Minimum),
              hi = app.attribute(bar, gui::Attribute::Maximum);
    const int v = fieldValue(app, field);
    if (v > hi) setField(app, field, hi);
    if (v < lo) setField(app, field, lo);
}

// What the user left in a field is taken into its range once the field has lost the focus.
void clampFieldsWithoutFocus(gui::App &app) {
    // A field that is being typed in is left alone, since a half-typed number may lie outside the
    // range. The bar is moved only if the clamp changed the number, so a bar that already agrees
    // is not set again.
    for (const Pair &p : kPairs)
        if (!app.hasFocus(p.field)) {
            const int v = fieldValue(app, p.field);
            clampField(app, p.field);
            if (v != fieldValue(app, p.field)) app.setState(p.bar, fieldValue(app, p.field));
        }
}

void barsFromFields(gui::App &app) {
    for (const Pair &p : kPairs) app.setState(p.bar, fieldValue(app, p.field));
}

// The range a field's value must lie in for a wave form: the track bars' ranges (the impulse
// duration the narrower 10-50 of its two), the therapy time the byte it is stored in.
struct Range {
    int lo, hi;
};
// The limits repeat those given to the track bars in createGadgets and applyWaveForm, and the two
// have to be changed together. The 60 s limit of wave forms 2 and 3 stands only here and in
// applyWaveForm, as their bar runs to 99.
Range fieldRange(int field, int waveForm) {
    switch (field) {
        case kGadNfFrequency:
            return {10, 99};
        case kGadNfOnTime:
            if (waveForm == 4) return {10, 50};
            if (waveForm == 2 || waveForm == 3) return {1, 60};
            return {1, 99};
        case kGadNfPause:
            return {0, 9};
        case kGadNfPower:
            return {0, 99};
        default:
            return {1, 255};
    }
}

// Every field into its range, whichever has the keyboard focus (a menu or toolbar click takes
// none away): the fields then show exactly what goes to the device or into a file.
void clampAllFields(gui::App &app, int waveForm) {
    for (int f : {kGadNfFrequency, kGadNfOnTime, kGadNfPause, kGadNfPower, kGadNfTherapyTime}) {
        const Range r = fieldRange(f, waveForm);
        const int v = std::clamp(fieldValue(app, f), r.lo, r.hi);
        // Comparing the text rather than the number also rewrites a spelling such as "050" as
        // "50", while a field that already reads correctly is not set again.
        if (app.text(f) != std::to_string(v)) setField(app, f, v);
    }
    barsFromFields(app);
    // Skipped for wave form 4, where a pause of 0 in the hidden field would otherwise lock the
    // impulse duration.
    if (waveForm != 4) applyPauseRule(app);
}

// Field of the record that a gadget shows.
int recordValue(const NfwSettings &r, int gadget) {
    switch (gadget) {
        case kGadNfFrequency:
            return r.frequency;
        case kGadNfOnTime:
            return r.onTime;
        case kGadNfPause:
            return r.pause;
        case kGadNfPower:
            return r.power;
        case kGadNfTherapyTime:
            return r.therapyTime;
        default:
            return 0;
    }
}

// The values of the window's editor as one record (the name from the template box).
NfwSettings windowValues(Context &ctx, uint8_t waveFormWhenNone) {
    gui::App &app = ctx.app;
    NfwSettings p;
    p.waveForm = waveFormWhenNone;
    if (int w = checkedWaveForm(app)) p.waveForm = uint8_t(w);
    // Must run before the values are read. The upper limits are 99, 9 and 255, so the casts to
    // uint8_t below cut nothing off. It needs the wave form first, because the on-time range
    // depends on it.
    clampAllFields(app, p.waveForm);
    p.frequency = uint8_t(fieldValue(app, kGadNfFrequency));
    p.onTime = fieldValue(app, kGadNfOnTime);
    p.pause = uint8_t(fieldValue(app, kGadNfPause));
    p.power = uint8_t(fieldValue(app, kGadNfPower));
    p.therapyTime = uint8_t(fieldValue(app, kGadNfTherapyTime));
    p.note = app.richText(kGadNfNote);
    return p;
}

std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    // The slash stays on the result: "NFW/a.kwp" gives "NFW/". A bare file name gives an empty
    // folder.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string lowerAscii(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Windows-1252 text in lower case (letters A-Z and À-Þ), for comparisons that ignore case.
std::string foldCase(const std::string &utf8) {
    std::string s = common::utf8ToCp1252(utf8);
    for (char &ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        // "Ä" is 0xC4 and becomes 0xE4, "ä". 0xD7 is the multiplication sign; adding 0x20 would
        // turn it into the division sign, so it is left out.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) ch = char(c + 0x20);
    }
    return s;
}

bool endsWithKwp(const std::string &path) {
    return path.size() >= 4 && lowerAscii(path.substr(path.size() - 4)) == ".kwp";
}

// The path without its last four characters + ".kwb".
std::string measurementPathOf(const std::string &path) {
    // The ending is replaced without being looked at: "NFW/a.kwp" gives "NFW/a.kwb". The path is
    // expected to end in a dot and three characters.
    return path.size() >= 4 ? path.substr(0, path.size() - 4) + ".kwb" : path + ".kwb";
}

void errorBox(Context &ctx, const std::string &text) {
    ctx.dialogs().message("Fehler!", text, gui::MsgIcon::Error);
}

// The current folder as the file dialogs start in it.
std::string dialogFolder(Context &ctx) {
    NfWaveState &s = st(ctx);
    s.currentFolder = s.currentPath.empty() ? ctx.path("NFW/") : folderOf(s.currentPath);
    return s.currentFolder;
}

// The save dialog of a program: the chosen path with ".kwp", or "" when cancelled or the user
// does not want an existing file replaced.
std::string askProgramPath(Context &ctx) {
    NfWaveState &s = st(ctx);
    std::string path = ctx.dialogs().saveFile("NF-Programm Speichern:", dialogFolder(ctx), kNfProgramPattern);
    if (path.empty()) return {};
    // The ending is added, not exchanged: "test.txt" becomes "test.txt.kwp", while "TEST.KWP"
    // stays as it is because the comparison ignores case.
    if (!endsWithKwp(path)) path += ".kwp";
    s.currentPath = path;
    // Saving again into the file the window already shows asks nothing. The question comes only
    // for some other file that exists.
    if (fileExists(path) && path != s.currentFile) {
        const gui::MsgResult r =
            ctx.dialogs().message("Frage",
                                  "Die Datei {" + fileNamePart(path) +
                                      "} existiert bereits!\nMöchten Sie diese durch die Neue ersetzen?",
                                  gui::MsgIcon::Question, gui::MsgButtons::YesNo);
        if (r != gui::MsgResult::Yes) return {};
    }
    return path;
}

std::string idLine(Context &ctx) {
    return ctx.device.serial + fileTimeStamp(ctx.now());
}

bool writeMeasurementFile(Context &ctx, const std::string &path) {
    const std::string bytes = serializeMeasurementFile(st(ctx).measurement, kProgramVersion, idLine(ctx));
    if (!writeFileReplacing(path, bytes)) {
        errorBox(ctx, "Speichern von {" + fileNamePart(path) + "} nicht möglich!");
        return false;
    }
    return true;
}

// The measurement branch of the save question: a new recording goes into a ".kms" file.
bool saveNewMeasurement(Context &ctx) {
    NfWaveState &s = st(ctx);
    if (s.currentFile.empty()) s.currentFile = ctx.path("NFW/");
    std::string path =
        ctx.dialogs().saveFile("Messung Speichern:", s.currentFile, "Lumivane-BioMessung (*.KMS)|*.KMS");
    if (path.empty()) return false;
    if (path.size() < 4 || lowerAscii(path.substr(path.size() - 4)) != ".kms") path += ".kms";
    if (fileExists(path)) {
        const gui::MsgResult r =
            ctx.dialogs().message("Frage",
                                  "Die Datei {" + fileNamePart(path) +
                                      "} existiert bereits!\nMöchten Sie diese durch die Neue ersetzen?",
                                  gui::MsgIcon::Exclamation, gui::MsgButtons::YesNo);
        if (r != gui::MsgResult::Yes) return false;
    }
    // The flags below change only once the file is written. After a failure the points still count
    // as unsaved, and the false result stops the action that asked the save question.
    if (!writeMeasurementFile(ctx, path)) return false;
    s.measurementUnsaved = false;
    s.currentFile = path;
    // The current file is now a measurement, not a program. With a device connected, mode 4
    // therefore does not switch on saving the measurement with the program.
    s.programFile = false;
    // Has to be set before the update below: mode 4 allows deleting the measurement only while
    // this value is 3.
    s.modified = 3;
    Update_NfWaveWindowState(ctx, 4);
    return true;
}

void clearMeasurement(Context &ctx) {
    // The points go without a question, so the handlers here run NfWave_SaveQuestion before they
    // get to this. The modified flag is not touched; a caller that needs another value sets it
    // itself.
    st(ctx).measurement.clear();
    st(ctx).measurementUnsaved = false;
    ctx.app.setVisible(kGadNfChartScroll, false);
    Clear_MeasurementChart(ctx);
}

// The box without selection and no current template.
void noTemplate(Context &ctx) {
    ctx.app.setState(kGadNfTemplateBox, -1);
    st(ctx).currentTemplate = -1;
}

void fillTemplateBox(Context &ctx) {
    if (templates(ctx).empty()) return;
    gui::App &app = ctx.app;
    app.clearItems(kGadNfTemplateBox);
    // Row n of the box must be entry n of the list, since templateChosen uses the row as the
    // index. After the list has been sorted or reloaded, the box has to be filled again.
    for (const NfwSettings &t : templates(ctx)) app.addItem(kGadNfTemplateBox, t.name);
}

// After the list was saved: load it again and refill the box, keeping the current template (by
// its name, since the list is sorted) in the box.
void reloadKeepingTemplate(Context &ctx) {
    NfWaveState &s = st(ctx);
    std::string name;
    if (s.currentTemplate >= 0 && size_t(s.currentTemplate) < templates(ctx).size())
        name = templates(ctx)[size_t(s.currentTemplate)].name;
    Reload_NfTemplates(ctx);
    s.currentTemplate = -1;
    for (size_t i = 0; i < templates(ctx).size() && !name.empty(); ++i)
        if (templates(ctx)[i].name == name) s.currentTemplate = int(i);
    ctx.app.setState(kGadNfTemplateBox, s.currentTemplate);
}

// The template dialogue; true when the list was changed.
bool templateDialogue(Context &ctx, bool changeMode) {
    NfWaveState &s = st(ctx);
    const int remembered = s.currentTemplate;
    if (changeMode && (remembered < 0 || size_t(remembered) >= templates(ctx).size())) return false;
    const std::string name =
        ctx.dialogs().input("Programm als Vprlage speichern:", "Vorlage Programmname (max. 20 Zeichen)?",
                            changeMode ? templates(ctx)[size_t(remembered)].name : std::string());
    if (name.empty()) return false;
    // The length is checked on the Windows-1252 text, where "ß" or "ü" is one byte instead of the
    // two it takes in UTF-8. The limit of 20 therefore counts characters.
    const std::string onDisk = common::utf8ToCp1252(name);
    if (onDisk.size() > kMaxTemplateName) {
        errorBox(ctx, "Der Text ist zu lang (max. 20 Zeichen)!");
        return false;
    }
    if (!changeMode)
        for (const NfwSettings &t : templates(ctx))
            if (foldCase(t.name) == foldCase(name)) {
                errorBox(ctx, "Es existiert bereits eine Vorlage mit der Bezeichnung ''" + name + "''!");
                return false;
            }
    // Code 42 is the asterisk that starts the names of the four first-installation templates. With
    // every other name starting above it, sorting keeps those four in rows 0 to 3, which is what
    // Update_NfWaveWindowState relies on when it treats rows from 4 on as changeable.
    if (static_cast<unsigned char>(onDisk[0]) <= 42) {
        errorBox(ctx, "Das erste Zeichen muss eine Zahl oder ein Buchstabe sein!");
        return false;
    }
    // The template takes the values on the screen, not those of the record, so edits that were
    // never collected are included.
    NfwSettings t = windowValues(ctx, 1);
    t.name = name;
    if (changeMode)
        templates(ctx)[size_t(remembered)] = t;
    else
        templates(ctx).push_back(t);
    // Sorting moves entries, so an index taken before this point may afterwards name a different
    // template.
    if (templates(ctx).size() > 1)
        std::stable_sort(
            templates(ctx).begin(), templates(ctx).end(),
            [](const NfwSettings &a, const NfwSettings &b) { return foldCase(a.name) < foldCase(b.name); });
    return true;
}

// The settings record as the device holds it.
da::NfDeviceSettings toDevice(const NfwSettings &r) {
    da::NfDeviceSettings d;
    d.waveForm = r.waveForm;
    d.frequency = r.frequency;
    // The on-time has 32 bits in the record but one byte here: 300 is sent as 255, where a plain
    // cast would give 44. Name, note and ID text are not sent at all.
    d.onTime = uint8_t(std::clamp<int32_t>(r.onTime, 0, 255));
    d.pause = r.pause;
    d.power = r.power;
    d.therapyTime = r.therapyTime;
    return d;
}

// ---- creating the window ----------------------------------------------------------------------

void createMenu(gui::App &app) {
    // The structure comes from the order of the calls: an item lands under the title or sub menu
    // opened last, so each openSubMenu needs its closeSubMenu before items of the outer menu
    // follow.
    const int m = kMenuNfWave;
    app.createMenu(m, kWinNfWave);
    app.addMenuTitle(m, "Datei");
    app.addMenuItem(m, kCmdNfNew, "Neu");
    app.addMenuItem(m, kCmdNfOpen, "Öffnen");
    app.addMenuItem(m, kCmdNfSave, "Speichern");
    app.addMenuItem(m, kCmdNfSaveTemplate, "Als neue Vorlage speichern");
    app.addMenuSeparator(m);
    app.addMenuItem(m, kCmdNfDelete, "Löschen");
    app.addMenuSeparator(m);
    app.openSubMenu(m, "Daten übertragen");
    app.addMenuItem(m, kCmdNfToDevice, "zum Gerät");
    app.addMenuItem(m, kCmdNfToOnline, "zur Onlinedatenbank");
    app.closeSubMenu(m);
    app.openSubMenu(m, "Daten laden");
    app.addMenuItem(m, kCmdNfFromDevice, "vom Gerät");
    app.addMenuItem(m, kCmdNfFromOnline, "aus Onlinedatenbank");
    app.addMenuItem(m, kCmdNfRestoreBackup, "Sicherung wiederherstellen…");
    app.closeSubMenu(m);
    app.addMenuSeparator(m);
    app.addMenuItem(m, kCmdNfSequenceView, "Lumivane Sequenz");
    app.addMenuItem(m, kCmdNfClose, "Schließen");
    app.addMenuTitle(m, "Bearbeiten");
    app.addMenuItem(m, kCmdNfChangeTemplate, "Änderungen der Vorlage speichern");
    app.addMenuItem(m, kCmdNfDeleteTemplate, "Vorlage löschen");
    app.addMenuTitle(m, "Messung");
    app.addMenuItem(m, kCmdNfMeasureOpen, "Öffnen");
    app.addMenuSeparator(m);
    app.addMenuItem(m, kCmdNfMeasureRecord, "Aufzeichnen");
    app.addMenuItem(m, kCmdNfMeasureStop, "Stop");
    app.addMenuItem(m, kCmdNfMeasureCalibrate, "Kalibrieren");
    app.addMenuItem(m, kCmdNfMeasureSaveWithProgram, "Speichern mit dem Programm");
    app.addMenuItem(m, kCmdNfMeasureSaveAs, "Speichern unter");
    app.addMenuSeparator(m);
    app.addMenuItem(m, kCmdNfMeasureDelete, "Löschen");
    app.addMenuTitle(m, "Einstellungen");
    app.openSubMenu(m, "Software-update");
    app.addMenuItem(m, kCmdNfSoftwareCheck, "Auf verfügbare Updates prüfen");
    app.addMenuItem(m, kCmdNfAutoSoftware, "Automatisch auf verfügbare Updates prüfen");
    app.closeSubMenu(m);
    app.openSubMenu(m, "Geräte-update (Firmware)");
    app.addMenuItem(m, kCmdNfFirmwareCheck, "Auf verfügbare Updates prüfen");
    app.addMenuItem(m, kCmdNfAutoFirmware, "Automatisch auf verfügbare Updates prüfen");
    app.closeSubMenu(m);
    app.addMenuItem(m, kCmdNfAlwaysSave, "Messungen immer mit dem Programm speichern");
    app.addMenuTitle(m, "?");
    app.addMenuItem(m, kCmdNfHelp, "Hilfe\tF1");
    app.addMenuItem(m, kCmdNfAbout, "Softwareinfo");
    app.addMenuItem(m, kCmdNfDeviceInfo, "Geräteinfo");
    app.addMenuItem(m, kCmdNfSupportBundle, "Supportpaket erstellen…");

    // The buttons have ids of their own. The route method binds a button such as kTbNfNew together
    // with its menu command, so both run the same handler.
    const int t = kToolBarNfWave;
    app.createToolBar(t, kWinNfWave);
    app.addToolBarButton(t, kTbNfNew, gui::kImageNew, "Neues NF-Programm");
    app.addToolBarButton(t, kTbNfOpen, gui::kImageOpen, "NF-Programm öffnen");
    app.addToolBarButton(t, kTbNfPrint, gui::kImagePrint, "Drucken");
    app.addToolBarButton(t, kTbNfSave, gui::kImageSave, "NF-Programm speichern");
    app.addToolBarButton(t, kTbNfSearch, gui::kImageFind, "suchen");
    app.addToolBarSeparator(t);
    app.addToolBarButton(t, kTbNfDelete, gui::kImageDelete, "NF-Programm löschen");
    app.addToolBarSeparator(t);
    app.addToolBarButton(t, kTbNfSettings, gui::kImageInfo, "Einstellungen");
    app.addToolBarButton(t, kTbNfHelp, gui::kImageHelp, "Hilfe");
    app.addToolBarSeparator(t);
    app.addToolBarSeparator(t);
    app.addToolBarButton(t, kTbNfDeviceInfo, kPicTbConnect, "Geräteinfo");
    // The text after the tab in the menu item only displays the key. The key press itself arrives
    // as kKeyNfHelp, which is bound to the same help handler as the menu item.
    app.addShortcut(kWinNfWave, "F1", kKeyNfHelp);
}

void createGadgets(gui::App &app) {
    const int w = kWinNfWave;
    app.addFrame(w, kGadNfProgramFrame, {5, 35, 320, 50}, "Programm (Vorlagen):");
    app.addComboBox(w, kGadNfTemplateBox, {10, 55, 310, 21});
    app.addFrame(w, kGadNfSettingsFrame, {5, 105, 320, 285}, "Einstellungen:");
    app.addFrame(w, kGadNfWaveFrame, {10, 125, 310, 45}, "Wellenform:");
    const char *waves[4] = {"Sinus", "Dreieck", "Rechteck", "Microstosswellen"};
    const int wx[4] = {15, 80, 150, 225};
    const int ww[4] = {60, 65, 70, 90};
    for (int i = 0; i < 4; ++i) app.addOption(w, kWaveOptions[i], {wx[i], 145, ww[i], 20}, waves[i], 1);
    app.addFrame(w, kGadNfFrequencyFrame, {10, 175, 310, 50}, "Frequenz:");
    app.addStringField(w, kGadNfFrequency, {15, 195, 35, 20}, "", gui::kFieldNumeric);
    app.addText(w, kGadNfFrequencyUnit, {55, 200, 45, 15}, "Hz");
    // The last two numbers are the range of the bar. clampField reads them back as the limits of
    // the field beside it, so changing them here also changes what can be typed.
    app.addTrackBar(w, kGadNfFrequencyBar, {105, 195, 210, 25}, 10, 99);
    app.addFrame(w, kGadNfIntervalFrame, {10, 235, 310, 80}, "Intervall:");
    app.addStringField(w, kGadNfOnTime, {15, 255, 35, 20}, "", gui::kFieldNumeric);
    app.addText(w, kGadNfOnTimeUnit, {55, 255, 45, 15}, "s Ein");
    app.addTrackBar(w, kGadNfOnTimeBar, {105, 255, 210, 25}, 1, 99);
    app.addStringField(w, kGadNfPause, {15, 285, 35, 20}, "", gui::kFieldNumeric);
    app.addText(w, kGadNfPauseUnit, {55, 290, 45, 15}, "s Pause");
    app.addTrackBar(w, kGadNfPauseBar, {105, 285, 210, 25}, 0, 9);
    app.addFrame(w, kGadNfPowerFrame, {10, 320, 310, 50}, "Leistung:");
    app.addStringField(w, kGadNfPower, {15, 340, 35, 20}, "", gui::kFieldNumeric);
    app.addText(w, kGadNfPowerUnit, {55, 345, 45, 15}, "%");
    app.addTrackBar(w, kGadNfPowerBar, {105, 340, 210, 25}, 0, 99);
    // Lies over the same area as the wave form, frequency, interval and power groups. It starts
    // hidden, and noteButton shows either the editor or those groups.
    app.addEditor(w, kGadNfNote, {10, 125, 310, 260});
    app.setVisible(kGadNfNote, false);
    app.addFrame(w, kGadNfTherapyFrame, {340, 35, 95, 50}, "Therapiezeit:");
    app.addStringField(w, kGadNfTherapyTime, {345, 55, 35, 20}, "", gui::kFieldNumeric);
    app.addText(w, kGadNfTherapyUnit, {385, 60, 40, 15}, "Min.");
    app.addFrame(w, kGadNfTherapyButtons, {340, 105, 95, 125}, "Therapie:");
    app.addButton(w, kGadNfStart, {350, 125, 75, 25}, "Start");
    app.addButton(w, kGadNfStop, {350, 160, 75, 25}, "Stop");
    app.addButton(w, kGadNfNoteButton, {350, 195, 75, 25}, "Notiz", gui::kButtonToggle);
    app.addFrame(w, kGadNfMeasureFrame, {340, 265, 95, 125}, "Messung:");
    app.addButton(w, kGadNfRecord, {350, 285, 75, 25}, "Aufzeichnen");
    app.addButton(w, kGadNfRecordStop, {350, 320, 75, 25}, "Stop");
    app.addButton(w, kGadNfRecordDelete, {350, 355, 75, 25}, "Löschen");
    app.addFrame(w, kGadNfChartFrame, {5, 410, 430, 125}, "Biophysikalische Resonanzmessung:");
    app.addText(w, kGadNfLegendBio, {40, 520, 25, 15}, "Bio");
    app.addText(w, kGadNfLegendFreq, {110, 520, 25, 15}, "Freq.");
    app.addScrollBar(w, kGadNfChartScroll, {10, 515, 420, 15}, 0, 10, 84);
    app.setVisible(kGadNfChartScroll, false);
}

// The switch to the sequence view (command 37).
void switchToSequenceView(Context &ctx) {
    // A cancelled save question ends the switch before anything has been opened or closed.
    if (!NfWave_SaveQuestion(ctx)) return;
    ctx.links.frame->openMainWindow();
    ctx.links.frame->updateMainWindowState(0);
    ctx.links.sequences->drawLegend();
    ctx.downloader.setTitle("Lade Photonendatenbank...");
    if (ctx.links.devices->catalogueUpdateCheck() == 1) Update_Catalogue(ctx.services, ctx.downloader);
    // The downloader object is also used elsewhere, so the title is put back once the catalogue
    // step is done. Download_NfPrograms does the same after each file.
    ctx.downloader.setTitle("Download:");
    // Neither failed read stops the switch: the first is only logged, the second is also shown to
    // the user, and the main window still takes over at the end.
    if (!ctx.catalogue.Read_KSQindex()) ctx.WriteSysLog("# Fehler Read_KSQindex()");
    if (ctx.catalogue.Read_LocalIndexKSQ() != 1) {
        ctx.WriteSysLog("# Fehler Read_LocalIndexKSQ()");
        errorBox(ctx, "Fehler beim öffnen von LocalIndexKSQ.dat !");
    }
    ctx.app.closeWindow(kWinNfWave);
    ctx.app.showWindow(kWinMain);
}

// ---- menu actions ------------------------------------------------------------------------------

void newProgram(Context &ctx) {
    if (!NfWave_SaveQuestion(ctx)) return;
    NfWaveState &s = st(ctx);
    Reset_NfEditor(ctx);
    clearMeasurement(ctx);
    ctx.app.setWindowTitle(kWinNfWave, std::string(kTitle) + " Neues Programm");
    noTemplate(ctx);
    s.source = 1;
    // Mode 2 is mode 1 without the delete commands, because a new program has no file that could
    // be deleted.
    Update_NfWaveWindowState(ctx, 2);
    Update_NfWaveWindowState(ctx, 4);
    // A new program counts as changed from the start, so leaving it asks for saving even if no
    // field was touched.
    s.modified = 1;
}

void openProgram(Context &ctx) {
    if (!NfWave_SaveQuestion(ctx)) return;
    NfWaveState &s = st(ctx);
    const std::string path = ctx.dialogs().openFile("Datei Öffnen:", dialogFolder(ctx), kNfProgramPattern);
    if (path.empty()) return;
    // A file that is refused leaves the window as it was, the path "Löschen" would delete included.
    if (!Open_NfProgramFile(ctx, path)) return;
    // Set before Show_NfProgram, which takes the window title from this path.
    s.currentPath = path;
    s.source = 1;
    s.programFile = true;
    Show_NfProgram(ctx);
    // Comes after the program is shown: mode 1 reads the checked wave form, the fields and the
    // template box, and would otherwise judge the previous program.
    Update_NfWaveWindowState(ctx, 1);
    Update_NfWaveWindowState(ctx, 4);
    s.currentFile = path;
}

void saveProgram(Context &ctx, bool withMeasurement) {
    NfWaveState &s = st(ctx);
    const std::string path = askProgramPath(ctx);
    if (path.empty()) return;
    // The values are taken over only when the path is settled, so a cancelled dialog leaves the
    // record alone. It must come before the write, which stores the record and not the fields.
    Collect_NfProgram(ctx);
    if (!Write_NfProgramFile(ctx, path, withMeasurement)) return;
    s.programFile = true;
    Update_NfWaveWindowState(ctx, 1);
    // Saved, nothing is left to save: the measurement controls follow.
    Update_NfWaveWindowState(ctx, 4);
    // From now on saving to this path again needs no replace question, because askProgramPath
    // compares with it.
    s.currentFile = path;
    ctx.app.setWindowTitle(kWinNfWave, std::string(kTitle) + " " + fileNamePart(path));
}

void deleteProgram(Context &ctx) {
    NfWaveState &s = st(ctx);
    // Blocked for 2 and 3, that is while a recording is still to be saved or has just been saved
    // to its own file.
    if (s.modified != 0 && s.modified != 1) return;
    const std::string part = fileNamePart(s.currentPath);
    if (ctx.dialogs().message("Achtung:", "Möchten Sie das NF-Programm " + part + " wirklich löschen?",
                              gui::MsgIcon::Exclamation, gui::MsgButtons::YesNo) != gui::MsgResult::Yes)
        return;
    // An empty path never reaches removeFile; it ends in the same message as a file that could not
    // be removed.
    if (s.currentPath.empty() || !removeFile(s.currentPath)) {
        errorBox(ctx,
                 part +
                     " kann nicht gelöscht werden!\nDie Datei ist möglicherweise schreibgeschützt, oder wird "
                     "momentan von einem anderen Programm verwendet.");
        return;
    }
    if (s.currentFile == s.currentPath) s.currentFile.clear();
    Reset_NfEditor(ctx);
    // Mode 0 locks the editor and the save commands until a program is created, opened, read or
    // chosen again.
    Update_NfWaveWindowState(ctx, 0);
}

void saveAsTemplate(Context &ctx) {
    if (!templateDialogue(ctx, false)) return;
    // Loaded again even when saving failed: the list then drops what the file does not hold,
    // and stays in step with the box.
    saveTemplates(ctx.services, templates(ctx));
    reloadKeepingTemplate(ctx);
}

const std::string *currentTemplateName(Context &ctx) {
    const int i = st(ctx).currentTemplate;
    if (i < 0 || size_t(i) >= templates(ctx).size()) return nullptr;
    // Points into the list itself and is valid only until the list is sorted, erased from or
    // reloaded. The callers use it just for the text of their question.
    return &templates(ctx)[size_t(i)].name;
}

void changeTemplate(Context &ctx) {
    const std::string *name = currentTemplateName(ctx);
    if (!name) return;
    if (ctx.dialogs().message("Frage:", "Soll die Vorlage " + *name + " mit den neuen Daten geändert werden?",
                              gui::MsgIcon::Question, gui::MsgButtons::YesNo) != gui::MsgResult::Yes)
        return;
    if (!templateDialogue(ctx, true)) return;
    saveTemplates(ctx.services, templates(ctx));
    Reload_NfTemplates(ctx);
    // Also drops the current template. A changed name may have moved the entry to another row, so
    // the old index can no longer be used.
    Reset_NfEditor(ctx);
    Update_NfWaveWindowState(ctx, 0);
}

void deleteTemplate(Context &ctx) {
    const std::string *name = currentTemplateName(ctx);
    if (!name) return;
    if (ctx.dialogs().message("Achtung:", "Soll die Vorlage " + *name + " wirklich gelöscht werden?",
                              gui::MsgIcon::Exclamation, gui::MsgButtons::YesNo) != gui::MsgResult::Yes)
        return;
    // The index is in range here, as currentTemplateName returned nullptr for -1 and for values
    // past the end.
    templates(ctx).erase(templates(ctx).begin() + st(ctx).currentTemplate);
    saveTemplates(ctx.services, templates(ctx));
    // If saving failed, the old file is still in place and the reload brings the deleted template
    // back. List, box and file agree either way.
    Reload_NfTemplates(ctx);
    Reset_NfEditor(ctx);
    Update_NfWaveWindowState(ctx, 0);
}

void toDevice(Context &ctx) {
    // Sends what the window shows, with every field forced into its range first, even one that
    // still has the focus.
    Collect_NfProgram(ctx);
    ctx.links.devices->checkConnection();
    Update_NfWaveWindowState(ctx, 10);
    // NF-wave settings go to an NF-wave device only, never to another model plugged in instead.
    if (ctx.device.kind().has(common::kCapNfSettings) &&
        !ctx.links.devices->backupBeforeWrite(bk::Store::NfSettings))
        return;
    // For a model without NF-wave settings the result stays 0, so a wrong device and a failed
    // write end in the same message. A refused backup has already returned above without one.
    const int r = ctx.device.kind().has(common::kCapNfSettings)
                      ? ctx.links.devices->directAccess().writeNfSettings(::wb::toDevice(st(ctx).record))
                      : 0;
    if (r == 1)
        ctx.dialogs().message("Info:", "Datenübertragung komplett", gui::MsgIcon::Information);
    else
        errorBox(ctx, kTransferFailed);
}

void fromDevice(Context &ctx) {
    if (!NfWave_SaveQuestion(ctx)) return;
    NfWaveState &s = st(ctx);
    ctx.links.devices->checkConnection();
    Update_NfWaveWindowState(ctx, 10);
    da::NfDeviceSettings d;
    // The values go into a local record first. When the device is missing, of another kind or does
    // not answer, the window, its program and its measurement stay as they were.
    if (!ctx.device.kind().has(common::kCapNfSettings) ||
        ctx.links.devices->directAccess().readNfSettings(d) != 1) {
        errorBox(ctx, kTransferFailed);
        return;
    }
    Reset_NfEditor(ctx);
    clearMeasurement(ctx);
    noTemplate(ctx);
    s.source = 1;
    s.programFile = false;
    Update_NfWaveWindowState(ctx, 2);
    Update_NfWaveWindowState(ctx, 4);
    // The settings from the device are in no file yet, so leaving them has to bring up the save
    // question.
    s.modified = 1;
    NfwSettings &r = s.record;
    r.waveForm = d.waveForm;
    r.frequency = d.frequency;
    r.onTime = d.onTime;
    r.pause = d.pause;
    r.power = d.power;
    r.therapyTime = d.therapyTime;
    Show_NfProgram(ctx);
    // Show_NfProgram has just put the name of the last used file in the title, so this line has to
    // follow it.
    ctx.app.setWindowTitle(kWinNfWave, std::string(kTitle) + " Programm vom Gerät");
    ctx.dialogs().message("Info:", "Datenübertragung komplett", gui::MsgIcon::Information);
}

void toOnlineDatabase(Context &ctx) {
    const std::string &mail = ctx.vendor.contactMail;
    const std::string text = "Keine zugriffsberechtigung auf den Server!\nMöchte Sie die Datei {" +
                             fileNamePart(st(ctx).currentPath) + "} als eMail-Anhang an ''" + mail +
                             "'' senden?";
    if (ctx.dialogs().message("Hinweis:", text, gui::MsgIcon::Question, gui::MsgButtons::YesNo) ==
        gui::MsgResult::Yes)
        ctx.dialogs().openExternal("mailto:" + mail);
}

void closeWindow(Context &ctx) {
    if (!NfWave_SaveQuestion(ctx)) return;
    ctx.links.frame->closeNfWaveWindow();
}

// ---- gadget actions -----------------------------------------------------------------------------

void markModifiedIfFieldDiffers(Context &ctx, int field) {
    NfWaveState &s = st(ctx);
    // Compares with the record rather than noting every event, so setting a field to the value it
    // already stands for does not count as a change. The flag is only raised here: typing the old
    // value back does not lower it.
    if (fieldValue(ctx.app, field) != recordValue(s.record, field)) s.modified = 1;
}

void templateChosen(Context &ctx, int i) {
    NfWaveState &s = st(ctx);
    gui::App &app = ctx.app;
    if (i < 0 || size_t(i) >= templates(ctx).size()) return;
    // Picking the current template again would throw away edits, and a cancelled question must
    // change nothing. In both cases the box, which already shows the new row, is set back to the
    // remembered one.
    if (i == s.currentTemplate || !NfWave_SaveQuestion(ctx)) {
        app.setState(kGadNfTemplateBox, s.currentTemplate);
        return;
    }
    s.currentTemplate = i;
    const NfwSettings t = templates(ctx)[size_t(i)];
    app.setState(kGadNfTemplateBox, i);
    setWaveOption(app, t.waveForm);
    app.setWindowTitle(kWinNfWave, std::string(kTitle) + " " + t.name);
    setField(app, kGadNfFrequency, t.frequency);
    setField(app, kGadNfOnTime, t.onTime);
    setField(app, kGadNfPause, t.pause);
    setField(app, kGadNfPower, t.power);
    setField(app, kGadNfTherapyTime, t.therapyTime);
    app.setRichText(kGadNfNote, "");
    app.setRichText(kGadNfNote, t.note);
    clearMeasurement(ctx);
    s.source = 2;
    s.programFile = false;
    // Needs the box and the wave form option to be set already: mode 1 uses the row to decide
    // whether the template may be changed or deleted, and the option for the on-time range.
    Update_NfWaveWindowState(ctx, 1);
    Update_NfWaveWindowState(ctx, 4);
    // Taken over last, from the finished window. Later change events are compared with this
    // record, so a freshly chosen template does not count as changed.
    Collect_NfProgram(ctx);
}

void waveFormChosen(Context &ctx, int option) {
    gui::App &app = ctx.app;
    if (app.state(option) != 1) return;
    // Depends on the four option ids being consecutive in the order of the wave forms: kGadNfSine
    // gives 1 and kGadNfShockWave 4.
    const int w = option - kGadNfSine + 1;
    applyWaveForm(app, w, 1);
    // applyWaveForm may have cut the on-time to 60 in the field only; the bar follows here.
    if (w != 4) app.setState(kGadNfOnTimeBar, fieldValue(app, kGadNfOnTime));
    if (w != st(ctx).record.waveForm) st(ctx).modified = 1;
}

void fieldChanged(Context &ctx, int field) {
    gui::App &app = ctx.app;
    // While the user types, the number is not corrected: the "4" on the way to "45" Hz would
    // otherwise jump to the minimum of 10 at once.
    if (!app.hasFocus(field)) clampField(app, field);
    app.setState(barFor(field), fieldValue(app, field));
    if (field == kGadNfPause) applyPauseRule(app);
    markModifiedIfFieldDiffers(ctx, field);
}

void barChanged(Context &ctx, int bar) {
    gui::App &app = ctx.app;
    const int field = fieldFor(bar);
    setField(app, field, app.state(bar));
    // Moving the pause bar from 0 to 1 unlocks the on-time, and moving it back to 0 locks it. The
    // rule reads the field, so the field has to be set first.
    if (field == kGadNfPause) applyPauseRule(app);
    markModifiedIfFieldDiffers(ctx, field);
}

void noteButton(Context &ctx) {
    gui::App &app = ctx.app;
    const bool pressed = app.state(kGadNfNoteButton) == 1;
    // Runs over the ids, so the gadgets from the wave form frame to the power bar must keep
    // consecutive ids. A gadget added in between is hidden along with the note as well.
    for (int g = kGadNfWaveFrame; g <= kGadNfPowerBar; ++g) app.setVisible(g, !pressed);
    app.setText(kGadNfSettingsFrame, pressed ? "Notiz:" : "Einstellungen:");
    app.setVisible(kGadNfNote, pressed);
    // The pause row belongs to the interval wave forms only.
    if (!pressed && app.state(kGadNfShockWave) == 1) showPauseRow(app, false);
}

// The download button follows the check boxes of the list.
void databaseListClicked(gui::App &app) {
    bool any = false;
    for (int i = 0; i < app.countItems(kGadNfDbList); ++i)
        any = any || app.itemCheck(kGadNfDbList, i) == gui::Check::Checked;
    app.setEnabled(kGadNfDbDownload, any);
}

// A name of the index that can be a file name of the program folder and a server path segment.
bool plainProgramName(const std::string &name) {
    if (name.empty() || name[0] == '.' || name.back() == ' ' || name.back() == '.') return false;
    // Download_NfPrograms puts the name unescaped into both a server address and a local path.
    // Slashes, colons and wildcards would break the path, and '%' and '#' have a meaning of their
    // own in an address.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|' || c == '%' || c == '#')
            return false;
    return true;
}

// Names (in folded case) of the program files in "NFW/".
std::set<std::string> presentPrograms(Context &ctx) {
    std::set<std::string> names;
    std::error_code ec;
    // With the error code a missing folder gives an empty set instead of an exception, and every
    // program of the index then counts as new.
    for (const auto &entry : std::filesystem::directory_iterator(ctx.path("NFW"), ec)) {
        const std::string file = entry.path().filename().string();
        if (entry.is_regular_file(ec) && endsWithKwp(file))
            names.insert(foldCase(file.substr(0, file.size() - 4)));
    }
    return names;
}

}  // namespace

// ---- operations -----------------------------------------------------------------------------------

void Reload_NfTemplates(Context &ctx) {
    // The result is not used: if the file cannot be read, the user has been told and the box is
    // filled from the list still in memory. The selection is not restored, so the callers set it
    // afterwards.
    loadTemplates(ctx.services, templates(ctx));
    fillTemplateBox(ctx);
}

void Open_NfWaveWindow(Context &ctx) {
    gui::App &app = ctx.app;
    app.closeWindow(kWinMain);
    if (app.windowExists(kWinSequenceDatabase)) app.closeWindow(kWinSequenceDatabase);
    loadTemplates(ctx.services, templates(ctx));
    NfWaveState &s = st(ctx);
    s.modified = 0;
    s.currentTemplate = -1;
    s.recording = false;
    app.openWindow(kWinNfWave, {352, 135, 441, 567}, kTitle, gui::kWinCentered | gui::kWinMinimize);
    createMenu(app);
    createGadgets(app);
    // What has no handler in this build stays grey.
    for (int c : app.menuCommands(kMenuNfWave))
        if (!ctx.router.hasCommand(c)) app.setMenuItemEnabled(kMenuNfWave, c, false);
    for (int c : app.toolBarCommands(kToolBarNfWave))
        if (c >= 0 && !ctx.router.hasCommand(c)) app.setToolBarButtonEnabled(kToolBarNfWave, c, false);
    Reset_NfEditor(ctx);
    // Starts the record with exactly what the freshly reset fields show. Later comparisons between
    // field and record then find a difference only when the user changes something.
    s.record = windowValues(ctx, 1);
    s.record.name.clear();
    // Mode 0 has to come first, since it switches off the measurement commands and buttons that
    // mode 4 may switch on again. Mode 10 then adds what depends on the device.
    Update_NfWaveWindowState(ctx, 0);
    Update_NfWaveWindowState(ctx, 4);
    Update_NfWaveWindowState(ctx, 10);
    fillTemplateBox(ctx);
    app.showWindow(kWinNfWave);
}

void Open_NfWaveWindowForDevice(Context &ctx) {
    Open_NfWaveWindow(ctx);
    if (ctx.app.windowExists(kWinNoDevice)) ctx.app.closeWindow(kWinNoDevice);
}

// Puts only the gadgets and the template selection back; the record, the points and the modified
// flag keep their values, and the callers deal with those. The numbers are the defaults of
// NfwSettings.
void Reset_NfEditor(Context &ctx) {
    gui::App &app = ctx.app;
    noTemplate(ctx);
    setWaveOption(app, 1);
    applyWaveForm(app, 1, 1);
    setField(app, kGadNfFrequency, 10);
    setField(app, kGadNfOnTime, 1);
    setField(app, kGadNfPause, 0);
    setField(app, kGadNfPower, 10);
    barsFromFields(app);
    // applyWaveForm above still saw the previous pause. With the pause now 0 the rule is applied
    // again and locks the on-time.
    applyPauseRule(app);
    app.setRichText(kGadNfNote, "");
    setField(app, kGadNfTherapyTime, 10);
}

void Show_NfProgram(Context &ctx) {
    gui::App &app = ctx.app;
    const NfwSettings &r = st(ctx).record;
    app.setWindowTitle(kWinNfWave, std::string(kTitle) + " " + fileNamePart(st(ctx).currentPath));
    noTemplate(ctx);
    setWaveOption(app, r.waveForm);
    // The labels and the on-time range follow the program's wave form.
    if (r.waveForm >= 1 && r.waveForm <= 4) applyWaveForm(app, r.waveForm, 1);
    // The wave form was applied first, so the bar ranges already fit when barsFromFields copies
    // the fields into the bars. Text left over from the previous program is overwritten here.
    setField(app, kGadNfFrequency, r.frequency);
    setField(app, kGadNfOnTime, r.onTime);
    setField(app, kGadNfPause, r.pause);
    setField(app, kGadNfPower, r.power);
    barsFromFields(app);
    app.setRichText(kGadNfNote, "");
    app.setRichText(kGadNfNote, r.note);
    setField(app, kGadNfTherapyTime, r.therapyTime);
    if (!st(ctx).measurement.empty()) Draw_MeasurementChart(ctx);
}

void Collect_NfProgram(Context &ctx) {
    NfWaveState &s = st(ctx);
    NfwSettings p = windowValues(ctx, s.record.waveForm);
    // The window has no gadget for the ID text, so it is carried over from the old record. The old
    // wave form likewise stands in when no option is checked.
    p.idText = s.record.idText;
    p.name = ctx.app.text(kGadNfTemplateBox);
    s.record = p;
}

bool Write_NfProgramFile(Context &ctx, const std::string &path, bool withMeasurement) {
    NfWaveState &s = st(ctx);
    // Built once and used for both files, so a program and its measurement carry the same serial
    // number and time stamp.
    const std::string id = idLine(ctx);
    if (!writeFileReplacing(path, serializeProgramFile(s.record, kProgramVersion, id))) {
        errorBox(ctx, "Speichern von {" + fileNamePart(path) + "} nicht möglich!");
        return false;
    }
    if ((withMeasurement || ctx.settings.alwaysSaveMeasurements) && !s.measurement.empty()) {
        const std::string kwb = measurementPathOf(path);
        // A failed measurement file does not undo the saved program: the user is told, the
        // function still returns true, and the unsaved mark stays set so that the modified flag
        // below becomes 2.
        if (writeFileReplacing(kwb, serializeMeasurementFile(s.measurement, kProgramVersion, id)))
            s.measurementUnsaved = false;
        else
            errorBox(ctx, "Speichern von {" + fileNamePart(kwb) + "} nicht möglich!");
    }
    // A recording that is in no file yet is still to be saved: the save question asks for it.
    s.modified = s.measurementUnsaved ? 2 : 0;
    return true;
}

bool Open_NfProgramFile(Context &ctx, const std::string &path) {
    NfWaveState &s = st(ctx);
    const auto bytes = readWholeFile(path);
    if (!bytes) {
        errorBox(ctx,
                 "Datei {" + fileNamePart(path) + "} ist nicht vorhanden oder kann nicht geöffnet werden!");
        return false;
    }
    // Both checks come before the record is touched, so a file that is refused leaves the current
    // program and its points alone.
    if (!nfwHeaderAccepted(*bytes)) {
        errorBox(ctx,
                 "Datei {" + fileNamePart(path) + "} ist nicht vorhanden oder kann nicht geöffnet werden!");
        return false;
    }
    s.record = parseProgramFile(*bytes);
    // Must precede the read below, as it empties the list of points. A program without a ".kwb"
    // file beside it is normal and simply has no points.
    clearMeasurement(ctx);
    if (const auto kwb = readWholeFile(measurementPathOf(path))) s.measurement = parseMeasurementFile(*kwb);
    return true;
}

// True means the caller may go on and replace the program; false means it must stop, be it after a
// cancel, a declined replacement or a failed write.
bool NfWave_SaveQuestion(Context &ctx) {
    NfWaveState &s = st(ctx);
    if (s.modified == 3) s.modified = 0;
    if (s.modified == 0) return true;
    const gui::MsgResult r = ctx.dialogs().message("Frage:", "Möchten Sie die Änderungen Speichern?",
                                                   gui::MsgIcon::Question, gui::MsgButtons::YesNoCancel);
    if (r == gui::MsgResult::Cancel) return false;
    if (r == gui::MsgResult::No) {
        // "Nein" gives up the changes only by clearing the flags. The fields and points stay until
        // the caller replaces them.
        s.modified = 0;
        s.measurementUnsaved = false;
        return true;
    }
    if (s.modified == 2) return saveNewMeasurement(ctx);
    const std::string path = askProgramPath(ctx);
    if (path.empty()) return false;
    Collect_NfProgram(ctx);
    if (!Write_NfProgramFile(ctx, path, false)) return false;
    // The program is saved; a recording that did not go with it goes into its own file.
    if (s.modified == 2) return saveNewMeasurement(ctx);
    return true;
}

// The modes are independent of each other and are called one after another: 0 no program, 1 a
// program with a file or template, 2 a new program, 4 the measurement controls, 10 the device.
// Modes 1 and 2 also adjust ranges, labels and bars. Without the window nothing happens.
void Update_NfWaveWindowState(Context &ctx, int mode) {
    gui::App &app = ctx.app;
    if (!app.windowExists(kWinNfWave)) return;
    NfWaveState &s = st(ctx);
    auto cmds = [&ctx](std::initializer_list<int> list, bool on) {
        for (int c : list) enableCommand(ctx, c, on);
    };
    auto range = [&ctx](int from, int to, bool on) {
        // Walks the numbers between two ids, so the order of the ids decides what is switched. A
        // command added inside such a span is switched with it.
        for (int c = from; c <= to; ++c) enableCommand(ctx, c, on);
    };
    switch (mode) {
        case 0: {
            cmds({kCmdNfNew, kCmdNfOpen, kCmdNfFromOnline, kCmdNfClose}, true);
            range(kCmdNfSoftwareCheck, kCmdNfAbout, true);
            // The sequence view is offered only when the device kind has the library capability,
            // not for every connected device.
            enableCommand(ctx, kCmdNfSequenceView, ctx.device.kind().has(common::kCapLibraryNfWave));
            cmds({kTbNfNew, kTbNfOpen, kTbNfHelp}, true);
            range(kCmdNfSave, kCmdNfToDevice, false);
            range(kCmdNfToOnline, kCmdNfDeleteTemplate, false);
            range(kCmdNfMeasureOpen, kCmdNfMeasureDelete, false);
            range(kTbNfNew + 2, kTbNfSettings, false);
            for (int g = kGadNfSine; g <= kGadNfTherapyTime; ++g) app.setEnabled(g, false);
            for (int g = kGadNfStart; g <= kGadNfRecordDelete; ++g) app.setEnabled(g, false);
            app.setVisible(kGadNfChartScroll, false);
            app.setMenuItemChecked(kMenuNfWave, kCmdNfAutoSoftware, ctx.settings.autoSoftwareCheck != 0);
            app.setMenuItemChecked(kMenuNfWave, kCmdNfAutoFirmware, ctx.settings.autoFirmwareCheck != 0);
            app.setMenuItemChecked(kMenuNfWave, kCmdNfAlwaysSave, ctx.settings.alwaysSaveMeasurements != 0);
            break;
        }
        case 1:
        case 2: {
            range(kCmdNfSave, kCmdNfToOnline, true);
            range(kCmdNfSoftwareCheck, kCmdNfAutoFirmware, true);
            cmds({kCmdNfHelp, kCmdNfAbout}, true);
            // Rows 0 to 3 hold the first-installation templates, kept in front by their leading
            // asterisk, and cannot be changed or deleted. Row 4 is the first one of the user; no
            // selection is -1 and switches both commands off too.
            const bool own = app.state(kGadNfTemplateBox) >= 4;
            cmds({kCmdNfChangeTemplate, kCmdNfDeleteTemplate}, own);
            cmds({kTbNfSave, kTbNfDelete, kTbNfHelp}, true);
            cmds({kTbNfPrint, kTbNfSearch, kTbNfSettings}, false);
            for (int g = kGadNfSine; g <= kGadNfTherapyTime; ++g) app.setEnabled(g, true);
            app.setEnabled(kGadNfNoteButton, true);
            app.setEnabled(kGadNfStart, false);
            app.setEnabled(kGadNfStop, false);
            // Has to follow the lines above, which enable deleting for both modes.
            if (mode == 2) cmds({kCmdNfDelete, kTbNfDelete}, false);
            const int w = checkedWaveForm(app);
            applyWaveForm(app, w, 10);
            // An impulse duration below the track bar's 10 stays as the program has it.
            if (w != 4) {
                clampField(app, kGadNfOnTime);
                applyPauseRule(app);
            }
            barsFromFields(app);
            break;
        }
        case 4: {
            const bool device = ctx.device.connected;
            if (s.recording) {
                cmds({kCmdNfMeasureStop}, true);
                cmds({kCmdNfMeasureOpen, kCmdNfMeasureRecord, kCmdNfMeasureSaveWithProgram,
                      kCmdNfMeasureSaveAs, kCmdNfMeasureDelete},
                     false);
            } else {
                cmds({kCmdNfMeasureOpen}, true);
                cmds({kCmdNfMeasureRecord}, device);
                cmds({kCmdNfMeasureStop}, false);
                const bool points = !s.measurement.empty();
                if (points) {
                    cmds({kCmdNfMeasureSaveAs, kCmdNfMeasureDelete}, true);
                    // With a device connected, saving together with the program needs a program
                    // file as the current file. After a recording went into its own ".kms" file
                    // this no longer holds.
                    if (device && s.programFile)
                        cmds({kCmdNfSave, kTbNfSave, kCmdNfMeasureSaveWithProgram}, true);
                    if (!device) {
                        cmds({kCmdNfSave, kTbNfSave}, true);
                        cmds({kCmdNfMeasureSaveWithProgram}, false);
                    }
                } else {
                    // Without points there is no measurement to save: "Speichern" keeps its state.
                    cmds({kCmdNfMeasureSaveWithProgram, kCmdNfMeasureSaveAs, kCmdNfMeasureDelete}, false);
                }
            }
            // Takes back what the branch above may have enabled: with points present, deleting
            // stays off unless the flag says the measurement was just saved.
            if (s.modified != 3) cmds({kCmdNfMeasureDelete}, false);
            // The measurement buttons follow their menu items.
            app.setEnabled(kGadNfRecord, !s.recording && device);
            app.setEnabled(kGadNfRecordStop, s.recording);
            app.setEnabled(kGadNfRecordDelete, !s.recording && !s.measurement.empty() && s.modified == 3);
            break;
        }
        case 10: {
            if (ctx.device.connected) {
                cmds({kCmdNfFromDevice, kCmdNfDeviceInfo, kTbNfDeviceInfo}, true);
                app.setToolBarToolTip(kToolBarNfWave, kTbNfDeviceInfo,
                                      ctx.device.model + " Gerät ist Bereit");
            } else {
                cmds({kCmdNfFromDevice}, false);
                // Device information stays available without a device, while reading from one does
                // not. Sending is not switched here; the handler checks the connection itself.
                cmds({kCmdNfDeviceInfo, kTbNfDeviceInfo}, true);
                app.setToolBarToolTip(kToolBarNfWave, kTbNfDeviceInfo, "Es ist kein Gerät ist aktiv");
            }
            break;
        }
        default:
            break;
    }
}

void Open_NfOnlineDatabase(Context &ctx) {
    gui::App &app = ctx.app;
    ctx.downloader.Download_File(ctx.vendor.vendorBaseUrl + "/KORVEX/NFW/NF_index.dat", ctx.path("Temp/"),
                                 false);
    app.openWindow(kWinNfDatabase, {266, 256, 340, 371},
                   "Lumivane online NF-Wellendatenbank:", gui::kWinSizeable | gui::kWinCenteredOnParent,
                   kWinNfWave);
    app.addFrame(kWinNfDatabase, kGadNfDbFrame, {5, 10, 325, 305}, "");
    app.addListView(kWinNfDatabase, kGadNfDbList, {10, 20, 315, 290}, "Verfügbare Programme:", 305,
                    gui::kListCheckBoxes | gui::kListFullRowSelect);
    app.addImageButton(kWinNfDatabase, kGadNfDbDownload, {30, 330, 85, 30}, gui::kImageSave);
    app.setToolTip(kGadNfDbDownload, "Download");
    app.setEnabled(kGadNfDbDownload, false);
    app.addButton(kWinNfDatabase, kGadNfDbCancel, {220, 330, 85, 30}, "Abbrechen");
    app.clearItems(kGadNfDbList);
    const auto bytes = readWholeFile(ctx.path("Temp/NF_index.dat"));
    const auto names = bytes ? parseNfIndex(*bytes) : std::nullopt;
    if (!names) {
        app.setEnabled(kGadNfDbDownload, false);
        ctx.dialogs().message(
            "Hinweis!",
            "Der Server ist im Moment nicht erreichbar!\nPrüfen Sie Ihre Internetverbindung, "
            "oder\nversuchen Sie es zu einem späteren Zeitpunkt noch einmal.",
            gui::MsgIcon::Information);
        return;
    }
    const std::set<std::string> present = presentPrograms(ctx);
    for (const std::string &name : *names) {
        // A name that cannot be a file of the program folder is not offered.
        if (!plainProgramName(name)) continue;
        // Both sides are in folded case, so "TEST" in the index matches "test.kwp" on the disk.
        // Such a row gets Check::None and is not collected by Download_NfPrograms, which takes
        // only checked rows.
        if (present.count(foldCase(name))) {
            const int row = app.addItem(kGadNfDbList, name, gui::kImageInfo);
            app.setItemCheck(kGadNfDbList, row, gui::Check::None);
        } else {
            app.addItem(kGadNfDbList, name, gui::kImageNew);
        }
    }
    app.showWindow(kWinNfDatabase);
}

void Download_NfPrograms(Context &ctx) {
    gui::App &app = ctx.app;
    std::vector<std::string> &failed = ctx.get<NfDatabaseWindow>().failed();
    failed.clear();
    std::vector<std::string> checked;
    // The names are copied out before the first download, so the loop below no longer depends on
    // the rows of the list.
    for (int i = 0; i < app.countItems(kGadNfDbList); ++i)
        if (app.itemCheck(kGadNfDbList, i) == gui::Check::Checked)
            checked.push_back(app.itemText(kGadNfDbList, i));
    for (const std::string &name : checked) {
        ctx.downloader.setTitle(name + ".kwp");
        const DownloadResult r = ctx.downloader.Download_File(
            ctx.vendor.vendorBaseUrl + "/KORVEX/NFW/" + name + ".kwp", ctx.path("NFW/"), false);
        ctx.downloader.setTitle("Download:");
        const auto bytes = r.written ? readWholeFile(r.path) : std::nullopt;
        if (!bytes) {
            failed.push_back(name + ".KWP");
        } else if (bytes->empty() || !nfwHeaderAccepted(*bytes)) {
            failed.push_back(name + ".KWP");
            // Something arrived, but it is not a program, for example an error page of the server.
            // Left in the folder it would be listed as already present the next time.
            removeFile(r.path);
        }
    }
    if (!failed.empty()) {
        std::string text = "Folgende Dateien konnten nicht geladen werden:";
        for (const std::string &f : failed) text += "\n" + f;
        ctx.dialogs().message("Hinweis!", text, gui::MsgIcon::Error);
    }
    // The window closes whether or not files failed; the names that failed have been shown in one
    // message before.
    app.closeWindow(kWinNfDatabase);
}

// ---- the windows' tables ------------------------------------------------------------------------------

namespace {

// Gadgets 293-322 of the NF-wave window.
void nfWaveGadget(Context &ctx, const gui::Event &e) {
    gui::App &app = ctx.app;
    if (!app.windowExists(kWinNfWave)) return;
    // Left out for the bars, because their handler is about to write the field. With 150 typed and
    // the frequency bar dragged to 40, the clamp would first set field and bar to 99 and the drag
    // would be lost.
    if (barFor(e.id) < 0) clampFieldsWithoutFocus(app);
    switch (e.id) {
        case kGadNfTemplateBox:
            // An event without a row number falls back to the row the box shows now.
            if (e.type == gui::GadgetEvent::Change)
                templateChosen(ctx, e.item >= 0 ? e.item : app.state(e.id));
            break;
        case kGadNfSine:
        case kGadNfTriangle:
        case kGadNfSquare:
        case kGadNfShockWave:
            waveFormChosen(ctx, e.id);
            break;
        case kGadNfFrequency:
        case kGadNfOnTime:
        case kGadNfPause:
        case kGadNfPower:
            if (e.type == gui::GadgetEvent::Change) fieldChanged(ctx, e.id);
            break;
        case kGadNfFrequencyBar:
        case kGadNfOnTimeBar:
        case kGadNfPauseBar:
        case kGadNfPowerBar:
            if (e.type == gui::GadgetEvent::Change) barChanged(ctx, e.id);
            break;
        case kGadNfTherapyTime:
            if (e.type == gui::GadgetEvent::Change) markModifiedIfFieldDiffers(ctx, e.id);
            break;
        case kGadNfNote:
            if (e.type == gui::GadgetEvent::Change && app.richText(kGadNfNote) != st(ctx).record.note)
                st(ctx).modified = 1;
            break;
        case kGadNfNoteButton:
            noteButton(ctx);
            break;
        default:
            break;
    }
}

}  // namespace

void NfWaveWindow::route(Router &r) {
    Context &ctx = ctx_;
    SettingsRecord &s = ctx.settings;

    // The window's program commands: what the user left in a field is taken into its range first.
    const auto command = [&ctx](void (*action)(Context &)) {
        return [&ctx, action](const gui::Event &) {
            // The commands that open the window pass through here as well, at a time when the
            // fields do not exist yet.
            if (ctx.app.windowExists(kWinNfWave)) clampFieldsWithoutFocus(ctx.app);
            action(ctx);
        };
    };
    r.onCommand(kCmdNfTherapy, command(Open_NfWaveWindow));
    r.onCommand(kCmdNfMode, command([](Context &ctx) {
                    ctx.links.devices->checkConnection();
                    ctx.app.closeWindow(kWinNoDevice);
                    Open_NfWaveWindow(ctx);
                }));
    r.onCommands({kCmdNfNew, kTbNfNew}, command(newProgram));
    r.onCommands({kCmdNfOpen, kTbNfOpen}, command(openProgram));
    r.onCommands({kCmdNfSave, kTbNfSave}, command([](Context &ctx) { saveProgram(ctx, false); }));
    r.onCommand(kCmdNfMeasureSaveWithProgram, command([](Context &ctx) { saveProgram(ctx, true); }));
    r.onCommands({kCmdNfDelete, kTbNfDelete}, command(deleteProgram));
    r.onCommand(kCmdNfSaveTemplate, command(saveAsTemplate));
    r.onCommand(kCmdNfChangeTemplate, command(changeTemplate));
    r.onCommand(kCmdNfDeleteTemplate, command(deleteTemplate));
    // toDevice is overloaded; the function pointer type that the wrapper expects selects the
    // version taking a Context.
    r.onCommand(kCmdNfToDevice, command(toDevice));
    r.onCommand(kCmdNfFromDevice, command(fromDevice));
    r.onCommand(kCmdNfFromOnline, command(Open_NfOnlineDatabase));
    r.onCommand(kCmdNfToOnline, command(toOnlineDatabase));
    r.onCommand(kCmdNfClose, command(closeWindow));
    r.onCommand(kCmdNfSequenceView, command(switchToSequenceView));
    r.onCommand(kCmdNfSoftwareCheck, command([](Context &ctx) {
                    // The save question is handed over as a callback, so the check can ask about
                    // unsaved work without knowing this window.
                    ctx.links.devices->manualSoftwareCheck([&ctx] { return NfWave_SaveQuestion(ctx); },
                                                           ctx.newsFlag);
                }));

    // Settings flags, firmware message, help, about box, backups and device info.
    r.onCommand(kCmdNfAutoSoftware, toggleCommand(ctx, s.autoSoftwareCheck, kMenuNfWave));
    r.onCommand(kCmdNfAutoFirmware, toggleCommand(ctx, s.autoFirmwareCheck, kMenuNfWave));
    r.onCommand(kCmdNfAlwaysSave, toggleCommand(ctx, s.alwaysSaveMeasurements, kMenuNfWave));
    r.onCommand(kCmdNfFirmwareCheck, [&ctx](const gui::Event &) {
        ctx.dialogs().message(
            "Gerät:", "Es ist zur Zeit kein Update verfügbar\nIhr Gerät ist auf dem neuesten Stand",
            gui::MsgIcon::Information);
    });
    r.onCommands({kCmdNfHelp, kTbNfHelp, kKeyNfHelp}, helpCommand(ctx, "NF/NF.htm"));
    r.onCommand(kCmdNfAbout, aboutCommand(ctx));
    r.onCommand(kCmdNfRestoreBackup,
                [&ctx](const gui::Event &) { ctx.links.devices->restoreDeviceBackup(); });
    r.onCommand(kCmdNfSupportBundle,
                [&ctx](const gui::Event &) { ctx.links.devices->createSupportBundle(); });
    r.onCommands({kCmdNfDeviceInfo, kTbNfDeviceInfo},
                 [&ctx](const gui::Event &) { ctx.links.devices->showDeviceInfo(false); });

    // One handler serves the whole run of ids and sorts them out in its switch. A gadget given an
    // id outside this run gets no events through it.
    for (int gadget = kGadNfTemplateBox; gadget <= kGadNfNoteButton; ++gadget)
        r.onGadget(gadget, [&ctx](const gui::Event &e) { nfWaveGadget(ctx, e); });
    // The close box takes the same way as the menu command, so a cancelled save question keeps the
    // window open.
    r.onClose(kWinNfWave, [&ctx](const gui::Event &) { closeWindow(ctx); });
}

void NfDatabaseWindow::route(Router &r) {
    Context &ctx = ctx_;
    r.onGadget(kGadNfDbList, [&ctx](const gui::Event &e) {
        // Both kinds of event are needed to follow the check boxes; the handler counts the whole
        // list again instead of tracking single changes.
        if (e.type == gui::GadgetEvent::Click || e.type == gui::GadgetEvent::CheckToggled)
            databaseListClicked(ctx.app);
    });
    r.onGadget(kGadNfDbDownload, [&ctx](const gui::Event &) { Download_NfPrograms(ctx); });
    r.onGadget(kGadNfDbCancel, [&ctx](const gui::Event &) { ctx.app.closeWindow(kWinNfDatabase); });
    r.onClose(kWinNfDatabase, [&ctx](const gui::Event &) { ctx.app.closeWindow(kWinNfDatabase); });
}

}  // namespace wb
