#pragma once
// Taking over an existing program directory (a portable copy, an older installation) into the
// data directory: the settings (config.cfg, Settings.ini), the catalogue and local store (PSD/),
// sequence files and notes (KSQ/), NF-wave programs (NFW/), the templates (nfv.dat), the
// palette files and measurement files. Logs, downloads in Temp/, programs and libraries are not
// taken over. Every file is written beside its target and renamed into place, so a failure never
// leaves a half-written file; symbolic links are not followed.
#include <string>
#include <vector>

namespace wb {

class Context;

struct ImportPlan {
    std::vector<std::string> files;  // relative paths below the source directory
    std::string error;               // German text when the source cannot be taken over
};

// What an import of src would copy into dst (both with a trailing '/'). Refused: src missing,
// src equal to dst or inside it (or dst inside src), src holding no program files at all.
ImportPlan planImport(const std::string &src, const std::string &dst);

// Copies the planned files. "" on success, else a German message naming the file that failed
// (the files copied before it stay; the one that failed is left as it was).
std::string copyImport(const std::string &src, const std::string &dst, const ImportPlan &plan, int &copied);

// "Daten übernehmen…": asks, copies, reloads the settings, the catalogue, the local store and the
// templates, and reports. src: the folder to take over ("" = ask for it with the folder dialog),
// or an archive of the program data (korvex export-data), which is
// unpacked below Temp/ of the data directory first. 1 when files were taken over.
int Import_ProgramData(Context &ctx, std::string src);

}  // namespace wb
