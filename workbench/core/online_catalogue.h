#pragma once
// Sequences from the vendor's online catalogue: the group file of a catalogue group is downloaded
// into "Temp/" ("/KORVEX/KSQ/" + group code + ".psd" below the vendor base URL) and single
// sequence lines are taken from it, or selected sequences are taken over into the local store.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/catalogue_store.h"
#include "core/download.h"
#include "core/services.h"

namespace wb {

// The group code of a sequence ID: its "."-fields 1 and 2 joined ("1.07.0001.3" gives "107").
std::string groupCodeOfId(const std::string &sequenceId);

// The groups one batch of sequence-line fetches has dealt with (the data manager's add): a
// group file that is refused is deleted from "Temp/" and downloaded once more; a group that
// still cannot be had is reported once and not tried again in the batch. A download cut off by
// its deadline or size limit is not tried again either (the downloader has said why), and after
// the user's "Abbrechen" the batch downloads nothing more.
struct FetchBatch {
    std::map<std::string, int> downloads;  // downloads per group code
    std::set<std::string> givenUp;         // groups reported as not to be had
    std::set<std::string> touched;         // groups whose file was looked for in "Temp/"
    bool cancelled = false;                // the user cancelled a download of the batch
};

// The sequence line of one catalogue sequence, or an empty text. The downloaded group lines of
// the store are the cache of the group last fetched: a second sequence of the same group costs no
// download. The group file stays in "Temp/" (the data manager deletes it after a batch, see
// Finish_FetchBatch).
std::string Fetch_SequenceLine(CatalogueStore &store, const Services &services, Downloader &downloader,
                               const std::string &sequenceId, FetchBatch &batch);
// The same as a batch of its own.
std::string Fetch_SequenceLine(CatalogueStore &store, const Services &services, Downloader &downloader,
                               const std::string &sequenceId);
// Deletes the group files the batch left in "Temp/".
void Finish_FetchBatch(CatalogueStore &store, const FetchBatch &batch);

// The database window's "Download": takes the checked sequences (IDs in list order) of a group
// into the local store. A download that would be refused is tried once more. 0 with "Es wurden keine Daten
// zum download ausgewählt!" when none is checked, and 0 without a message of its own when the download was
// cancelled or cut off by its deadline or size limit; otherwise the result of
// CatalogueStore::Import_Sequences.
int Download_Sequences(CatalogueStore &store, const Services &services, Downloader &downloader,
                       const std::string &groupCode, const std::vector<std::string> &checkedIds);

// One sequence into the local store (the sequence doctor): 0 for an empty ID; -1 when the
// downloaded group file cannot be opened or its download was cut short (the caller then closes
// the doctor window); else the
// result of CatalogueStore::Import_Sequences.
int Download_Sequence(CatalogueStore &store, const Services &services, Downloader &downloader,
                      const std::string &sequenceId);

}  // namespace wb
