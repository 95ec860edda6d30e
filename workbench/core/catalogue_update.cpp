/*
 * Judges a downloaded index by its content, not by the downloader's result, before it may replace
 * the local one. Both entry points fetch into the same temporary path, read the file back whole
 * and test first its header line, then its full parse. The update also compares the header dates,
 * while the first fetch never reads the local index. A file that passes goes through takeOver,
 * which copies before it deletes, so after a failed copy the download is still in "Temp/".
 */
#include "core/catalogue_update.h"

#include "core/file_io.h"
#include "core/ksq_format.h"

namespace wb {

namespace {

const char *kIndexPath = "/KORVEX/KSQ/KSQ_index.dat";

std::string firstLine(const std::string &bytes) {
    LineReader r(bytes);
    std::string_view line;
    r.readLine(line);
    return std::string(line);
}

// The downloaded index is usable when it reads completely.
bool usableIndex(const std::string &bytes) {
    CatalogueIndex idx;
    return parseCatalogueIndex(bytes, idx) == IndexParse::Ok;
}

void deleteTemp(const Services &s, const std::string &tempPath) {
    s.writeSysLog("> Lösche Temp File");
    if (!removeFile(tempPath)) s.writeSysLog("# {" + tempPath + "} konnte nicht gelöscht werden!");
}

// Copies the temporary index over the local one; true when copied.
bool takeOver(const Services &s, const std::string &tempPath) {
    s.writeSysLog("> In Verzeichnis {" + s.programDir + "PSD/} kopieren");
    if (!copyFileReplacing(tempPath, s.programDir + "PSD/KSQ_index.dat")) {
        s.writeSysLog("# {" + tempPath + "} konnte nicht kopiert werden!");
        return false;
    }
    // Tidying only: a failed deletion is logged, and the takeover still counts as done.
    deleteTemp(s, tempPath);
    s.writeSysLog("* Update OK");
    return true;
}

}  // namespace

CatalogueUpdate Update_Catalogue(const Services &s, Downloader &downloader) {
    auto local = readWholeFile(s.programDir + "PSD/KSQ_index.dat");
    // Tested before any transfer: without an accepted local header there is no date to compare
    // with, and the server is not contacted.
    if (!local) return CatalogueUpdate::NoLocalIndex;
    std::string localHeader = firstLine(*local);
    if (!ksqHeaderAccepted(localHeader)) return CatalogueUpdate::NoLocalIndex;
    int64_t localDate = ksqHeaderDate(localHeader);

    std::string tempDir = s.programDir + "Temp/";
    std::string tempPath = tempDir + "KSQ_index.dat";
    s.writeSysLog("> Download update nach " + tempDir);
    // A transfer that breaks off leaves an empty file under this name, so finding a file
    // afterwards does not yet mean success; header and parse decide.
    downloader.Download_File(s.vendorBaseUrl + kIndexPath, tempDir, false);

    auto server = readWholeFile(tempPath);
    if (!server) {
        s.writeSysLog("# Download fehlgeschlagen!");
        s.show("Hinweis!", kServerUnreachableText, MsgIcon::Information);
        return CatalogueUpdate::ServerUnreachable;
    }
    s.writeSysLog("> Check File und Zeitindex");
    std::string serverHeader = firstLine(*server);
    if (!ksqHeaderAccepted(serverHeader) || !usableIndex(*server)) {
        s.writeSysLog("# Download fehlgeschlagen!");
        s.show("Hinweis!", kServerUnreachableText, MsgIcon::Information);
        deleteTemp(s, tempPath);
        return CatalogueUpdate::ServerUnreachable;
    }
    // Strictly newer: with a date value of 100 on both sides the local index stays and the result
    // is NotNewer.
    if (ksqHeaderDate(serverHeader) > localDate) {
        s.writeSysLog("* Neuer KSQ Index vorhanden");
        return takeOver(s, tempPath) ? CatalogueUpdate::Replaced : CatalogueUpdate::CopyFailed;
    }
    s.writeSysLog("* Kein neuer KSQ Index vorhanden");
    removeFile(tempPath);
    return CatalogueUpdate::NotNewer;
}

bool Fetch_CatalogueIndex(const Services &s, Downloader &downloader) {
    std::string tempDir = s.programDir + "Temp/";
    std::string tempPath = tempDir + "KSQ_index.dat";
    s.writeSysLog("> Download Datei nach " + tempDir);
    // The window is hidden here, and failures below are only logged, without the message box that
    // the update shows.
    downloader.Download_File(s.vendorBaseUrl + kIndexPath, tempDir, true);
    s.writeSysLog("> Ckeck File");
    auto server = readWholeFile(tempPath);
    if (!server) {
        s.writeSysLog("# Temp Datei {" + tempPath + "} konnte nicht geöffnet werden!");
        return false;
    }
    if (ksqHeaderAccepted(firstLine(*server)) && usableIndex(*server)) {
        s.writeSysLog("* File OK");
        return takeOver(s, tempPath);
    }
    s.writeSysLog("# Server nicht erreichbar oder File Fehlerhaft!");
    deleteTemp(s, tempPath);
    return false;
}

}  // namespace wb
