#pragma once
// The local sequence store: the program-wide catalogue lists (media, groups, sequences), the local
// index list and the group lines, and the operations that read and write their files below the
// program directory ("PSD/KSQ_index.dat", "PSD/LocalIndexKSQ.dat", "PSD/" + group code + ".psd",
// "Temp/" + group code + ".psd"). One instance lives for the whole run.
#include <memory>
#include <string>
#include <vector>

#include "core/sequence_list.h"
#include "core/services.h"

namespace wb {

class CatalogueStore {
public:
    explicit CatalogueStore(const Services &services) : services_(services) {}

    // Catalogue index. true when read. false when the file is missing, its header is wrong or it
    // ends before its counted lines: the three lists then keep what they held.
    bool Read_KSQindex();
    // Local index. 1 read; 0 file missing; -1 header wrong (the list keeps what it held).
    int Read_LocalIndexKSQ();
    // Writes the header and the local index list; true when written. The old file stays in
    // place when the new one could not be written completely.
    bool Write_LocalIndexKSQ();

    // Group file in "PSD/": 1 read; 0 file missing (group lines left as they were); -1 header
    // wrong or a damaged line ("Datei " + code + ".psd fehlerhaft!", lines left as they were).
    int Read_GroupFile(const std::string &groupCode);
    // Writes the group lines Base64-coded under the program version; true when written. A line
    // longer than 2,325 characters is refused with a message and nothing is written.
    bool Write_GroupFile(const std::string &groupCode);
    // Group file in "Temp/" into the downloaded group lines: 1 read and the file deleted; 2 read
    // but not deleted; -1 header wrong or damaged (the file is deleted); 0 not opened (with its
    // message).
    int Read_DownloadedGroupFile(const std::string &groupCode);
    // Takes the given sequences of the downloaded group file into the local store:
    // 1 done; 0 the downloaded group file could not be opened or is damaged; -1 local index not
    // written; -2 group file not written (also when the local group file is damaged: it is then
    // left as it is). On -1 and -2 the local index and the group file stay as they were.
    // An ID enters the local index only with its line: an ID whose line is not in the download,
    // or whose line is too long to be stored, is left out and named in one message. An ID already
    // in the local index keeps its entry and its note link; when its line is missing from the
    // group file, the line is taken from the download.
    int Import_Sequences(const std::string &groupCode, const std::vector<std::string> &sequenceIds);

    // "Die Sequenzzeile " + the line's first 8 characters + " ist zu lang (max. 2325 Zeichen)!"
    static std::string lineTooLongText(const std::string &line);

    const std::string &indexHeader() const { return indexHeader_; }
    std::vector<std::string> &media() { return media_; }
    std::vector<std::string> &groups() { return groups_; }
    SequenceList &sequences() { return *sequences_; }
    // The sequence lines as they are now, for a view that shows them while the catalogue may be
    // read again (a new index gives a new list; this one stays as it is).
    std::shared_ptr<const SequenceList> sequenceSnapshot() const { return sequences_; }
    std::vector<std::string> &localIndex() { return localIndex_; }
    std::vector<std::string> &groupLines() { return groupLines_; }
    std::vector<std::string> &downloadedGroupLines() { return downloadedGroupLines_; }

    std::string catalogueIndexPath() const { return services_.programDir + "PSD/KSQ_index.dat"; }
    std::string localIndexPath() const { return services_.programDir + "PSD/LocalIndexKSQ.dat"; }
    std::string groupFilePath(const std::string &groupCode) const {
        return services_.programDir + "PSD/" + groupCode + ".psd";
    }
    std::string downloadedGroupFilePath(const std::string &groupCode) const {
        return services_.programDir + "Temp/" + groupCode + ".psd";
    }

private:
    void showDamaged(const std::string &groupCode);

    const Services &services_;
    std::string indexHeader_;
    std::vector<std::string> media_, groups_;
    std::shared_ptr<SequenceList> sequences_ = std::make_shared<SequenceList>();
    std::vector<std::string> localIndex_;
    std::vector<std::string> groupLines_;
    std::vector<std::string> downloadedGroupLines_;
};

}  // namespace wb
