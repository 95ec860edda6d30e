#include "core/catalogue_store.h"

#include <algorithm>

#include "core/file_io.h"
#include "core/ksq_format.h"
#include "core/local_sequence.h"

namespace wb {

bool CatalogueStore::Read_KSQindex() {
    // A million lines: read in one pass over the mapped file.
    const FileBytes file(catalogueIndexPath());
    if (!file.ok()) return false;
    CatalogueIndex idx;
    if (parseCatalogueIndex(file.bytes(), idx) != IndexParse::Ok) return false;
    indexHeader_ = std::move(idx.header);
    media_ = std::move(idx.media);
    groups_ = std::move(idx.groups);
    sequences_ = std::make_shared<SequenceList>(std::move(idx.sequences));
    return true;
}

int CatalogueStore::Read_LocalIndexKSQ() {
    auto bytes = readWholeFile(localIndexPath());
    if (!bytes) return 0;
    return parseLocalIndex(*bytes, localIndex_) ? 1 : -1;
}

bool CatalogueStore::Write_LocalIndexKSQ() {
    return writeFileReplacing(localIndexPath(),
                              serializeLocalIndex(services_.programVersion, services_.now(), localIndex_));
}

void CatalogueStore::showDamaged(const std::string &groupCode) {
    services_.show("Fehler!", "Datei " + groupCode + ".psd fehlerhaft!", MsgIcon::Error);
}

int CatalogueStore::Read_GroupFile(const std::string &groupCode) {
    if (!isGroupCode(groupCode)) return 0;
    auto bytes = readWholeFile(groupFilePath(groupCode));
    if (!bytes) return 0;
    if (parseGroupFile(*bytes, groupLines_) != GroupParse::Ok) {
        showDamaged(groupCode);
        return -1;
    }
    return 1;
}

bool CatalogueStore::Write_GroupFile(const std::string &groupCode) {
    if (!isGroupCode(groupCode)) return false;
    for (const auto &line : groupLines_) {
        if (groupLineTooLong(line)) {
            services_.show(
                "Fehler!",
                lineTooLongText(line) + "\nDie Datei " + groupCode + ".psd wurde nicht gespeichert.",
                MsgIcon::Error);
            return false;
        }
    }
    return writeFileReplacing(groupFilePath(groupCode),
                              serializeGroupFile(services_.programVersion, services_.now(), groupLines_));
}

int CatalogueStore::Read_DownloadedGroupFile(const std::string &groupCode) {
    std::optional<std::string> bytes;
    if (isGroupCode(groupCode)) bytes = readWholeFile(downloadedGroupFilePath(groupCode));
    if (!bytes) {
        services_.show("Fehler!", "Datei " + groupCode + ".psd konnte nicht geöffnet werden!",
                       MsgIcon::Error);
        return 0;
    }
    if (parseGroupFile(*bytes, downloadedGroupLines_, GroupSource::Download) != GroupParse::Ok) {
        // A rejected download is removed, so that the next attempt fetches the file again.
        removeFile(downloadedGroupFilePath(groupCode));
        showDamaged(groupCode);
        return -1;
    }
    return removeFile(downloadedGroupFilePath(groupCode)) ? 1 : 2;
}

std::string CatalogueStore::lineTooLongText(const std::string &line) {
    return "Die Sequenzzeile " + line.substr(0, 8) + " ist zu lang (max. " + std::to_string(kMaxGroupLine) +
           " Zeichen)!";
}

int CatalogueStore::Import_Sequences(const std::string &groupCode,
                                     const std::vector<std::string> &sequenceIds) {
    int own = Read_GroupFile(groupCode);
    // A damaged local group file is not overwritten with lines that do not belong to it.
    if (own == -1) return -2;
    if (own == 0) {
        groupLines_.clear();
        Write_GroupFile(groupCode);
    }
    // A damaged download adds nothing to the local index.
    if (Read_DownloadedGroupFile(groupCode) <= 0) return 0;
    const std::vector<std::string> indexBefore = localIndex_;
    const std::vector<std::string> linesBefore = groupLines_;
    std::vector<std::string> refused;
    for (const auto &id : sequenceIds) {
        const std::string key = compactId(id);
        if (key.size() != 8) continue;
        auto startsWithKey = [&](const std::string &line) { return line.compare(0, 8, key) == 0; };
        bool known = false;
        for (const auto &entry : localIndex_) {
            if (entry.substr(0, entry.find('@')) == id) {
                known = true;
                break;
            }
        }
        const bool held = std::any_of(groupLines_.begin(), groupLines_.end(), startsWithKey);
        // A known ID keeps its entry and its note link; one whose line went missing gets the line
        // again.
        if (known && held) continue;
        auto line = std::find_if(downloadedGroupLines_.begin(), downloadedGroupLines_.end(), startsWithKey);
        // An ID enters the local index only together with a line the group file can keep.
        if (line == downloadedGroupLines_.end()) {
            refused.push_back("Die Sequenz " + id + " ist in der Datei " + groupCode +
                              ".psd nicht enthalten!");
            continue;
        }
        if (groupLineTooLong(*line)) {
            refused.push_back(lineTooLongText(*line));
            continue;
        }
        // A line that cannot be taken apart into elements would only be refused when the
        // sequence is opened, and as a known ID never be fetched again.
        const auto codes = groupLineCodes(*line);
        if (!codes || codes->empty()) {
            refused.push_back("Die Sequenzzeile " + key + " ist fehlerhaft!");
            continue;
        }
        if (!known) localIndex_.push_back(id);
        if (!held) groupLines_.push_back(*line);
    }
    downloadedGroupLines_.clear();
    if (!refused.empty()) {
        std::string text;
        for (const auto &r : refused) text += r + "\n";
        text += refused.size() == 1 ? "Diese Sequenz wurde nicht übernommen."
                                    : "Diese Sequenzen wurden nicht übernommen.";
        services_.show("Fehler!", text, MsgIcon::Error);
    }
    // The group file first: a local index entry never points at a line that was not stored.
    if (!Write_GroupFile(groupCode)) {
        localIndex_ = indexBefore;
        groupLines_ = linesBefore;
        return -2;
    }
    if (!Write_LocalIndexKSQ()) {
        localIndex_ = indexBefore;
        groupLines_ = linesBefore;
        Write_GroupFile(groupCode);
        return -1;
    }
    return 1;
}

}  // namespace wb
