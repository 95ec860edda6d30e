#include "catalogue/database_window.h"

#include <algorithm>
#include <optional>

#include "catalogue/catalogue_search.h"
#include "catalogue/notes.h"
#include "core/context.h"
#include "core/elements.h"
#include "core/help.h"
#include "core/ids.h"
#include "core/ksq_format.h"
#include "core/links.h"
#include "core/local_sequence.h"
#include "core/online_catalogue.h"
#include "core/router.h"
#include "core/sequence_list.h"

namespace wb {

namespace {

constexpr const char *kFoundSuffix = " Photonensequenzen gefunden";
constexpr const char *kNoInformation = "Zur Zeit noch keine weitere Information verfügbar!";

// Strings that differ only in case compare as equal, so a stable sort keeps them in their given
// order.
bool lessNoCase(const std::string &a, const std::string &b) {
    return searchUpper(a) < searchUpper(b);
}

// Empty fields are kept and the part after the last separator is always added: "a,,b" gives "a",
// "" and "b", and an empty text gives one empty item. The result is therefore never empty.
std::vector<std::string> splitAll(std::string_view text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t p = text.find(sep, start);
        out.emplace_back(
            text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    return out;
}

std::string lineName(std::string_view line) {
    return std::string(splitField(line, '.', 5));
}

std::string lineId(std::string_view line) {
    return std::string(lineIdOf(line));
}

// Walks the whole list until the first 11 characters match, so it suits single rows rather than
// loops over many. An ID of any other length could match no line and is turned away before the
// walk. The line is returned as a copy and does not depend on the list staying in place.
std::optional<std::string> catalogueLineOf(Context &ctx, const std::string &id) {
    if (id.size() != 11) return std::nullopt;
    for (std::string_view line : ctx.catalogue.sequences())
        if (line.substr(0, 11) == id) return std::string(line);
    return std::nullopt;
}

// ---- pictures ---------------------------------------------------------------------------------

void square(gui::App &app, int image, gui::Rgb fill, gui::Rgb mark, bool arrow, bool note) {
    // Pictures are made once and found again by their number, so createPictures can run at each
    // opening of the window.
    if (app.imageExists(image)) return;
    if (!app.createImage(image, 16, 16, gui::kWhite)) return;
    gui::Painter p = app.imagePainter(image);
    p.box(2, 2, 12, 12, fill);
    p.rect(2, 2, 12, 12, gui::kBlack);
    if (arrow) {
        // A downward arrow into a tray.
        p.box(7, 3, 2, 7, mark);
        // Four lines, each shorter by one at both ends, form the arrow head: from x 4 to 11 at y 7
        // down to x 7 to 8 at y 10. The tray line follows at y 12.
        for (int i = 0; i < 4; ++i) p.line(4 + i, 7 + i, 11 - i, 7 + i, mark);
        p.line(4, 12, 11, 12, mark);
    } else {
        p.box(5, 5, 6, 6, mark);
    }
    if (note) {
        p.box(9, 1, 6, 7, {255, 250, 190});
        p.rect(9, 1, 6, 7, gui::kBlack);
        p.line(10, 3, 13, 3, gui::kBlack);
        p.line(10, 5, 13, 5, gui::kBlack);
    }
}

void createPictures(gui::App &app) {
    square(app, kPicDbDownload, {225, 235, 250}, {30, 90, 190}, true, false);
    square(app, kPicDbLocal, {215, 240, 215}, {40, 150, 70}, false, false);
    square(app, kPicDbLocalNote, {215, 240, 215}, {40, 150, 70}, false, true);
    square(app, kPicDbGroup102, {240, 220, 250}, {140, 60, 170}, false, false);
    square(app, kPicDbGroup104, {250, 240, 210}, {210, 150, 30}, false, false);
    square(app, kPicDbGroup107, {250, 220, 220}, {190, 40, 40}, false, false);
    square(app, kPicDbSubstance, {235, 235, 235}, {110, 110, 110}, false, false);
    square(app, kPicDbHuman, {250, 230, 210}, {220, 120, 60}, false, false);
    square(app, kPicDbAnimal, {230, 220, 200}, {140, 100, 50}, false, false);
    square(app, kPicDbPlant, {220, 245, 220}, {30, 130, 40}, false, false);
}

// ---- controls ---------------------------------------------------------------------------------

void enableSearch(Context &ctx, bool enable) {
    // The tool bar button and the button in the window are switched together. searchEnabled asks
    // only the tool bar button, so a change that bypasses this function would let the two
    // disagree.
    ctx.app.setToolBarButtonEnabled(kToolBarDatabase, kCmdDbSearch, enable);
    ctx.app.setEnabled(kGadDbSearchButton, enable);
}

bool searchEnabled(Context &ctx) {
    return ctx.app.toolBarButtonEnabled(kToolBarDatabase, kCmdDbSearch);
}

// "Alle Auswählen" follows the download command: without a downloadable row there is no box to
// check either.
void enableDownload(Context &ctx, bool enable) {
    ctx.app.setToolBarButtonEnabled(kToolBarDatabase, kCmdDbDownload, enable);
    ctx.app.setEnabled(kGadDbSelectAll, enable);
}

void enableRowCommands(Context &ctx, bool enable) {
    ctx.app.setToolBarButtonEnabled(kToolBarDatabase, kCmdDbOpen, enable);
    ctx.app.setToolBarButtonEnabled(kToolBarDatabase, kCmdDbDelete, enable);
}

// Opening and deleting need a selected row, so both commands go off with the rows.
void clearList(Context &ctx) {
    ctx.app.clearItems(kGadDbList);
    enableRowCommands(ctx, false);
}

// Fills the group box with the groups of the chosen medium and selects `group`.
void fillGroups(Context &ctx, int medium, int group) {
    gui::App &app = ctx.app;
    app.clearItems(kGadDbGroup);
    const auto &media = ctx.catalogue.media();
    // A medium line that is empty is treated like no medium, because its first character is read
    // below as the code its groups must begin with.
    if (medium < 0 || medium >= int(media.size()) || media[size_t(medium)].empty()) {
        app.setEnabled(kGadDbGroup, false);
        app.setEnabled(kGadDbInGroup, false);
        return;
    }
    // A group belongs to the medium when both lines begin with the same character. Each item text
    // starts with the group's 5-character prefix, which chosenGroupPrefix later cuts off again;
    // the two must keep the same length.
    const char code = media[size_t(medium)][0];
    for (const auto &line : ctx.catalogue.groups())
        if (!line.empty() && line[0] == code)
            app.addItem(kGadDbGroup, line.substr(0, 5) + std::string(splitField(line, '.', 3)));
    app.setEnabled(kGadDbGroup, true);
    // A remembered position may lie beyond the groups now listed; it then becomes "none chosen".
    // The group option is enabled from the state read back, so it is available only with a real
    // choice.
    if (group >= app.countItems(kGadDbGroup)) group = -1;
    app.setState(kGadDbGroup, group);
    app.setEnabled(kGadDbInGroup, app.state(kGadDbGroup) >= 0);
}

// The chosen group's prefix ("1.07."), empty when none is chosen.
std::string chosenGroupPrefix(Context &ctx) {
    // A disabled box counts as no choice, even if it still has a state. Callers take the empty
    // result as "no group".
    gui::App &app = ctx.app;
    if (!app.enabled(kGadDbGroup)) return {};
    const int g = app.state(kGadDbGroup);
    if (g < 0) return {};
    return app.itemText(kGadDbGroup, g).substr(0, 5);
}

// Position 0 is the blank entry that Open_DatabaseWindow puts first and -1 means nothing chosen,
// so only positions from 1 on name an indication.
std::string chosenIndication(Context &ctx) {
    const int i = ctx.app.state(kGadDbIndication);
    if (i < 1 || !ctx.app.enabled(kGadDbIndication)) return {};
    return ctx.app.itemText(kGadDbIndication, i);
}

void attachSearchBalloon(Context &ctx) {
    ctx.app.setBalloonTip(kGadDbList, "Indikation",
                          "Klicken Sie auf die entsprechende Zeile um mehr Informationen zu erhalten.",
                          gui::MsgIcon::Information);
}

// The result rows show the lines of the catalogue as it was when they were listed: the list asks
// for the name and the ID of the rows it shows.
void showCatalogueLines(Context &ctx) {
    // The callback holds its own share of the list. Reading the index again puts a new list into
    // the store, but the line numbers of the rows shown still refer to this one.
    std::shared_ptr<const SequenceList> lines = ctx.catalogue.sequenceSnapshot();
    ctx.app.setItemSource(kGadDbList, [lines](uint32_t line, int column) -> std::string {
        if (line >= lines->size()) return {};
        const std::string_view text = (*lines)[line];
        return column == 0 ? lineName(text) : column == 1 ? lineId(text) : std::string();
    });
}

// The ID is read from the row's second column, so this works for rows filled by the callback as
// well as for one rewritten after a deletion.
std::string rowId(Context &ctx, int row) {
    return ctx.app.itemText(kGadDbList, row, 1);
}

std::string rowName(Context &ctx, int row) {
    return ctx.app.itemText(kGadDbList, row, 0);
}

void showRowBalloon(Context &ctx, int row) {
    if (row < 0) return;
    const std::optional<std::string> line = catalogueLineOf(ctx, rowId(ctx, row));
    // The name comes from the row, the indications from the catalogue as it is now. An ID no
    // longer found there passes a null pointer, which gives the "no information" text.
    ctx.app.setBalloonTip(kGadDbList, rowName(ctx, row), indicationBalloonText(line ? &*line : nullptr),
                          gui::MsgIcon::Information);
}

}  // namespace

// ---- helpers ----------------------------------------------------------------------------------

std::string indicationBalloonText(const std::string *catalogueLine) {
    if (!catalogueLine) return kNoInformation;
    // Splits the indications at commas and puts each on its own line. Three or more are sorted
    // without regard to case, so "b,A,c" becomes A, b, c; one or two keep their order, so "b,A"
    // stays b, A. A first item of "?" stands for no information.
    std::vector<std::string> items = splitAll(splitField(*catalogueLine, '.', 6), ',');
    if (items.empty() || items.front() == "?") return kNoInformation;
    if (items.size() > 2) std::stable_sort(items.begin(), items.end(), lessNoCase);
    std::string text;
    for (const auto &i : items) text += i + "\n";
    return text;
}

int groupPicture(const std::string &sequenceId) {
    // The three groups with a picture of their own are tested before the first digit, since they
    // would otherwise fall under '1': "1.07." gives kPicDbGroup107, while "1.03." gives
    // kPicDbSubstance. An empty ID becomes a blank in the switch and ends at the download picture.
    const std::string prefix = sequenceId.substr(0, 5);
    if (prefix == "1.02.") return kPicDbGroup102;
    if (prefix == "1.04.") return kPicDbGroup104;
    if (prefix == "1.07.") return kPicDbGroup107;
    switch (prefix.empty() ? ' ' : prefix[0]) {
        case '1':
            return kPicDbSubstance;
        case '2':
            return kPicDbHuman;
        case '3':
            return kPicDbAnimal;
        case '4':
            return kPicDbPlant;
        default:
            return kPicDbDownload;
    }
}

// ---- window -----------------------------------------------------------------------------------

bool DatabaseWindow::isOpen() const {
    return ctx_.app.windowExists(kWinSequenceDatabase);
}

void DatabaseWindow::setSearchOption(bool inGroup) {
    ctx_.app.setState(kGadDbAllSequences, inGroup ? 0 : 1);
    ctx_.app.setState(kGadDbInGroup, inGroup ? 1 : 0);
    search_.inGroup = inGroup;
}

void DatabaseWindow::rememberSearch() {
    gui::App &app = ctx_.app;
    DatabaseSearchState &s = search_;
    s.medium = app.state(kGadDbMedium);
    s.group = app.state(kGadDbGroup);
    s.indication = app.state(kGadDbIndication);
    s.keyword = app.text(kGadDbKeyword);
    s.inGroup = app.state(kGadDbInGroup) == 1;
    s.indicationOnly = app.state(kGadDbIndicationOnly) == 1;
}

// Lists the chosen group with the rules of "Nur in der Gruppe".
void DatabaseWindow::listGroup(const std::string &prefix) {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    clearList(ctx);
    const std::vector<uint32_t> hits =
        searchGroup(ctx.catalogue.sequences(), prefix, searchUpper(chosenIndication(ctx)),
                    searchUpper(app.text(kGadDbKeyword)), app.state(kGadDbIndicationOnly) == 1);
    const int downloadable = Add_ResultRows(hits, 0);
    if (app.countItems(kGadDbList) == 0) app.setText(kGadDbResultFrame, "Keine Photonensequenzen gefunden");
    enableDownload(ctx, downloadable > 0);
    attachSearchBalloon(ctx);
}

void DatabaseWindow::listWholeCatalogue() {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    enableDownload(ctx, false);
    clearList(ctx);
    const SequenceList &lines = ctx.catalogue.sequences();
    const std::vector<uint32_t> hits =
        searchWholeCatalogue(lines, searchUpper(chosenIndication(ctx)), searchUpper(app.text(kGadDbKeyword)));
    // Every hit without check box; a local one shows the picture of its group. The pictures are
    // told when the rows are shown, from the local sequences as they are now.
    auto local = std::make_shared<const LocalIdSet>(ctx.catalogue.localIndex());
    std::shared_ptr<const SequenceList> snapshot = ctx.catalogue.sequenceSnapshot();
    showCatalogueLines(ctx);
    app.setItemImageSource(kGadDbList, [local, snapshot](uint32_t line) {
        if (line >= snapshot->size() || !local->mayHold(snapshot->idTag(line))) return int(kPicDbDownload);
        const std::string_view id = lineIdOf((*snapshot)[line]);
        return local->find(id, snapshot->idTag(line)) == LocalIdSet::NotLocal ? int(kPicDbDownload)
                                                                              : groupPicture(std::string(id));
    });
    app.addSourcedItems(kGadDbList, hits, gui::Check::None);
    app.setText(kGadDbResultFrame, std::to_string(app.countItems(kGadDbList)) + kFoundSuffix);
    attachSearchBalloon(ctx);
}

void DatabaseWindow::Open_DatabaseWindow() {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    if (isOpen()) {
        app.activateWindow(kWinSequenceDatabase);
        return;
    }
    ctx.WriteSysLog("> Open_Window_KSQ_Database");
    createPictures(app);
    const int w = kWinSequenceDatabase;
    app.openWindow(w, {275, 217, 600, 399},
                   "Lumivane Sequenz Datenbank:", gui::kWinMinimize | gui::kWinInvisible);
    app.setWindowIcon(w, kPicDbDownload);
    const int t = kToolBarDatabase;
    app.createToolBar(t, w);
    app.addToolBarButton(t, kCmdDbSearch, gui::kImageFind, "suchen");
    app.addToolBarButton(t, kCmdDbOpen, gui::kImageOpen, "Öffnen");
    app.addToolBarSeparator(t);
    app.addToolBarButton(t, kCmdDbDownload, kPicDbDownload, "Download");
    app.addToolBarButton(t, kCmdDbDelete, gui::kImageDelete, "Locale Sequenz löschen");
    app.addToolBarSeparator(t);
    app.addToolBarButton(t, kCmdDbHelp, gui::kImageHelp, "Hilfe");
    app.addShortcut(w, "Return", kKeyDbSearch);
    app.addShortcut(w, "F1", kKeyDbHelp);

    app.addFrame(w, kGadDbMediumFrame, {10, 35, 220, 45}, "Medium:");
    app.addComboBox(w, kGadDbMedium, {15, 50, 210, 21});
    app.addFrame(w, kGadDbGroupFrame, {10, 90, 220, 45}, "Gruppe:");
    app.addComboBox(w, kGadDbGroup, {15, 105, 210, 21});
    app.addFrame(w, kGadDbIndicationFrame, {10, 145, 220, 45}, "Indikation:");
    app.addComboBox(w, kGadDbIndication, {15, 160, 210, 21});
    app.addFrame(w, kGadDbKeywordFrame, {10, 200, 220, 45}, "Stichwort:");
    app.addStringField(w, kGadDbKeyword, {15, 215, 210, 20}, "");
    app.addFrame(w, kGadDbOptionsFrame, {10, 250, 220, 115}, "Suchoptionen:");
    app.addOption(w, kGadDbAllSequences, {20, 270, 110, 15}, "In allen Sequenzen", 15);
    app.addOption(w, kGadDbInGroup, {20, 290, 105, 15}, "Nur in der Gruppe", 15);
    app.addCheckBox(w, kGadDbIndicationOnly, {20, 310, 155, 15}, "Nur in Indikation suchen");
    app.addButton(w, kGadDbSearchButton, {20, 335, 70, 25}, "Suchen");
    app.addFrame(w, kGadDbResultFrame, {240, 35, 355, 330}, "Suchergebnis:");
    app.addListView(w, kGadDbList, {245, 50, 345, 290}, "Sequenz", 240,
                    gui::kListCheckBoxes | gui::kListFullRowSelect | gui::kListGridLines);
    app.addColumn(kGadDbList, "ID", 100);
    app.addCheckBox(w, kGadDbSelectAll, {250, 345, 100, 15}, "Alle Auswählen");

    // 1. Nothing to open, search, delete or download yet.
    enableRowCommands(ctx, false);
    enableSearch(ctx, false);
    enableDownload(ctx, false);

    // 2. Media and the groups of the remembered medium.
    const DatabaseSearchState s = search_;
    for (const auto &m : ctx.catalogue.media()) app.addItem(kGadDbMedium, m);
    app.setState(kGadDbMedium, s.medium < app.countItems(kGadDbMedium) ? s.medium : -1);
    fillGroups(ctx, app.state(kGadDbMedium), s.group);

    // 3. Indications.
    const std::vector<std::string> &indications = ctx.catalogue.sequences().indications();
    if (!indications.empty()) {
        app.addItem(kGadDbIndication, "");
        app.addItems(kGadDbIndication, indications);
        app.setEnabled(kGadDbIndication, true);
        app.setState(kGadDbIndication, s.indication < app.countItems(kGadDbIndication) ? s.indication : -1);
    } else {
        app.setEnabled(kGadDbIndication, false);
    }

    // 4. Keyword and options.
    app.setText(kGadDbKeyword, s.keyword);
    setSearchOption(s.inGroup && app.state(kGadDbGroup) >= 0);
    app.setState(kGadDbIndicationOnly, s.indicationOnly ? 1 : 0);
    rememberSearch();

    app.showWindow(w);
    // 5. A remembered search is repeated.
    if (app.state(kGadDbGroup) >= 0 || app.state(kGadDbIndication) > 0 || !s.keyword.empty()) {
        enableSearch(ctx, true);
        Search_Catalogue();
    }
}

void DatabaseWindow::Search_Catalogue() {
    Context &ctx = ctx_;
    if (!isOpen()) return;
    const std::string prefix = chosenGroupPrefix(ctx);
    if (ctx.app.state(kGadDbInGroup) == 1 && !prefix.empty())
        listGroup(prefix);
    else
        listWholeCatalogue();
}

int DatabaseWindow::Add_ResultRows(const std::vector<uint32_t> &lines, int downloadable) {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    const SequenceList &list = ctx.catalogue.sequences();
    // A row with the download picture and an unchecked box, counted; a local one instead with the
    // local picture (with or without note) and no box, not counted.
    const LocalIdSet local(ctx.catalogue.localIndex());
    std::vector<gui::SourcedItem> rows(lines.size());
    for (size_t k = 0; k < lines.size(); ++k) {
        rows[k].key = lines[k];
        const uint32_t tag = list.idTag(lines[k]);
        const LocalIdSet::Kind kind =
            local.mayHold(tag) ? local.find(lineIdOf(list[lines[k]]), tag) : LocalIdSet::NotLocal;
        rows[k].image = kind == LocalIdSet::NotLocal ? kPicDbDownload
                        : kind == LocalIdSet::Local  ? kPicDbLocal
                                                     : kPicDbLocalNote;
        rows[k].check = kind == LocalIdSet::NotLocal ? gui::Check::Unchecked : gui::Check::None;
        if (kind == LocalIdSet::NotLocal) ++downloadable;
    }
    showCatalogueLines(ctx);
    app.setItemImageSource(kGadDbList, nullptr);
    app.addSourcedItems(kGadDbList, rows);
    app.setText(kGadDbResultFrame, std::to_string(app.countItems(kGadDbList)) + kFoundSuffix);
    return downloadable;
}

int DatabaseWindow::Open_CatalogueSequence() {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    if (!isOpen()) return 0;
    const int row = app.state(kGadDbList);
    if (row < 0) return 0;
    const std::string id = rowId(ctx, row);
    const std::string name = rowName(ctx, row);
    // The new sequence is taken beside the open ones, so that nothing changes when it cannot be
    // opened, not even when it was to replace the third sequence.
    SequencesLink &slots = *ctx.links.sequences;
    std::vector<SequenceElement> elements = slots.openElements();
    int count = slots.openSequenceCount();
    if (count >= 3) {
        gui::MsgResult r = ctx.dialogs().message(
            "Hinweis!",
            "Es sind schon 3 Sequenzen geöffnet!\nSoll die letzte Sequenz geschlossen werden um die Neue "
            "anzuzeigen?",
            gui::MsgIcon::Question, gui::MsgButtons::YesNo);
        if (r != gui::MsgResult::Yes) return 0;
        std::erase_if(elements, [](const SequenceElement &e) { return e.slot >= 3; });
        count = 2;
    }
    ctx.WriteSysLog("> Sequenz aus Datenbank öffnen " + id);
    CatalogueStore &store = ctx.catalogue;
    const std::string code = groupCodeOfId(id);
    auto fail = [&] {
        store.groupLines().clear();
        ctx.WriteSysLog("# Sequenz konnte nicht geöffnet werden " + id);
        return 0;
    };
    if (localIndexPosition(store.localIndex(), id) < 0) {
        app.markItem(kGadDbList, row, gui::Check::Checked);
        // Only rows of this group can come with its group file; an ID of another group would
        // stay in the local index without its line.
        std::vector<std::string> checked;
        for (int r = 0; r < app.countItems(kGadDbList); ++r)
            if (app.itemCheck(kGadDbList, r) == gui::Check::Checked && groupCodeOfId(rowId(ctx, r)) == code)
                checked.push_back(rowId(ctx, r));
        if (Download_Sequences(store, ctx.services, ctx.downloader, code, checked) == 0) return fail();
        // Not taken over: the import has said why.
        if (localIndexPosition(store.localIndex(), id) < 0) return fail();
    }
    // A damaged or missing line is told, the same way as the sequence doctor tells it.
    const auto codes = Read_LocalSequence(store, ctx.services, ctx.downloader, id);
    if (!codes) return fail();
    const std::string compact = compactId(id);
    ++count;
    const int32_t number = int32_t(decimalValue(compact));
    for (uint8_t c : *codes) {
        SequenceElement e;
        e.number = number;
        e.slot = uint8_t(count);
        e.code = c;
        e.timeStamp = ctx.now();
        e.name = name;
        elements.push_back(std::move(e));
    }
    store.groupLines().clear();
    // The slot's title and first rows, the run list, the drawing with the legend, and the main
    // window's commands for the open sequences.
    slots.takeOpenedSequence(std::move(elements), count, name);
    ctx.WriteSysLog("* Sequenz geöffnet " + id);
    rememberSearch();
    app.closeWindow(kWinSequenceDatabase);
    return 1;
}

void DatabaseWindow::Download_CheckedSequences() {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    const std::string prefix = chosenGroupPrefix(ctx);
    if (prefix.empty()) return;
    const std::string code = compactId(prefix);
    std::vector<std::string> checked;
    for (int r = 0; r < app.countItems(kGadDbList); ++r)
        if (app.itemCheck(kGadDbList, r) == gui::Check::Checked) checked.push_back(rowId(ctx, r));
    ctx.WriteSysLog("> Download Sequenzen der Gruppe " + code);
    const int result = Download_Sequences(ctx.catalogue, ctx.services, ctx.downloader, code, checked);
    if (result != 0 && isOpen()) {
        const std::string now = chosenGroupPrefix(ctx);
        if (!now.empty()) listGroup(now);
    }
    ctx.catalogue.groupLines().clear();
}

void DatabaseWindow::Delete_SelectedLocalSequence() {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    const int row = app.state(kGadDbList);
    if (row < 0) return;
    if (app.windowExists(kWinNotes)) {
        ctx.dialogs().message("Hinweis!",
                              "Eine Notiz ist noch geöffnet!\nDiese muß zuert geschlossen werden, bevor Sie "
                              "diese Sequenz entfernen können!",
                              gui::MsgIcon::Information);
        return;
    }
    const std::string id = rowId(ctx, row);
    const std::string name = rowName(ctx, row);
    if (ctx.dialogs().message("Entfernen!",
                              "Soll die lokale Sequenz " + name + " von Ihrem Computer entfernt werden?",
                              gui::MsgIcon::Exclamation, gui::MsgButtons::YesNo) != gui::MsgResult::Yes)
        return;
    ctx.WriteSysLog("> Lokale Sequenz entfernen " + id);
    const int result = Delete_LocalSequence(ctx.catalogue, ctx.services, id);
    ctx.catalogue.groupLines().clear();
    if (result == 0) {
        ctx.WriteSysLog("# Sequenz konnte nicht entfernt werden " + id);
        ctx.dialogs().message("Fehler!", "Sequenz konnte nicht entfernt werden!", gui::MsgIcon::Error);
        return;
    }
    if (result != 1) return;
    ctx.WriteSysLog("* Sequenz entfernt " + id);
    // The row becomes a catalogue row again, in place and still selected.
    const std::optional<std::string> line = catalogueLineOf(ctx, id);
    app.setItemImage(kGadDbList, row, kPicDbDownload);
    if (line) {
        app.setItemText(kGadDbList, row, lineName(*line), 0);
        app.setItemText(kGadDbList, row, lineId(*line), 1);
    }
    if (app.state(kGadDbInGroup) == 1) {
        app.markItem(kGadDbList, row, gui::Check::Unchecked);
        enableDownload(ctx, true);
    } else {
        app.setItemCheck(kGadDbList, row, gui::Check::None);
    }
    app.setState(kGadDbList, row);
}

void DatabaseWindow::Close_DatabaseWindow() {
    if (!isOpen()) return;
    rememberSearch();
    ctx_.app.closeWindow(kWinSequenceDatabase);
}

// ---- routing ----------------------------------------------------------------------------------

void DatabaseWindow::route(Router &r) {
    Context &ctx = ctx_;
    const auto when = [this](auto action) {
        return [this, action](const gui::Event &) {
            if (isOpen()) action();
        };
    };
    r.onCommands({kCmdOpenDatabase, kTbDatabase}, [this](const gui::Event &) { Open_DatabaseWindow(); });
    r.onCommand(kCmdDbOpen, when([this] { Open_CatalogueSequence(); }));
    r.onCommands({kCmdDbSearch, kKeyDbSearch}, when([this, &ctx] {
                     if (searchEnabled(ctx)) Search_Catalogue();
                 }));
    r.onCommand(kCmdDbDownload, when([this] { Download_CheckedSequences(); }));
    r.onCommand(kCmdDbDelete, when([this] { Delete_SelectedLocalSequence(); }));
    r.onCommands({kCmdDbHelp, kKeyDbHelp}, helpCommand(ctx, "KORVEX/KORVEX_Datenbank.htm"));
    // Every number of the window's range is its own, the frames' too.
    for (int g = kGadDbMedium; g <= kGadDbSelectAll; ++g)
        r.onGadget(g, [this](const gui::Event &e) { gadget(e); });
    r.onClose(kWinSequenceDatabase, [this](const gui::Event &) { Close_DatabaseWindow(); });
}

void DatabaseWindow::gadget(const gui::Event &e) {
    if (!isOpen()) return;
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    DatabaseSearchState &s = search_;
    using gui::GadgetEvent;
    switch (e.id) {
        case kGadDbMedium:
            if (e.type != GadgetEvent::Change) break;
            s.medium = app.state(kGadDbMedium);
            // A new medium has its own groups: none is chosen yet.
            fillGroups(ctx, s.medium, -1);
            s.group = -1;
            setSearchOption(false);
            app.setEnabled(kGadDbAllSequences, true);
            break;
        case kGadDbGroup:
            if (e.type != GadgetEvent::Change) break;
            s.group = app.state(kGadDbGroup);
            if (s.group >= 0 && app.state(kGadDbMedium) >= 0) {
                enableSearch(ctx, true);
                app.setEnabled(kGadDbAllSequences, true);
                app.setEnabled(kGadDbInGroup, true);
                setSearchOption(true);
            } else {
                app.setEnabled(kGadDbAllSequences, true);
                setSearchOption(false);
                app.setEnabled(kGadDbInGroup, false);
            }
            break;
        case kGadDbIndication:
            if (e.type != GadgetEvent::Change) break;
            s.indication = app.state(kGadDbIndication);
            if (s.indication > 0) enableSearch(ctx, true);
            break;
        case kGadDbKeyword:
            if (e.type != GadgetEvent::Change) break;
            s.keyword = app.text(kGadDbKeyword);
            if (!s.keyword.empty())
                enableSearch(ctx, true);
            else if (app.state(kGadDbGroup) < 0 && app.state(kGadDbMedium) < 0 &&
                     app.state(kGadDbIndication) < 1)
                enableSearch(ctx, false);
            break;
        case kGadDbAllSequences:
        case kGadDbInGroup:
            if (e.type == GadgetEvent::Click) s.inGroup = app.state(kGadDbInGroup) == 1;
            break;
        case kGadDbIndicationOnly:
            if (e.type == GadgetEvent::Click) s.indicationOnly = app.state(kGadDbIndicationOnly) == 1;
            break;
        case kGadDbSearchButton:
            if (e.type == GadgetEvent::Click) Search_Catalogue();
            break;
        case kGadDbSelectAll:
            if (e.type != GadgetEvent::Click) break;
            for (int r = 0; r < app.countItems(kGadDbList); ++r)
                if (app.itemCheck(kGadDbList, r) != gui::Check::None)
                    app.setItemCheck(
                        kGadDbList, r,
                        app.state(kGadDbSelectAll) == 1 ? gui::Check::Checked : gui::Check::Unchecked);
            break;
        case kGadDbList:
            if (e.type == GadgetEvent::ItemSelected) {
                enableRowCommands(ctx, app.state(kGadDbList) >= 0);
            } else if (e.type == GadgetEvent::Click) {
                enableRowCommands(ctx, app.state(kGadDbList) >= 0);
                showRowBalloon(ctx, e.item);
            } else if (e.type == GadgetEvent::DoubleClick) {
                Open_CatalogueSequence();
            }
            break;
        default:
            break;
    }
}

}  // namespace wb
