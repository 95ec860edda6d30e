#pragma once
// Reading a sequence of the local store for showing it: its line of the local group file, taken
// apart into element codes. Used by the database window (opening a sequence) and the sequence
// doctor (the treatment complex), so that both treat a missing or damaged line the same way.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/catalogue_store.h"
#include "core/download.h"
#include "core/services.h"

namespace wb {

// The element codes of a group line (";"-fields 4 to n + 3, n after "SeqLen=" in field 3), or
// nothing when the line is damaged: a count the line does not hold, a field that is no decimal
// number, a code outside the element vocabulary.
std::optional<std::vector<uint8_t>> groupLineCodes(const std::string &line);

// The element codes of a local sequence. Reads the local group file; a sequence whose line is
// missing (its group file lost it, or never got it) is fetched again from the server and taken
// into the local store first. Nothing when there is no usable line; the user has then been told
// (a damaged line: "Datei " + group code + ".psd fehlerhaft!"; a line the server does not have
// either: the import's message). The group lines are empty afterwards.
std::optional<std::vector<uint8_t>> Read_LocalSequence(CatalogueStore &store, const Services &services,
                                                       Downloader &downloader, const std::string &sequenceId);

}  // namespace wb
