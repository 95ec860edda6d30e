/*
 * Lists, adds, renames and removes the light sequences of a connected device, and sends the
 * sequence shown in the main window to it. Opening the window reads the device's database into the
 * library's memory and fills two trees, the catalogue on the left and the device on the right.
 * Edits change only the copy in memory and set sequenceDataChanged; Write_DeviceKSQ carries them
 * to the device, and closing asks about changes not yet written. The trees also hold state: check
 * marks, the selection, item colours and the IDs in braces in the item texts are read back by the
 * operations, so the device tree is listed anew after an edit. Adding from a file or from the
 * display runs in two steps, with a chooser window for the medium in between.
 */
#include "sequences/data_manager.h"

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "common/cp1252.h"
#include "common/device_models.h"
#include "core/context.h"
#include "core/file_io.h"
#include "core/help.h"
#include "core/ids.h"
#include "core/ksq_format.h"
#include "core/library_errors.h"
#include "core/links.h"
#include "core/online_catalogue.h"
#include "core/progress_window.h"
#include "core/router.h"
#include "sequences/data_manager_pictures.h"
#include "sequences/sequence_view.h"

namespace wb {

namespace {

// More than decoration: buildCatalogueTree gives this colour to sequences without a local copy,
// and Add_CatalogueSequences reads it back to decide between downloading and the local group file.
constexpr gui::Rgb kNotLocalBlue{0, 0, 255};
constexpr const char *kIndividualGroup = "Individuelle";
// The library's error code that Read_DeviceKSQ takes as lost or damaged data. Other codes are
// treated as a failed reading, which also disconnects the device.
constexpr int32_t kDamagedDatabase = 8004;

// ---- texts -------------------------------------------------------------------------------------

std::string fromLibrary(const char *s) {
    // The null check is needed because the library's texts arrive as plain C strings; null becomes
    // an empty text.
    return s ? common::cp1252ToUtf8(s) : std::string();
}

std::string toLibrary(const std::string &s) {
    return common::utf8ToCp1252(s);
}

// The first n characters of a UTF-8 text.
std::string firstChars(const std::string &s, int n) {
    // Counts characters by their lead bytes: a byte of the form 10xxxxxx continues the character
    // before it. The loop stops at the lead byte of character n + 1, so a character is not cut in
    // half. "Größe" with n = 3 stops at the ß with i = 4 and gives "Grö", three characters in four
    // bytes.
    size_t i = 0;
    int chars = 0;
    while (i < s.size()) {
        if ((uint8_t(s[i]) & 0xC0) != 0x80) {
            if (chars == n) break;
            ++chars;
        }
        ++i;
    }
    return s.substr(0, i);
}

std::string field(const std::string &s, char sep, int n) {
    return std::string(splitField(s, sep, n));
}

// Keeps empty fields, including the one after a trailing separator: "1;2;" gives "1", "2" and "".
// That is why the loop runs while start <= size and not only below it. An empty text gives one
// empty field.
std::vector<std::string> splitAll(const std::string &s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t e = s.find(sep, start);
        if (e == std::string::npos) {
            out.push_back(s.substr(start));
            break;
        }
        out.push_back(s.substr(start, e - start));
        start = e + 1;
    }
    return out;
}

bool allDigits(const std::string &s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// An element code as the files hold it: decimal, 0 to 13.
bool elementCode(const std::string &text, uint8_t &code) {
    // Limiting the text to two digits before std::stoi keeps the conversion within range however
    // long the field is. "13" is accepted; "14", "007", "-1" and an empty field are refused, and
    // code then stays as it was.
    if (!allDigits(text) || text.size() > 2) return false;
    const int v = std::stoi(text);
    if (v > 13) return false;
    code = uint8_t(v);
    return true;
}

// The counterpart of the parsing in Add_DeviceSequence: the codes 3 and 12 become "3;12;". The
// last ";" yields one more empty field there, which does no harm because only the first count
// fields are read.
std::string elementText(const std::vector<uint8_t> &codes) {
    std::string s;
    for (uint8_t c : codes) s += std::to_string(c) + ";";
    return s;
}

// Returns nullptr for an unknown code, so a caller with codes from outside must have a fallback;
// buildCatalogueTree shows the bare code instead.
const char *mediumName(const std::string &code) {
    if (code == "1") return "Substanz";
    if (code == "2") return "Mensch";
    if (code == "3") return "Tier";
    if (code == "4") return "Pflanze";
    return nullptr;
}

// The name of the catalogue group (medium code, group number); empty when there is none.
std::string catalogueGroupName(Context &ctx, const std::string &medium, const std::string &group) {
    // A group line reads medium.group.name, and the first line that matches both numbers wins.
    for (const std::string &line : ctx.catalogue.groups())
        if (field(line, '.', 1) == medium && field(line, '.', 2) == group) return field(line, '.', 3);
    return {};
}

// ---- library -------------------------------------------------------------------------------------

const OpxApi *libraryWithHandle(Context &ctx) {
    // Silent, because the callers pass a missing connection on through their return value or
    // simply do nothing.
    return Connected_Library(ctx, NoConnection::Silent);
}

// ---- window ------------------------------------------------------------------------------------

bool isOpen(Context &ctx) {
    return ctx.app.windowExists(kWinDataManager);
}

// Closes without asking about unsaved changes; Close_DataManager does the asking first. The
// chooser goes before the manager window because it was opened with that window as its parent, and
// the main frame's entries are updated once both are gone.
void closeWindow(Context &ctx) {
    ctx.app.closeWindow(kWinChooser);
    ctx.app.closeWindow(kWinDataManager);
    ctx.links.frame->updateDeviceDataEntries();
}

// Looks at the items of all levels, so a checked medium or group counts as much as a checked
// sequence.
bool anyChecked(gui::App &app, int tree) {
    const int n = app.countItems(tree);
    for (int i = 0; i < n; ++i)
        if (app.itemCheck(tree, i) == gui::Check::Checked) return true;
    return false;
}

// The state while the device is being read and the trees are not filled yet. catalogueSide and
// deviceSide later switch on what the trees' contents allow.
void allDisabled(Context &ctx) {
    gui::App &app = ctx.app;
    for (int cmd : {kCmdDmAddFromFile, kCmdDmAdd, kCmdDmRemove, kCmdDmRename, kCmdDmRefresh})
        app.setMenuItemEnabled(kMenuDataManager, cmd, false);
    for (int cmd : {kTbDmWrite, kTbDmSearch, kTbDmAddFromFile})
        app.setToolBarButtonEnabled(kToolBarDataManager, cmd, false);
    for (int g : {kGadDmCatalogueTree, kGadDmDeviceTree, kGadDmAddButton, kGadDmRemoveButton})
        app.setEnabled(g, false);
}

// Derives the left side's controls from the catalogue tree, so it has to run again after the tree
// is filled or a check mark changes. Writing to the device depends on no item and is enabled in
// any case.
void catalogueSide(Context &ctx) {
    gui::App &app = ctx.app;
    const bool items = app.countItems(kGadDmCatalogueTree) > 0;
    const bool checked = items && anyChecked(app, kGadDmCatalogueTree);
    app.setMenuItemEnabled(kMenuDataManager, kCmdDmAddFromFile, items);
    app.setMenuItemEnabled(kMenuDataManager, kCmdDmRefresh, true);
    app.setToolBarButtonEnabled(kToolBarDataManager, kTbDmWrite, true);
    app.setToolBarButtonEnabled(kToolBarDataManager, kTbDmAddFromFile, items);
    app.setToolBarButtonEnabled(kToolBarDataManager, kTbDmSearch, false);
    app.setEnabled(kGadDmCatalogueTree, items);
    app.setMenuItemEnabled(kMenuDataManager, kCmdDmAdd, checked);
    app.setEnabled(kGadDmAddButton, checked);
}

// Removing works on check marks, renaming on the single selected item. Renaming is therefore
// offered only while nothing is checked, so that it stays clear which entries a command means.
// Rename_DeviceSequence itself still checks that the selected item is a sequence.
void deviceSide(Context &ctx) {
    gui::App &app = ctx.app;
    const bool items = app.countItems(kGadDmDeviceTree) > 0;
    const bool checked = items && anyChecked(app, kGadDmDeviceTree);
    const bool selected = items && app.state(kGadDmDeviceTree) >= 0;
    app.setEnabled(kGadDmDeviceTree, items);
    app.setMenuItemEnabled(kMenuDataManager, kCmdDmRename, selected && !checked);
    app.setMenuItemEnabled(kMenuDataManager, kCmdDmRemove, checked);
    app.setEnabled(kGadDmRemoveButton, checked);
}

// The window is created invisible; Open_DataManager shows it only after the device has been read
// and both trees are filled. The pictures come first because the window icon and the image buttons
// refer to them.
void createWindow(Context &ctx) {
    gui::App &app = ctx.app;
    Create_DataManagerPictures(app);
    const std::string type = ctx.device.model;
    app.openWindow(kWinDataManager, {338, 186, 600, 520}, "Sequenzdaten Manager " + type,
                   gui::kWinCentered | gui::kWinSizeable | gui::kWinMinimize | gui::kWinInvisible);
    app.setWindowIcon(kWinDataManager, kPicDmLocal);

    const int m = kMenuDataManager;
    app.createMenu(m, kWinDataManager);
    app.addMenuTitle(m, "Gerät");
    app.openSubMenu(m, "Sequenz");
    app.addMenuItem(m, kCmdDmAddFromFile, "Aus einer Datei hinzufügen");
    app.addMenuItem(m, kCmdDmAdd, "Hinzufügen");
    app.addMenuItem(m, kCmdDmRemove, "Entfernen");
    app.addMenuItem(m, kCmdDmRename, "Umbenennen");
    app.closeSubMenu(m);
    app.addMenuSeparator(m);
    app.addMenuItem(m, kCmdDmRefresh, "Daten aktualisieren");
    app.addMenuSeparator(m);
    app.addMenuItem(m, kCmdDmClose, "Schließen");
    app.addMenuTitle(m, "?");
    app.addMenuItem(m, kCmdDmHelp, "Hilfe\tF1");

    const int t = kToolBarDataManager;
    app.createToolBar(t, kWinDataManager);
    app.addToolBarButton(t, kTbDmWrite, gui::kImageSave, "Gerätedaten aktualisieren");
    app.addToolBarButton(t, kTbDmSearch, gui::kImageFind, "Sequenz in Datenbank suchen");
    app.addToolBarButton(t, kTbDmAddFromFile, gui::kImageOpen, "Sequenz aus einer Datei Hinzufügen");
    app.addToolBarSeparator(t);
    app.addToolBarButton(t, kTbDmHelp, gui::kImageHelp, "Hilfe");
    app.addShortcut(kWinDataManager, "F1", kKeyDmHelp);

    app.addFrame(kWinDataManager, kGadDmCatalogueFrame, {10, 35, 260, 435}, "Sequenz Datenbank:");
    app.addTree(kWinDataManager, kGadDmCatalogueTree, {15, 50, 250, 415},
                gui::kTreeCheckBoxes | gui::kTreeAlwaysShowSelection);
    app.addFrame(kWinDataManager, kGadDmDeviceFrame, {320, 35, 270, 435}, "Gerät: " + type);
    app.addTree(kWinDataManager, kGadDmDeviceTree, {325, 50, 260, 415},
                gui::kTreeCheckBoxes | gui::kTreeAlwaysShowSelection);
    app.addImageButton(kWinDataManager, kGadDmAddButton, {275, 105, 40, 40}, kPicDmAdd);
    app.setToolTip(kGadDmAddButton, "Sequenzen zum Gerät hinzufügen");
    app.addImageButton(kWinDataManager, kGadDmRemoveButton, {275, 175, 40, 40}, kPicDmRemove);
    app.setToolTip(kGadDmRemoveButton, "Sequenzen vom Gerät entfernen");
}

// Builds three levels, medium, group and sequence, from the flat list of catalogue lines. A parent
// item is added whenever its number differs from that of the line before, so the lines must be
// ordered by medium and group; otherwise the same parent would appear more than once.
void buildCatalogueTree(Context &ctx) {
    gui::App &app = ctx.app;
    const int tree = kGadDmCatalogueTree;
    app.clearItems(tree);
    std::string prevMedium, prevGroup;
    bool first = true;
    // The local sequences by compact ID (a catalogue line is local when its ID, without the dots,
    // is that of a local index entry), looked up once per line.
    std::unordered_set<std::string> local;
    for (const std::string &entry : ctx.catalogue.localIndex()) local.insert(compactId(field(entry, '@', 1)));
    for (std::string_view lineText : ctx.catalogue.sequences()) {
        const std::string line(lineText);
        const std::string medium = field(line, '.', 1);
        const std::string group = field(line, '.', 2);
        const bool newMedium = first || medium != prevMedium;
        if (newMedium) {
            const char *name = mediumName(medium);
            app.addTreeItem(tree, 0, name ? name : medium, mediumPicture(medium));
        }
        // The group number alone is not enough: group 99 of medium 1 can be followed directly by
        // group 99 of medium 2, which needs an item of its own.
        if (newMedium || group != prevGroup) {
            std::string name = catalogueGroupName(ctx, medium, group);
            if (name.empty()) name = medium + "." + group;
            app.addTreeItem(tree, 1, name, group == "99" ? kPicDmIndividual : kPicDmGroup);
        }
        first = false;
        prevMedium = medium;
        prevGroup = group;
        // The dotted ID takes 11 characters, as in "1.99.0001.8". It is put in braces behind the
        // name, where itemId finds it again when the item is added to the device.
        const std::string id = line.substr(0, 11);
        const bool isLocalLine = local.count(compactId(id)) > 0;
        const int item = app.addTreeItem(tree, 2, field(line, '.', 5) + " {" + id + "}",
                                         isLocalLine ? kPicDmLocal : kPicDmPlain);
        if (!isLocalLine) app.setItemColor(tree, item, kNotLocalBlue);
    }
}

// The IDs of the sequences in the device tree.
std::vector<std::string> deviceSequenceIds(Context &ctx) {
    // The IDs come from the tree's texts and not from the library. They are complete only if the
    // tree was listed after the last change, which is why the adding methods end with
    // List_DeviceKSQ.
    gui::App &app = ctx.app;
    std::vector<std::string> ids;
    const int n = app.countItems(kGadDmDeviceTree);
    for (int i = 0; i < n; ++i)
        if (app.itemLevel(kGadDmDeviceTree, i) == 2) ids.push_back(itemId(app.itemText(kGadDmDeviceTree, i)));
    return ids;
}

// The individual ID of a new sequence of medium m, or "" after the message that none is free.
std::string newIndividualId(Context &ctx, int medium) {
    // The number is free across all media, since freeIndividualNumber does not look at the medium.
    // The caller has to stop on an empty ID.
    const int n = freeIndividualNumber(deviceSequenceIds(ctx));
    if (n == 0) {
        ctx.dialogs().message("Vorgang abgebrochen:", "Kein freier Speicherplatz im Gerät vorhanden!",
                              gui::MsgIcon::Error);
        return {};
    }
    return individualId(medium, n);
}

// The sequence name of an individual sequence: up to the first ".", at most 14 characters.
std::string individualName(const std::string &name) {
    // Without a "." find returns npos and substr keeps the whole name. "Kopf.KSQ" becomes "Kopf",
    // which drops a file's extension; a typed name is cut at its first "." in the same way.
    return firstChars(name.substr(0, name.find('.')), kNameChars);
}

// The name the device's database gives a group, empty when it holds no such group.
std::string deviceGroupName(const OpxApi &api, OPX_CONNECTION h, const std::string &medium,
                            const std::string &group) {
    std::string name;
    // A failed OPX_ExamineLightSeqDB starts no enumeration, so this return skips
    // OPX_FinishLightSeqDB. After a successful one the loop is left with break, not return, so
    // that the finishing call below is reached.
    if (!api.OPX_ExamineLightSeqDB(h, (medium + "." + group + ".x.x").c_str(), 2)) return name;
    while (api.OPX_NextLightSeq(h))
        if (api.OPX_LightSeqEntryType(h) == 2) {
            name = fromLibrary(api.OPX_LightSeqEntryName(h));
            break;
        }
    api.OPX_FinishLightSeqDB(h);
    return name;
}

}  // namespace

// ---- helpers -----------------------------------------------------------------------------------------

int individualCheckDigit(int32_t a) {
    // Weights the seven digits of a with 3, 1, 3, 1, 3, 1, 3 and returns what is missing to the
    // next multiple of ten. Each quotient still contains the higher digits, but these add only
    // multiples of ten, which the remainder drops. For a = 1990001 the digits give 3 + 9 + 27 + 0
    // + 0 + 0 + 3 = 42, remainder 2, check digit 8.
    const int64_t s = 3 * int64_t(a / 1000000) + (a / 100000 - 10) + 3 * int64_t(a / 10000 - 100) +
                      (a / 1000 - 1000) + 3 * int64_t(a / 100 - 10000) + (a / 10 - 100000) +
                      3 * int64_t(a - 1000000);
    // The second + 10 and % 10 keep the remainder within 0 to 9 even when the sum is negative, as
    // it can be for an a below 1000000.
    const int r = int(((s % 10) + 10) % 10);
    return r == 0 ? 0 : 10 - r;
}

// Pads the number to four digits and appends the check digit. Medium 2 and number 27 give a =
// 2990027, whose weighted sum is 65, so the ID is "2.99.0027.5". The number must stay below 10000,
// or it would run into the 99 of the group.
std::string individualId(int medium, int number) {
    std::string n = std::to_string(number);
    n.insert(0, n.size() < 4 ? 4 - n.size() : 0, '0');
    const int32_t a = medium * 1000000 + 990000 + number;
    return std::to_string(medium) + ".99." + n + "." + std::to_string(individualCheckDigit(a));
}

// Returns the lowest number from 1 to kDeviceCapacity that no ID in group 99 uses, or 0 when all
// are taken. The medium is ignored: with "1.99.0001.8" and some "2.99.0002" present the result is
// 3, for whichever medium it is meant. The vector has one place more than the capacity so that a
// number is its own index.
int freeIndividualNumber(const std::vector<std::string> &ids) {
    std::vector<bool> used(kDeviceCapacity + 1, false);
    for (const std::string &id : ids) {
        if (field(id, '.', 2) != "99") continue;
        const int64_t n = decimalValue(field(id, '.', 3));
        if (n >= 1 && n <= kDeviceCapacity) used[size_t(n)] = true;
    }
    for (int n = 1; n <= kDeviceCapacity; ++n)
        if (!used[size_t(n)]) return n;
    return 0;
}

// Returns an empty ShownSequence when no slot from 1 to 3 is selected, so callers test codes
// before using it. The sequence number is taken from the first element of the slot.
ShownSequence Get_ShownSequence(Context &ctx) {
    ShownSequence shown;
    SequenceView &view = sequenceView(ctx);
    const int slot = view.Selected_Slot();
    if (slot < 1 || slot > 3) return shown;
    shown.text = ctx.app.text(kGadSlotFrame1 + slot - 1);
    shown.codes = view.Slot_Codes(slot);
    for (const SequenceElement &e : view.state().elements)
        if (e.slot == slot) {
            shown.number = e.number;
            break;
        }
    return shown;
}

// ---- opening and closing ---------------------------------------------------------------------------

int DataManagerWindow::Open_DataManager(const std::string &logLine) {
    // Returns -1 without a device, 0 when the device was lost while reading and 1 when the window
    // is open, also if it was open before.
    Context &ctx = ctx_;
    if (ctx.device.handle == 0) return -1;
    if (isOpen(ctx)) {
        ctx.app.activateWindow(kWinDataManager);
        return 1;
    }
    ctx.WriteSysLog(logLine);
    createWindow(ctx);
    ctx.links.frame->updateDeviceDataEntries();
    allDisabled(ctx);
    // The return value is not used, because a failed read has two outcomes: with the handle gone
    // the window closes again, while with the handle still there, as after a damaged database, it
    // stays open so that the data can be entered anew.
    Read_DeviceKSQ();
    // A failed read that lost the device leaves nothing to manage.
    if (ctx.device.handle == 0) {
        closeWindow(ctx);
        return 0;
    }
    // The in-memory database now mirrors the device (or is empty after a damaged one).
    ctx.deviceState.sequenceDataChanged = false;
    ctx.links.devices->rememberBackupBaseline(bk::Store::LightSeq);
    // The trees must be filled before the two calls that set the controls, since these count the
    // items and look for check marks.
    List_DeviceKSQ();
    buildCatalogueTree(ctx);
    catalogueSide(ctx);
    deviceSide(ctx);
    ctx.app.showWindow(kWinDataManager);
    return 1;
}

// Returns 1 when the caller may go on and 0 when it must stop, after Cancel or a failed write.
// declined is only ever set to true, on the answer No, so the caller has to initialise it to
// false.
int DataManagerWindow::Ask_SaveDeviceKSQ(bool *declined) {
    Context &ctx = ctx_;
    if (!ctx.deviceState.sequenceDataChanged) return 1;
    const gui::MsgResult r = ctx.dialogs().message(
        "Änderungen speichern:",
        "Möchten Sie die geänderten Daten im Gerät " + ctx.device.model + " aktualisieren?",
        gui::MsgIcon::Question, gui::MsgButtons::YesNoCancel);
    if (r == gui::MsgResult::Yes)
        // A failed write keeps the window (and the program) open: the error has been shown.
        return Write_DeviceKSQ() == 1 ? 1 : 0;
    if (r == gui::MsgResult::No) {
        // Clearing the mark keeps the same question from coming up again for changes the user has
        // given up.
        ctx.deviceState.sequenceDataChanged = false;
        if (declined) *declined = true;
        return 1;
    }
    return 0;
}

void DataManagerWindow::Close_DataManager() {
    Context &ctx = ctx_;
    if (!isOpen(ctx)) return;
    if (Ask_SaveDeviceKSQ() == 1) closeWindow(ctx);
}

// ---- device database -----------------------------------------------------------------------------

int DataManagerWindow::Read_DeviceKSQ() {
    // Returns -1 without a connection, 1 after a good read and 0 after a failure, which the user
    // has then been told about.
    Context &ctx = ctx_;
    const OpxApi *api = libraryWithHandle(ctx);
    if (!api) return -1;
    ctx.WriteSysLog("> OPX Read_DeviceKSQ");
    const OPX_CONNECTION h = ctx.device.handle;
    const uint8_t ok = Run_WithProgressWindow(
        ctx, [api, h](int32_t *progress) { return api->OPX_ReadLightSeqDB(h, progress); });
    if (ok) return 1;
    // The error is logged and kept: its code decides what follows, and the second report below
    // takes this same error instead of asking the library again.
    const LibraryError e = Report_LibraryError(ctx, kReportLogOnly);
    if (e.code != kDamagedDatabase) {
        // Only a damaged database has lost its data; any other failure is one of the reading.
        Report_LibraryError(ctx, e, {ErrorStep::Message, ErrorStep::Disconnect});
        ctx.dialogs().message("Daten Fehler!",
                              "Die Sequenzdaten konnten nicht aus dem Gerät gelesen werden!\nDie Daten im "
                              "Gerät sind davon nicht betroffen.",
                              gui::MsgIcon::Exclamation);
        return 0;
    }
    // A damaged database does not disconnect the device. The handle stays valid, and the user can
    // build up the data again and write it.
    ctx.dialogs().message("Daten Fehler!",
                          "Die Sequenzdaten im Gerät sind verlorengegangen, oder beschädigt!\nMachen Sie die "
                          "Eingaben neu und übertragen Diese zum Gerät.",
                          gui::MsgIcon::Exclamation);
    return 0;
}

int DataManagerWindow::Write_DeviceKSQ() {
    Context &ctx = ctx_;
    const OpxApi *api = libraryWithHandle(ctx);
    if (!api) return -1;
    ctx.WriteSysLog("> OPX Write_DeviceKSQ");
    // Without a completed backup step nothing is written. The result 0 leaves sequenceDataChanged
    // set, so Ask_SaveDeviceKSQ keeps the window open.
    if (!ctx.links.devices->backupBeforeWrite(bk::Store::LightSeq)) return 0;
    const OPX_CONNECTION h = ctx.device.handle;
    const uint8_t ok = Run_WithProgressWindow(
        ctx, [api, h](int32_t *progress) { return api->OPX_WriteLightSeqDB(h, progress); });
    if (!ok) {
        // Message box, disconnection, then the log line; the changes stay marked as not written.
        Report_LibraryError(ctx, {ErrorStep::Message, ErrorStep::Disconnect, ErrorStep::Log});
        return 0;
    }
    ctx.deviceState.sequenceDataChanged = false;
    ctx.links.devices->backupAfterWrite(bk::Store::LightSeq);
    return 1;
}

// Fills the manager's device tree if that window is open, otherwise the tree passed in timerTree.
// Returns the number of sequences, or -1 without a connection or without a tree to fill.
int DataManagerWindow::List_DeviceKSQ(int timerTree) {
    Context &ctx = ctx_;
    const OpxApi *api = libraryWithHandle(ctx);
    if (!api) return -1;
    ctx.WriteSysLog("> OPX List_DeviceKSQ");
    gui::App &app = ctx.app;
    const bool manager = isOpen(ctx);
    int tree = -1;
    if (manager)
        tree = kGadDmDeviceTree;
    else if (timerTree >= 0 && app.gadgetExists(timerTree))
        tree = timerTree;
    if (tree < 0) return -1;
    Create_DataManagerPictures(app);
    app.clearItems(tree);
    // Only the tree outside the manager gets this entry; it takes index 0, so the listed entries
    // start at index 1 there.
    if (!manager) app.addTreeItem(tree, 0, "Keine Sequenz verwenden", kPicDmNone);

    const OPX_CONNECTION h = ctx.device.handle;
    int count = 0;
    if (api->OPX_ExamineLightSeqDB(h, "*.*.*.*", 2)) {
        // The library delivers media, groups and sequences as entry types 1, 2 and 3, which become
        // tree levels 0, 1 and 2. Items are appended in the order they arrive, so the nesting
        // relies on a parent coming before its children.
        while (api->OPX_NextLightSeq(h)) {
            const int32_t type = api->OPX_LightSeqEntryType(h);
            const std::string id = fromLibrary(api->OPX_LightSeqEntryID(h));
            std::string name = fromLibrary(api->OPX_LightSeqEntryName(h));
            const std::string medium = field(id, '.', 1);
            if (type == 1) {
                // The braces hold the code at each level: "{1}" for a medium, "{1.99}" for a group
                // and the full ID for a sequence. Remove_DeviceEntries passes the codes of groups
                // and sequences back to the library, so this format must not change on its own.
                app.addTreeItem(tree, 0, name + " {" + medium + "}", mediumPicture(medium));
            } else if (type == 2) {
                const std::string group = field(id, '.', 2);
                const bool individual = group == "99";
                if (individual) name = kIndividualGroup;
                app.addTreeItem(tree, 1, name + " {" + medium + "." + group + "}",
                                individual ? kPicDmIndividual : kPicDmGroup);
            } else if (type == 3) {
                app.addTreeItem(tree, 2, name + " {" + id + "}", kPicDmLocal);
                ++count;
            }
        }
        api->OPX_FinishLightSeqDB(h);
    } else {
        Report_LibraryError(ctx, kReportLogOnly);
    }
    const int n = app.countItems(tree);
    for (int i = 0; i < n; ++i) app.setItemExpanded(tree, i, true);
    if (manager)
        app.setText(kGadDmDeviceFrame, ctx.device.model + " [Belegt:" + std::to_string(count) +
                                           " / Frei:" + std::to_string(kDeviceCapacity - count) + "]");
    return count;
}

// Adds one sequence to the database in memory; the device itself changes only with
// Write_DeviceKSQ. Returns 1 on success, 0 when the elements or the library refuse it and -1
// without a connection. The callers set sequenceDataChanged and list the tree again. elements
// holds decimal codes separated by ";", of which the first count are used.
int DataManagerWindow::Add_DeviceSequence(const std::string &id, const std::string &name, int count,
                                          const std::string &elements, bool keepDeviceGroupName) {
    Context &ctx = ctx_;
    const OpxApi *api = libraryWithHandle(ctx);
    if (!api) return -1;
    // Group name: the individual group, the catalogue's name of the group, or the device's (a
    // group the catalogue does not list keeps its name, as does every group on a rename).
    const std::string medium = field(id, '.', 1);
    const std::string group = field(id, '.', 2);
    std::string groupName;
    if (group == "99") {
        groupName = kIndividualGroup;
    } else {
        // With keepDeviceGroupName the catalogue is skipped and the name stays empty here, so the
        // next line takes it from the device. The same happens for a group the catalogue does not
        // know.
        if (!keepDeviceGroupName) groupName = firstChars(catalogueGroupName(ctx, medium, group), kNameChars);
        if (groupName.empty()) groupName = deviceGroupName(*api, ctx.device.handle, medium, group);
    }

    // One byte per element. A code outside the element vocabulary would not survive the device's
    // four bits per element: such a sequence is refused whole.
    const std::vector<std::string> fields = splitAll(elements, ';');
    std::vector<uint8_t> bytes;
    // A negative count would turn into a huge size in the conversion, so it reserves nothing.
    bytes.reserve(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) {
        uint8_t code = 0;
        if (size_t(i) >= fields.size() || !elementCode(fields[size_t(i)], code)) {
            ctx.WriteSysLog("# Sequenz " + id + " enthält ungültige Elemente!");
            return 0;
        }
        bytes.push_back(code);
    }

    const OPX_CONNECTION h = ctx.device.handle;
    if (!api->OPX_AddLightSeq(h, id.c_str(), toLibrary(groupName).c_str(), toLibrary(name).c_str(),
                              bytes.data(), int32_t(bytes.size()), nullptr, 0)) {
        Report_LibraryError(ctx, kReportLogOnly);
        return 0;
    }
    // Read the sequence back.
    const int32_t length = api->OPX_GetLightSeqLen(h, id.c_str());
    int32_t date = 0;
    if (!api->OPX_GetLightSeqTime(h, id.c_str(), &date)) {
        Report_LibraryError(ctx, kReportLogOnly);
        return 0;
    }
    // One byte more than the reported length, so the buffer is not empty and data() points to real
    // storage even for length 0.
    std::vector<uint8_t> back(size_t(length > 0 ? length : 0) + 1);
    if (!api->OPX_GetLightSeqData(h, id.c_str(), back.data())) {
        Report_LibraryError(ctx, kReportLogged);
        return 0;
    }
    return 1;
}

// ---- window operations ----------------------------------------------------------------------------

void DataManagerWindow::Add_CatalogueSequences() {
    Context &ctx = ctx_;
    if (!libraryWithHandle(ctx) || !isOpen(ctx)) return;
    gui::App &app = ctx.app;
    const int tree = kGadDmCatalogueTree;
    ctx.deviceState.sequenceDataChanged = true;

    int medium = -1, group = -1, sequence = -1;
    std::string lastTaken;
    std::string readGroup;  // group code whose local group file the group lines hold
    FetchBatch batch;       // the groups downloaded for this add
    const int n = app.countItems(tree);
    // The loop also ends when the handle becomes 0, since the steps inside may lose the
    // connection.
    for (int i = 0; i < n && ctx.device.handle != 0; ++i) {
        const int level = app.itemLevel(tree, i);
        const bool checked = app.itemCheck(tree, i) == gui::Check::Checked;
        if (checked) {
            // medium, group and sequence hold the row that makes the following sequences count as
            // taken, or -1. With only a group at row 1 checked, group = 1 and the sequences in
            // rows 2 and 3 are taken; an unchecked group at row 4 sets group back to -1.
            if (level == 0) medium = i;
            if (level == 1) group = i;
            if (level == 2) sequence = i;
        } else if (level == 0) {
            // An unchecked medium ends the range of a checked one before it. If only a group was
            // checked, the next unchecked group row resets it, and in this tree a medium is
            // followed by a group before any sequence.
            if (medium >= 0 && group >= 0) medium = group = -1;
        } else if (level == 1) {
            // Under a checked medium an unchecked group is taken as well; without one it ends the
            // range of the group before.
            group = medium >= 0 ? i : -1;
        }
        if (level != 2 || (medium < 0 && group < 0 && sequence < 0)) continue;
        // A sequence's own check mark counts for this row only.
        sequence = -1;

        const std::string text = app.itemText(tree, i);
        const std::string id = itemId(text);
        const std::string name = firstChars(itemName(text), kNameChars);
        lastTaken = id;
        std::string line;
        if (app.itemColor(tree, i) == kNotLocalBlue) {
            line = Fetch_SequenceLine(ctx.catalogue, ctx.services, ctx.downloader, id, batch);
        } else {
            const std::string code = groupCodeOf(id);
            // The group file is read again only when the group changes, as neighbouring sequences
            // mostly share one. After a failed read the lines are cleared, so that those of the
            // group before are not searched, and readGroup stays empty, so the next sequence of
            // the group tries again.
            if (code != readGroup) {
                readGroup = ctx.catalogue.Read_GroupFile(code) == 1 ? code : std::string();
                if (readGroup.empty()) ctx.catalogue.groupLines().clear();
            }
            const std::string compact = compactId(id);
            for (const std::string &l : ctx.catalogue.groupLines())
                if (field(l, ';', 1) == compact) {
                    line = l;
                    break;
                }
        }
        if (line.empty()) continue;
        const std::string lenField = field(line, ';', 3);
        const size_t at = lenField.find("SeqLen=");
        if (at == std::string::npos) continue;
        const int64_t count = decimalValue(lenField.substr(at + 7));
        // The upper limit bounds the loop below and lets the count fit into an int for
        // Add_DeviceSequence.
        if (count < 1 || count > 100000) continue;
        const std::vector<std::string> fields = splitAll(line, ';');
        std::string elements;
        for (int64_t k = 0; k < count; ++k) {
            // splitAll counts from 0 while field counts from 1, so index 3 is the field right
            // after "SeqLen=". For "a;b;SeqLen=2;5;12" the count is 2, and indexes 3 and 4 give
            // "5;12;". A missing field is passed on as empty, which makes Add_DeviceSequence
            // refuse the sequence instead of storing it shortened.
            const size_t f = size_t(3 + k);
            elements += (f < fields.size() ? fields[f] : std::string()) + ";";
        }
        Add_DeviceSequence(id, name, int(count), elements);
    }

    ctx.catalogue.downloadedGroupLines().clear();
    if (!lastTaken.empty()) {
        const std::string code = groupCodeOf(lastTaken);
        // The path is built and the file removed only for a well-formed group code.
        if (isGroupCode(code)) removeFile(ctx.catalogue.downloadedGroupFilePath(code));
    }
    // Every group file of the batch goes, also those of groups whose fetch failed half-way.
    Finish_FetchBatch(ctx.catalogue, batch);
    List_DeviceKSQ();
}

void DataManagerWindow::Add_ShownSequence(const std::string &name, int medium) {
    Context &ctx = ctx_;
    if (!libraryWithHandle(ctx)) return;
    ctx.deviceState.sequenceDataChanged = true;
    const std::string id = newIndividualId(ctx, medium);
    if (id.empty()) return;
    const ShownSequence shown = Get_ShownSequence(ctx);
    // An empty or unselected slot adds nothing, yet the tree is still listed.
    if (!shown.codes.empty())
        Add_DeviceSequence(id, individualName(name), int(shown.codes.size()), elementText(shown.codes));
    List_DeviceKSQ();
}

void DataManagerWindow::Add_FileSequence(const std::string &path, int medium) {
    Context &ctx = ctx_;
    if (!libraryWithHandle(ctx)) return;
    // Set before the first change, so that closing the window asks about writing even if a later
    // step fails.
    ctx.deviceState.sequenceDataChanged = true;
    const std::string id = newIndividualId(ctx, medium);
    if (!id.empty()) {
        const std::string fileName = fileNamePart(path);
        const std::optional<std::string> bytes = readWholeFile(path);
        std::vector<uint8_t> codes;
        bool good = bytes.has_value();
        if (good) {
            LineReader reader(*bytes);
            std::string_view line;
            while (good && reader.readLine(line)) {
                if (line.empty()) continue;
                uint8_t code = 0;
                // Each line that is not blank carries its element code in the sixth field. The
                // first invalid code ends the reading, and the file is then refused whole, so no
                // partial sequence reaches the device.
                good = elementCode(std::string(splitField(line, ';', 6)), code);
                codes.push_back(code);
            }
        }
        if (!good)
            ctx.dialogs().message("Fehler! {" + fileName + "}", "Daten konnte nicht geladen werden!",
                                  gui::MsgIcon::Error);
        else if (!codes.empty())
            Add_DeviceSequence(id, individualName(fileName), int(codes.size()), elementText(codes));
    }
    List_DeviceKSQ();
}

void DataManagerWindow::Remove_DeviceEntries() {
    Context &ctx = ctx_;
    const OpxApi *api = libraryWithHandle(ctx);
    if (!api || !isOpen(ctx)) return;
    gui::App &app = ctx.app;
    const int tree = kGadDmDeviceTree;
    const OPX_CONNECTION h = ctx.device.handle;
    ctx.deviceState.sequenceDataChanged = true;

    std::string confirmed;  // medium code of the medium to remove whole, "" = none
    const int n = app.countItems(tree);
    // Deletions go to the library while the tree stays untouched until the listing at the end, so
    // n and the row indexes remain valid during the loop.
    for (int i = 0; i < n; ++i) {
        const int level = app.itemLevel(tree, i);
        const bool checked = app.itemCheck(tree, i) == gui::Check::Checked;
        const std::string text = app.itemText(tree, i);
        const std::string id = itemId(text);
        const std::string medium = id.substr(0, 1);
        // Only removing a whole medium asks for confirmation. On Yes its code stays in confirmed
        // and takes in the groups that follow; on any other answer the check mark is taken away
        // and confirmed is emptied.
        if (checked && level == 0 && medium != confirmed) {
            confirmed = medium;
            const gui::MsgResult r =
                ctx.dialogs().message("Medium entfernen!",
                                      "Soll das ganze Medium " + text +
                                          "\nmit allen enthaltenen Gruppen und Sequenzen entfernt werden?",
                                      gui::MsgIcon::Exclamation, gui::MsgButtons::YesNo);
            if (r != gui::MsgResult::Yes) {
                app.setItemCheck(tree, i, gui::Check::Unchecked);
                confirmed.clear();
            }
        }
        bool groupDeleted = false;
        if (checked && level == 1) {
            api->OPX_DeleteLightSeqGroup(h, id.c_str());
            groupDeleted = true;
        }
        if (checked && level == 2) api->OPX_DeleteLightSeq(h, id.c_str());
        if (!confirmed.empty()) {
            if (medium == confirmed) {
                // A medium is removed through its groups. After Yes for "{1}" the rows "{1.05}"
                // and "{1.99}" are deleted here even if unchecked; groupDeleted avoids a second
                // call for a group whose own check mark has just removed it. The row "{2}" then
                // clears confirmed.
                if (level == 1 && !groupDeleted) api->OPX_DeleteLightSeqGroup(h, id.c_str());
            } else {
                confirmed.clear();
            }
        }
    }
    List_DeviceKSQ();
}

// Renames by reading the sequence's codes and adding them again under the same ID with the new
// name. Returns -1 without a connection or without a stored length, -2 when the codes cannot be
// read and 0 when no sequence is selected. The result 1 also covers a cancelled, unchanged or
// refused name, so it does not prove a rename.
int DataManagerWindow::Rename_DeviceSequence() {
    Context &ctx = ctx_;
    const OpxApi *api = libraryWithHandle(ctx);
    if (!api) return -1;
    if (!isOpen(ctx)) return 0;
    gui::App &app = ctx.app;
    const int tree = kGadDmDeviceTree;
    const int item = app.state(tree);
    if (item < 0 || app.itemLevel(tree, item) != 2) return 0;
    const std::string text = app.itemText(tree, item);
    const std::string current = itemName(text);
    const std::string answer = ctx.dialogs().input(
        "Sequenz umbenennen", "Maximal " + std::to_string(kNameChars) + " Zeichen", current);
    if (answer.empty() || answer == current) return 1;
    // An item text is the name followed by the ID in braces, and both are read back from it. A
    // brace in the name would blur where the ID starts.
    if (answer.find('{') != std::string::npos) {
        ctx.dialogs().message("Eingabefehler!", "''" + answer + "''\nenthält unlerlaube Zeichen!",
                              gui::MsgIcon::Error);
        return 1;
    }
    ctx.deviceState.sequenceDataChanged = true;
    const std::string id = itemId(text);
    const OPX_CONNECTION h = ctx.device.handle;
    const int32_t length = api->OPX_GetLightSeqLen(h, id.c_str());
    if (length <= 0) return -1;
    std::vector<uint8_t> codes(static_cast<size_t>(length), 0);
    if (!api->OPX_GetLightSeqData(h, id.c_str(), codes.data())) {
        Report_LibraryError(ctx, kReportLogged);
        return -2;
    }
    // The tree shows what the library took (a full device refuses even the replacement), the
    // renamed sequence selected again.
    if (Add_DeviceSequence(id, answer, length, elementText(codes), true) == 1 && isOpen(ctx)) {
        List_DeviceKSQ();
        // The listing has rebuilt the tree and the old row index may no longer fit, so the
        // sequence is found again by its ID. The selection then decides the state of the rename
        // command, hence deviceSide afterwards.
        for (int i = 0; i < app.countItems(tree); ++i)
            if (app.itemLevel(tree, i) == 2 && itemId(app.itemText(tree, i)) == id) app.setState(tree, i);
        deviceSide(ctx);
    }
    return 1;
}

void DataManagerWindow::Choose_FileSequence() {
    Context &ctx = ctx_;
    if (ctx.device.handle == 0 || !isOpen(ctx)) return;
    DataManagerState &st = state_;
    const std::string folder = st.lastFileFolder.empty() ? ctx.path("Sequenz/") : st.lastFileFolder;
    const std::string path =
        ctx.dialogs().openFile("Datei Öffnen:", folder, "Lumivane-Sequenz (*.KSQ)|*.KSQ");
    if (path.empty()) return;
    const size_t slash = path.find_last_of('/');
    // The folder is kept with its final "/" and offered the next time, even if the chooser is
    // cancelled afterwards.
    if (slash != std::string::npos) st.lastFileFolder = path.substr(0, slash + 1);
    openChooser(ChooserFor::FileSequence, path);
}

// ---- sending the shown sequence -----------------------------------------------------------------

void DataManagerWindow::Send_ShownSequence() {
    Context &ctx = ctx_;
    const ShownSequence shown = Get_ShownSequence(ctx);
    if (shown.codes.empty()) return;
    std::vector<uint8_t> bytes;
    bytes.reserve(shown.codes.size());
    // The direct transfer expects the codes shifted by 20: code 0 goes out as 20 and code 13 as
    // 33.
    for (uint8_t c : shown.codes) bytes.push_back(uint8_t(c + 20));
    const std::string number = std::to_string(shown.number);
    // As in Write_DeviceKSQ, nothing is sent when the backup step does not succeed.
    if (!ctx.links.devices->backupBeforeWrite(bk::Store::MicroSequence)) return;
    const int r = ctx.links.devices->directAccess().writeSequence(number, bytes.data(), bytes.size());
    if (r == 1)
        ctx.dialogs().message("microKORVEX",
                              "Sequenz " + number + " " + shown.text + " wurde erfolgreich übertragen",
                              gui::MsgIcon::Information);
    else
        ctx.dialogs().message("microKORVEX",
                              "Fehler beim übertagen von Sequenz " + number + " " + shown.text + " !",
                              gui::MsgIcon::Error);
}

// Takes one of two ways. A device with the direct sequence capability gets the codes at once. For
// others the sequence goes through the manager: open it if needed, ask for a name, choose the
// medium, then add to the database in memory, which still has to be written.
void DataManagerWindow::Transfer_ShownSequence() {
    Context &ctx = ctx_;
    if (ctx.device.kind().has(common::kCapDirectSequence)) {
        ctx.WriteSysLog("> SendKSQ --> " + ctx.device.model);
        Send_ShownSequence();
        return;
    }
    ctx.WriteSysLog("> KSQ_DisplayToDevice");
    if (!isOpen(ctx)) Open_DataManager("> Open_Window_KSQ_TRansfer");
    // Opening can fail without a device or when the device is lost during the read, so the window
    // is checked again.
    if (!isOpen(ctx)) return;
    std::string text = Get_ShownSequence(ctx).text;
    const std::string generated = "Generierte Behandlungssequenz aus";
    // Each pass removes one occurrence and shortens the text, so the loop ends.
    for (size_t at; (at = text.find(generated)) != std::string::npos;) text.erase(at, generated.size());
    text = firstChars(text, kNameChars);
    const std::string answer = ctx.dialogs().input(
        "Sequenzname:", "Name der Sequenz (wird auf max. " + std::to_string(kNameChars) + " Zeichen Gekürzt)",
        text);
    if (answer.empty()) return;
    openChooser(ChooserFor::ShownSequence, answer);
}

// ---- the medium and group chooser ----------------------------------------------------------------

void DataManagerWindow::openChooser(ChooserFor what, const std::string &argument) {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    DataManagerState &st = state_;
    // The method returns while the chooser is still open. What is to be added and its argument, a
    // file path or a sequence name, wait in the state until chooserOk picks them up.
    st.chooserFor = what;
    st.chooserArgument = argument;
    Create_DataManagerPictures(app);
    app.openWindow(kWinChooser, {0, 0, 341, 428}, "KORVEX", gui::kWinCentered | gui::kWinSystemMenu,
                   kWinDataManager);
    app.addFrame(kWinChooser, 423, {10, 5, 321, 375}, "Auswahl Medium und Gruppe:");
    app.addTree(kWinChooser, kGadChooserTree, {20, 25, 301, 345}, gui::kTreeAlwaysShowSelection);
    app.addButton(kWinChooser, kGadChooserOk, {60, 390, 100, 28}, "Ok");
    app.addButton(kWinChooser, kGadChooserCancel, {180, 390, 100, 28}, "Abbrechen");
    app.setEnabled(kGadChooserOk, false);
    // Only the media: their position, counted from 1, is the medium number.
    for (const char *code : {"1", "2", "3", "4"})
        app.addTreeItem(kGadChooserTree, 0, mediumName(code), mediumPicture(code));
}

void DataManagerWindow::chooserOk() {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    DataManagerState &st = state_;
    const int item = app.state(kGadChooserTree);
    if (item < 0) return;
    // The tree holds only the four media in the order of their codes, so the row index plus one is
    // the medium: row 2, "Tier", gives medium 3.
    const int medium = item + 1;
    const ChooserFor what = st.chooserFor;
    const std::string argument = st.chooserArgument;
    // The purpose is cleared before the work starts, so another Ok while a message box of the
    // operation is open finds Nothing and adds no second copy.
    st.chooserFor = ChooserFor::Nothing;
    if (what == ChooserFor::ShownSequence) Add_ShownSequence(argument, medium);
    if (what == ChooserFor::FileSequence) Add_FileSequence(argument, medium);
    // Adding has rebuilt the device tree, which drops its check marks and selection, so the
    // controls have to follow.
    if (isOpen(ctx)) deviceSide(ctx);
    app.closeWindow(kWinChooser);
}

// ---- the window's table -------------------------------------------------------------------------------

void DataManagerWindow::route(Router &r) {
    Context &ctx = ctx_;
    r.onCommand(kCmdSequenceData, [this](const gui::Event &) { Open_DataManager(); });
    r.onCommands({kCmdSendToDevice, kTbSend}, [this](const gui::Event &) { Transfer_ShownSequence(); });
    // The window's own commands, while it is open; after those on the device tree its commands
    // and the remove button follow the tree.
    const auto whileOpen = [this](std::function<void()> operation) {
        // The operation is captured by value, because the parameter is gone by the time the router
        // calls the handler. Whether the window is open is tested at each event, not when the
        // table is set up.
        return [this, operation](const gui::Event &) {
            if (isOpen(ctx_)) operation();
        };
    };
    const auto onDeviceTree = [this](std::function<void()> operation) {
        return [this, operation](const gui::Event &) {
            if (!isOpen(ctx_)) return;
            operation();
            // Tested a second time, since the window may have been closed while the operation ran,
            // and deviceSide reads its tree.
            if (isOpen(ctx_)) deviceSide(ctx_);
        };
    };
    r.onCommand(kCmdDmAdd, onDeviceTree([this] { Add_CatalogueSequences(); }));
    r.onCommand(kCmdDmRemove, onDeviceTree([this] { Remove_DeviceEntries(); }));
    r.onCommand(kCmdDmRename, onDeviceTree([this] { Rename_DeviceSequence(); }));
    r.onCommand(kCmdDmClose, whileOpen([this] { Close_DataManager(); }));
    r.onCommands({kCmdDmRefresh, kTbDmWrite}, whileOpen([this] { Write_DeviceKSQ(); }));
    r.onCommands({kCmdDmAddFromFile, kTbDmAddFromFile}, whileOpen([this] { Choose_FileSequence(); }));
    r.onCommands({kCmdDmHelp, kTbDmHelp, kKeyDmHelp},
                 helpCommand(ctx, "KORVEX/KORVEX_DeviceSequenzdaten.htm"));

    r.onGadget(kGadDmCatalogueTree, [&ctx](const gui::Event &) {
        if (isOpen(ctx)) catalogueSide(ctx);
    });
    r.onGadget(kGadDmDeviceTree, [&ctx](const gui::Event &) {
        if (isOpen(ctx)) deviceSide(ctx);
    });
    const auto onClick = [](Handler handler) {
        return [handler](const gui::Event &e) {
            if (e.type == gui::GadgetEvent::Click) handler(e);
        };
    };
    r.onGadget(kGadDmAddButton, onClick(onDeviceTree([this] { Add_CatalogueSequences(); })));
    r.onGadget(kGadDmRemoveButton, onClick(onDeviceTree([this] { Remove_DeviceEntries(); })));
    // The close box takes the same way as the menu command, so unsaved changes are asked about and
    // Cancel leaves the window open.
    r.onClose(kWinDataManager, [this](const gui::Event &) { Close_DataManager(); });

    // The medium and group chooser (17).
    r.onGadget(kGadChooserTree, [&ctx](const gui::Event &e) {
        // Ok becomes available only with a selected medium; chooserOk still tests the selection
        // itself.
        if (e.type == gui::GadgetEvent::ItemSelected || e.type == gui::GadgetEvent::Click)
            ctx.app.setEnabled(kGadChooserOk, ctx.app.state(kGadChooserTree) >= 0);
    });
    r.onGadget(kGadChooserOk, [this](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::Click && ctx_.app.windowExists(kWinChooser)) chooserOk();
    });
    r.onGadget(kGadChooserCancel, [&ctx](const gui::Event &) { ctx.app.closeWindow(kWinChooser); });
    r.onClose(kWinChooser, [&ctx](const gui::Event &e) { ctx.app.closeWindow(e.window); });
}

}  // namespace wb
