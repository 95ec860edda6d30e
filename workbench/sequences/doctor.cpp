#include "sequences/doctor.h"

#include "core/context.h"
#include "core/elements.h"
#include "core/ids.h"
#include "core/ksq_format.h"
#include "core/local_sequence.h"
#include "core/online_catalogue.h"
#include "core/router.h"
#include "gui/app.h"
#include "sequences/data_manager_pictures.h"
#include "sequences/sequence_view.h"

namespace wb {

namespace {

bool optionSelected(gui::App &app, int gadget) {
    return app.state(gadget) == 1;
}

bool rowSelected(gui::App &app) {
    return app.state(kGadDoctorList) >= 0;
}

// Slots count from 1 and their frame gadgets have consecutive numbers, so slot 2 reads
// kGadSlotFrame1 + 1.
std::string slotTitle(Context &ctx, int slot) {
    return ctx.app.text(kGadSlotFrame1 + slot - 1);
}

// By prefix, the first 11 characters of an index entry must equal the ID, and an ID of another
// length matches nothing. Otherwise the whole field before the first "@" must equal it.
bool localHas(Context &ctx, const std::string &id, bool byPrefix) {
    for (const std::string &entry : ctx.catalogue.localIndex()) {
        if (byPrefix ? entry.compare(0, 11, id) == 0 && id.size() == 11
                     : std::string(splitField(entry, '@', 1)) == id)
            return true;
    }
    return false;
}

void createDownloadPicture(gui::App &app) {
    if (app.imageExists(kPicDoctorDownload)) return;
    if (!app.createImage(kPicDoctorDownload, 16, 16, gui::kWhite)) return;
    gui::Painter p = app.imagePainter(kPicDoctorDownload);
    // An arrow down onto a tray.
    const gui::Rgb blue(0, 80, 200);
    p.box(6, 1, 4, 7, blue);
    for (int i = 0; i < 5; ++i) p.line(3 + i, 8 + i, 12 - i, 8 + i, blue);
    p.box(1, 14, 14, 2, gui::Rgb(90, 90, 90));
}

void closeDoctor(Context &ctx) {
    ctx.app.closeWindow(kWinSequenceDoctor);
}

}  // namespace

// Walks the codes once, copying each and then correcting the end of the copy. Codes 1, 5, 5, 9
// become 1, 0, 13, 5, 0, 13, 9: the first gate of the run stays unmarked, the second 5 is dropped,
// and 9 is marked because it differs. The first gate is not remembered as marked, so 1, 1 becomes
// 1, 0, 13, 1.
std::vector<uint8_t> markDisturbances(const std::vector<uint8_t> &codes) {
    std::vector<uint8_t> copy;
    copy.reserve(codes.size() + codes.size() / 2);
    bool afterGate = false;
    int lastMarked = -1;  // none
    for (uint8_t e : codes) {
        copy.push_back(e);
        // A non-gate ends the run, so the next gate counts as a first one and a gate marked
        // earlier can be marked again.
        if (!isGate(e)) {
            afterGate = false;
            lastMarked = -1;
            continue;
        }
        if (!afterGate) {
            afterGate = true;
            continue;
        }
        if (lastMarked == e) {
            copy.pop_back();
        } else {
            // e is already the last element, so inserting at end() - 1 puts the markers directly
            // in front of it.
            copy.insert(copy.end() - 1, {uint8_t(kElemSpace), uint8_t(kElemSum)});
            lastMarked = e;
        }
    }
    return copy;
}

void SequenceDoctor::Open_SequenceDoctor() {
    gui::App &app = ctx_.app;
    if (!optionSelected(app, kGadSlotOption1) && !optionSelected(app, kGadSlotOption2)) return;
    const int w = kWinSequenceDoctor;
    app.openWindow(w, {327, 361, 540, 300},
                   "KORVEX Sequenz-Doktor:", gui::kWinCentered | gui::kWinSystemMenu);
    app.addFrame(w, kGadDoctorFrame, {15, 45, 185, 75}, "Modifikation:");
    app.addOption(w, kGadDoctorMarkersOnly, {20, 65, 175, 20}, "Nur Marker für Störungen setzen", 1);
    app.addOption(w, kGadDoctorWithComplex, {20, 95, 160, 15}, "Behandlungskomplex erstellen", 1);
    app.addFrame(w, kGadDoctorListFrame, {220, 45, 305, 245}, "Datenbank für Behandlungskomplexe:");
    app.addListView(w, kGadDoctorList, {230, 65, 285, 215}, "Sequenzkomplex", 200,
                    gui::kListFullRowSelect | gui::kListGridLines);
    app.addColumn(kGadDoctorList, "Sequenz-ID", 80);
    app.addButton(w, kGadDoctorCreate, {20, 255, 75, 30}, "Erstellen");
    app.addButton(w, kGadDoctorCancel, {120, 255, 75, 30}, "Abbrechen");
    app.setState(kGadDoctorMarkersOnly, 1);
    app.setEnabled(kGadDoctorList, false);
    Fill_ComplexList();
}

void SequenceDoctor::Fill_ComplexList() {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    Create_DataManagerPictures(app);
    createDownloadPicture(app);
    app.clearItems(kGadDoctorList);
    for (std::string_view line : ctx.catalogue.sequences()) {
        if (splitField(line, '.', 1) != "1" || splitField(line, '.', 2) != "07") continue;
        const std::string id(line.substr(0, 11));
        const std::string name(splitField(line, '.', 5));
        app.addItem(kGadDoctorList, name + "\n" + id,
                    localHas(ctx, id, false) ? kPicDmLocal : kPicDoctorDownload);
    }
}

int SequenceDoctor::Generate_TreatmentSequence(const std::string &title, int s) {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    SequenceState &st = sequenceView(ctx).state();
    // The window does not hold the main window back: while it was open, a third sequence may
    // have been opened there, and there is no slot left for the result.
    if (st.openSequenceCount >= 3 || s < 1 || s > st.openSequenceCount) {
        closeDoctor(ctx);
        return 0;
    }
    // 1. The marked copy of the source slot.
    const std::vector<uint8_t> marked = markDisturbances(sequenceView(ctx).Slot_Codes(s));

    std::vector<SequenceElement> complex;
    if (optionSelected(app, kGadDoctorWithComplex)) {
        const int row = app.state(kGadDoctorList);
        if (row < 0) {
            closeDoctor(ctx);
            return 0;
        }
        const std::string id = app.itemText(kGadDoctorList, row, 1);
        ctx.WriteSysLog("> Behandlungskomplex " + id);
        // Not taken over (the download or the import has said why): nothing is generated.
        if (!localHas(ctx, id, true) &&
            (Download_Sequence(ctx.catalogue, ctx.services, ctx.downloader, id) != 1 ||
             !localHas(ctx, id, true))) {
            ctx.WriteSysLog("# Behandlungskomplex " + id + " nicht geladen");
            ctx.catalogue.groupLines().clear();
            closeDoctor(ctx);
            return -1;
        }
        // A missing line is fetched again, a damaged one is told: as the database window does.
        const auto codes = Read_LocalSequence(ctx.catalogue, ctx.services, ctx.downloader, id);
        if (!codes) {
            ctx.WriteSysLog("# Gruppendatei von " + id + " nicht gelesen");
            closeDoctor(ctx);
            return -2;
        }
        // The complex's records carry the medium code, the ID read up to its first ".".
        const int32_t number = int32_t(decimalValue(splitField(id, '.', 1)));
        for (uint8_t code : *codes) {
            SequenceElement e;
            e.number = number;
            e.code = code;
            e.name = title;
            complex.push_back(std::move(e));
        }
    }

    // 2. The next free slot: the complex, then the marked copy.
    const int t = ++st.openSequenceCount;
    for (SequenceElement &e : complex) {
        e.slot = uint8_t(t);
        st.elements.push_back(std::move(e));
    }
    for (uint8_t code : marked) {
        SequenceElement e;
        e.slot = uint8_t(t);
        e.code = code;
        st.elements.push_back(std::move(e));
    }
    ctx.WriteSysLog("* Behandlungssequenz generiert in Slot " + std::to_string(t));

    app.setText(kGadSlotFrame1 + t - 1, kTreatmentTitlePrefix + title);
    app.setVisible(kGadSlotScroll1 + t - 1, false);
    app.setState(kGadSlotScroll1 + t - 1, 1);
    app.setState(kGadSlotOption1 + t - 1, 1);
    app.setEnabled(kGadSlotOption1 + t - 1, true);
    if (t == 3) app.setToolBarButtonEnabled(kToolBarMain, kTbDoctor, false);
    closeDoctor(ctx);
    // Run list, drawing and the main window's state (mode 1).
    sequenceView(ctx).changed();
    return 1;
}

void SequenceDoctor::route(Router &r) {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    r.onCommands({kCmdDoctor, kTbDoctor}, [this](const gui::Event &) { Open_SequenceDoctor(); });
    r.onGadget(kGadDoctorMarkersOnly, [&app](const gui::Event &) {
        app.setEnabled(kGadDoctorList, false);
        app.setEnabled(kGadDoctorCreate, true);
    });
    r.onGadget(kGadDoctorWithComplex, [&app](const gui::Event &) {
        app.setEnabled(kGadDoctorList, true);
        app.setEnabled(kGadDoctorCreate, rowSelected(app));
    });
    r.onGadget(kGadDoctorList,
               [&app](const gui::Event &) { app.setEnabled(kGadDoctorCreate, rowSelected(app)); });
    r.onGadget(kGadDoctorCreate, [this, &ctx, &app](const gui::Event &e) {
        if (e.type != gui::GadgetEvent::Click) return;
        if (optionSelected(app, kGadSlotOption1))
            Generate_TreatmentSequence(slotTitle(ctx, 1), 1);
        else if (optionSelected(app, kGadSlotOption2))
            Generate_TreatmentSequence(slotTitle(ctx, 2), 2);
    });
    r.onGadget(kGadDoctorCancel, [&ctx](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::Click) closeDoctor(ctx);
    });
    r.onClose(kWinSequenceDoctor, [&ctx](const gui::Event &e) { ctx.app.closeWindow(e.window); });
}

}  // namespace wb
