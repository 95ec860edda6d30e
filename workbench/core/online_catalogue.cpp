#include "core/online_catalogue.h"

#include "core/file_io.h"
#include "core/ksq_format.h"

namespace wb {

namespace {

std::string groupUrl(const Services &s, const std::string &code) {
    return s.vendorBaseUrl + "/KORVEX/KSQ/" + code + ".psd";
}

// A download the user cancelled, or one cut off by its deadline or its size limit: the downloader
// has said why, and trying again would only keep the user waiting once more.
bool cutShort(const DownloadResult &r) {
    return r.cancelled || r.timedOut || r.tooLarge;
}

// Downloads a group file into "Temp/"; a file that would be refused (no answer, an error page) is
// deleted and the group downloaded once more, as a batch of fetches does. False when a download
// was cut short (its empty file is deleted): there is nothing to take over and nothing to report.
bool downloadGroupFile(CatalogueStore &store, const Services &s, Downloader &downloader,
                       const std::string &code) {
    if (!isGroupCode(code)) return true;
    const std::string path = store.downloadedGroupFilePath(code);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (cutShort(downloader.Download_File(groupUrl(s, code), s.programDir + "Temp/", false))) {
            removeFile(path);
            return false;
        }
        std::vector<std::string> lines;
        const auto bytes = readWholeFile(path);
        if (bytes && parseGroupFile(*bytes, lines, GroupSource::Download) == GroupParse::Ok) return true;
        if (attempt == 0) removeFile(path);
    }
    return true;
}

std::string firstLineFor(const std::vector<std::string> &lines, const std::string &compact) {
    for (const auto &l : lines)
        if (splitField(l, ';', 1) == compact) return l;
    return {};
}

}  // namespace

std::string groupCodeOfId(const std::string &sequenceId) {
    return std::string(splitField(sequenceId, '.', 1)) + std::string(splitField(sequenceId, '.', 2));
}

std::string Fetch_SequenceLine(CatalogueStore &store, const Services &s, Downloader &downloader,
                               const std::string &sequenceId, FetchBatch &batch) {
    std::string code = groupCodeOfId(sequenceId);
    std::string compact = compactId(sequenceId);
    auto &cache = store.downloadedGroupLines();
    for (const auto &line : cache) {
        std::string cachedCode = line.substr(0, 3);
        if (cachedCode != code) {
            // The cache belongs to another group: its file is no longer needed.
            if (isGroupCode(cachedCode)) removeFile(store.downloadedGroupFilePath(cachedCode));
            break;
        }
        if (splitField(line, ';', 1) == compact) return line;
    }
    if (!isGroupCode(code) || batch.givenUp.count(code) || batch.cancelled) return {};
    batch.touched.insert(code);
    const std::string path = store.downloadedGroupFilePath(code);
    constexpr int kDownloadsPerGroup = 2;
    for (;;) {
        if (!fileExists(path)) {
            if (batch.downloads[code] >= kDownloadsPerGroup) break;
            ++batch.downloads[code];
            const DownloadResult got =
                downloader.Download_File(groupUrl(s, code), s.programDir + "Temp/", false);
            if (cutShort(got)) {
                removeFile(path);
                batch.givenUp.insert(code);
                if (got.cancelled) batch.cancelled = true;
                return {};
            }
        }
        auto bytes = readWholeFile(path);
        if (bytes && parseGroupFile(*bytes, cache, GroupSource::Download) == GroupParse::Ok)
            return firstLineFor(cache, compact);
        // A refused file would block every later fetch of the group: it goes, and the group is
        // downloaded once more.
        cache.clear();
        removeFile(path);
        if (batch.downloads[code] >= kDownloadsPerGroup) {
            batch.givenUp.insert(code);
            s.show("Fehler!",
                   "Datei " + code + (bytes ? ".psd fehlerhaft!" : ".psd konnte nicht geöffnet werden!"),
                   MsgIcon::Error);
            return {};
        }
    }
    batch.givenUp.insert(code);
    s.show("Fehler!", "Datei " + code + ".psd konnte nicht geöffnet werden!", MsgIcon::Error);
    return {};
}

std::string Fetch_SequenceLine(CatalogueStore &store, const Services &s, Downloader &downloader,
                               const std::string &sequenceId) {
    FetchBatch batch;
    return Fetch_SequenceLine(store, s, downloader, sequenceId, batch);
}

void Finish_FetchBatch(CatalogueStore &store, const FetchBatch &batch) {
    for (const std::string &code : batch.touched) removeFile(store.downloadedGroupFilePath(code));
}

int Download_Sequences(CatalogueStore &store, const Services &s, Downloader &downloader,
                       const std::string &groupCode, const std::vector<std::string> &checkedIds) {
    if (checkedIds.empty()) {
        s.show("Hinweis!", "Es wurden keine Daten zum download ausgewählt!", MsgIcon::Information);
        return 0;
    }
    if (!downloadGroupFile(store, s, downloader, groupCode)) return 0;
    return store.Import_Sequences(groupCode, checkedIds);
}

int Download_Sequence(CatalogueStore &store, const Services &s, Downloader &downloader,
                      const std::string &sequenceId) {
    if (sequenceId.empty()) return 0;
    std::string code = groupCodeOfId(sequenceId);
    if (!downloadGroupFile(store, s, downloader, code)) return -1;
    int r = store.Import_Sequences(code, {sequenceId});
    return r == 0 ? -1 : r;
}

}  // namespace wb
