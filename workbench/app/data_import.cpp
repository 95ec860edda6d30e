/*
 * Brings program data from another folder or an archive into the data directory. A plan comes
 * first, listing relative paths or a reason to refuse, and after the user agrees the copy step
 * works through it file by file. An archive is unpacked into a temporary folder and then goes
 * through the same copy step. Settings, catalogue and templates are read again afterwards, since
 * the running program still holds the old ones.
 */
#include "app/data_import.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "backup/data_archive.h"
#include "core/app_settings.h"
#include "core/context.h"
#include "core/program.h"
#include "core/settings_ops.h"
#include "programs/nfv_templates.h"
#include "programs/nfwave_window.h"

namespace wb {

namespace fs = std::filesystem;

namespace {

// Compares whole path components, so /data/korvex2 is not taken to lie below /data/korvex, as a
// plain text prefix would suggest. An empty component of b, left by a trailing slash, ends the
// comparison; equal paths count as inside.
bool inside(const fs::path &a, const fs::path &b) {  // a at or below b
    auto ai = a.begin(), bi = b.begin();
    for (; bi != b.end() && !bi->empty(); ++ai, ++bi)
        if (ai == a.end() || *ai != *bi) return false;
    return true;
}

// Resolves symbolic links and dots, so that two spellings of one directory compare equal.
// weakly_canonical also accepts a path whose tail does not exist; if it fails, the path is only
// tidied as text.
fs::path canonicalOr(const std::string &p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return (ec ? fs::path(p) : c).lexically_normal();
}

// The files of a program directory that an import takes over (relative, sorted): the same
// selection the program-data archive holds.
std::vector<std::string> programFiles(const fs::path &s) {
    return bk::programDataFiles(s.string());
}

// An archive of the program data (korvex export-data) is unpacked here, below the data
// directory's Temp/, and taken over from there; the folder is removed afterwards.
constexpr const char *kArchiveFolder = "Temp/Übernahme/";

}  // namespace

ImportPlan planImport(const std::string &src, const std::string &dst) {
    ImportPlan plan;
    std::error_code ec;
    if (!fs::is_directory(src, ec)) {
        plan.error = "Der Ordner {" + src + "} wurde nicht gefunden.";
        return plan;
    }
    fs::path s = canonicalOr(src), d = canonicalOr(dst);
    if (s.filename().empty()) s = s.parent_path();
    if (d.filename().empty()) d = d.parent_path();
    // Refused in both directions, because either way the copy would read from the tree it writes
    // into.
    if (inside(s, d) || inside(d, s)) {
        plan.error = "Der Ordner {" + src + "} ist das Datenverzeichnis selbst oder liegt darin.";
        return plan;
    }
    plan.files = programFiles(s);
    if (plan.files.empty()) plan.error = "Im Ordner {" + src + "} wurden keine KORVEX-Daten gefunden.";
    return plan;
}

std::string copyImport(const std::string &src, const std::string &dst, const ImportPlan &plan, int &copied) {
    copied = 0;
    for (const std::string &rel : plan.files) {
        const fs::path from = fs::path(src) / rel, to = fs::path(dst) / rel;
        // The temporary name lies in the target's own directory, so the rename below replaces an
        // older file in one step instead of crossing file systems.
        const fs::path part = to.string() + ".teil";
        std::error_code ec;
        fs::create_directories(to.parent_path(), ec);
        bool ok = !ec;
        if (ok) {
            std::ifstream in(from, std::ios::binary);
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            ok = in.good() && out.good();
            if (ok) {
                out << in.rdbuf();
                // An empty source file gives failbit on the copy; only a real error counts.
                ok = !in.bad() && (out.flush(), out.good());
            }
            out.close();
            ok = ok && !out.fail();
        }
        if (ok) {
            fs::rename(part, to, ec);
            ok = !ec;
        }
        if (!ok) {
            fs::remove(part, ec);
            return "Die Datei {" + rel +
                   "} konnte nicht übernommen werden (Datenträger voll oder schreibgeschützt?).\n" +
                   std::to_string(copied) + " Dateien wurden übernommen.";
        }
        // Counted only after the rename, so the number in the messages covers just the files that
        // are in place.
        ++copied;
    }
    return {};
}

int Import_ProgramData(Context &ctx, std::string src) {
    ctx.WriteSysLog("> Daten übernehmen");
    if (src.empty())
        src = ctx.dialogs().chooseFolder("Daten übernehmen: KORVEX-Programmverzeichnis wählen", "");
    if (src.empty()) return 0;
    const auto refuse = [&](const std::string &text) {
        ctx.WriteSysLog("# Daten übernehmen: " + text);
        ctx.dialogs().message("Daten übernehmen", text, gui::MsgIcon::Exclamation);
        return 0;
    };
    // A file is an archive of the program data: unpacked first, then taken over like a folder.
    std::error_code ec;
    // A missing path is not a regular file either, so it takes the folder branch, where planImport
    // refuses it.
    const bool archive = fs::is_regular_file(src, ec);
    const std::string shown = archive ? src : withTrailingSlash(src);
    // For a folder import dir stays empty, so the destructor removes only an unpacked copy and not
    // the user's own source.
    struct Unpacked {  // removed again whatever happens
        std::string dir;
        ~Unpacked() {
            std::error_code e;
            if (!dir.empty()) fs::remove_all(dir, e);
        }
    } unpacked;
    ImportPlan plan;
    if (archive) {
        // Set before the extraction, so that a failed extraction, a refusal or a "no" to the
        // question also cleans up.
        unpacked.dir = ctx.programDir + kArchiveFolder;
        fs::remove_all(unpacked.dir, ec);
        fs::create_directories(unpacked.dir, ec);
        const bk::ArchiveResult r = bk::extractDataArchive(shown, unpacked.dir);
        if (!r.ok) return refuse(r.error);
        src = unpacked.dir;
        // The files are listed directly, without planImport: the unpacked folder lies below the
        // data directory, which planImport would refuse.
        plan.files = programFiles(src);
        if (plan.files.empty()) plan.error = "Im Archiv {" + shown + "} wurden keine KORVEX-Daten gefunden.";
    } else {
        src = shown;
        plan = planImport(src, ctx.programDir);
    }
    if (!plan.error.empty()) return refuse(plan.error);
    const std::string question =
        std::to_string(plan.files.size()) + " Dateien aus\n{" + shown +
        "}\nwerden in das Datenverzeichnis\n{" + ctx.programDir +
        "}\nübernommen. Vorhandene Dateien gleichen Namens werden ersetzt.\nDaten jetzt übernehmen?";
    if (ctx.dialogs().message("Daten übernehmen?", question, gui::MsgIcon::Question,
                              gui::MsgButtons::YesNo) != gui::MsgResult::Yes) {
        ctx.WriteSysLog("* Daten übernehmen abgebrochen");
        return 0;
    }
    int copied = 0;
    const std::string error = copyImport(src, ctx.programDir, plan, copied);
    ctx.WriteSysLog("* " + std::to_string(copied) + " Dateien aus {" + shown + "} übernommen");
    // What the program holds in memory comes from the files taken over.
    if (copied > 0) {
        Read_Settings(ctx);
        ctx.useAppSettings(readAppSettings(ctx.programDir));
        ctx.catalogue.Read_KSQindex();
        ctx.catalogue.Read_LocalIndexKSQ();
        // Without a template file the templates in memory stay as they are.
        if (fs::is_regular_file(nfvPath(ctx.services)))
            loadTemplates(ctx.services, ctx.get<NfWaveWindow>().templates());
    }
    if (!error.empty()) {
        ctx.WriteSysLog("# Daten übernehmen: " + error);
        ctx.dialogs().message("Fehler!", error, gui::MsgIcon::Error);
        return copied > 0 ? 1 : 0;
    }
    ctx.dialogs().message("Daten übernehmen", std::to_string(copied) + " Dateien wurden übernommen.",
                          gui::MsgIcon::Information);
    return 1;
}

}  // namespace wb
