#pragma once
// Sequences from the vendor's online catalogue: the group file of a catalogue group is downloaded
// into "Temp/" ("/KORVEX/KSQ/" + group code + ".psd" below the vendor base URL) and single
// sequence lines are taken from it, or selected sequences are taken over into the local store.
#include <string>
#include <vector>

#include "catalogue/catalogue_store.h"
#include "catalogue/download.h"
#include "catalogue/services.h"

namespace wb {

// The group code of a sequence ID: its "."-fields 1 and 2 joined ("1.07.0001.3" gives "107").
std::string groupCodeOfId(const std::string &sequenceId);

// The sequence line of one catalogue sequence, or an empty text. The downloaded group lines of
// the store are the cache of the group last fetched: a second sequence of the same group costs no
// download. The group file stays in "Temp/" (the data manager deletes it after a batch).
std::string Fetch_SequenceLine(CatalogueStore &store, const Services &services, Downloader &downloader,
                               const std::string &sequenceId);

// The database window's "Download": takes the checked sequences (IDs in list order) of a group
// into the local store. 0 with "Es wurden keine Daten zum download ausgewählt!" when none is
// checked; otherwise the result of CatalogueStore::Import_Sequences.
int Download_Sequences(CatalogueStore &store, const Services &services, Downloader &downloader,
                       const std::string &groupCode, const std::vector<std::string> &checkedIds);

// One sequence into the local store (the sequence doctor): 0 for an empty ID; -1 when the
// downloaded group file cannot be opened (the caller then closes the doctor window); else the
// result of CatalogueStore::Import_Sequences.
int Download_Sequence(CatalogueStore &store, const Services &services, Downloader &downloader,
                      const std::string &sequenceId);

}  // namespace wb
