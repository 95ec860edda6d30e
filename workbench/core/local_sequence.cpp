/*
 * Gets the element codes of a locally stored sequence by finding its line in the group file and
 * splitting that line at the semicolons. If the line is not found, the sequence is downloaded and
 * imported once, and the group file is read again. The store's group lines serve as shared working
 * space: each read refills them, the found line points into them, and every way out clears them,
 * so the codes must be taken before the clearing.
 */
#include "core/local_sequence.h"

#include "core/elements.h"
#include "core/ksq_format.h"
#include "core/online_catalogue.h"

namespace wb {

namespace {

// Finds the line that starts with the 8-character compact ID. The pointer refers to an element of
// the store's group lines and is dead as soon as these are cleared or read again.
const std::string *lineOf(CatalogueStore &store, const std::string &compact) {
    // An ID of another length could at best equal a whole short line, so it is turned away before
    // the search.
    if (compact.size() != 8) return nullptr;
    for (const auto &l : store.groupLines())
        if (l.compare(0, 8, compact) == 0) return &l;
    return nullptr;
}

}  // namespace

std::optional<std::vector<uint8_t>> groupLineCodes(const std::string &line) {
    std::vector<std::string_view> fields;
    std::string_view rest = line;
    // Empty fields are kept, so positions stay fixed: "a;;b" gives three fields. The views point
    // into the caller's line and own nothing.
    for (;;) {
        const size_t at = rest.find(';');
        fields.push_back(rest.substr(0, at));
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + 1);
    }
    if (fields.size() < 3 || fields[2].substr(0, 7) != "SeqLen=") return std::nullopt;
    const int64_t n = decimalValue(fields[2].substr(7));
    // The three leading fields do not count: with 6 fields in all, n may be at most 3. Fields
    // beyond the announced count are ignored.
    if (n < 0 || n > int64_t(fields.size()) - 3) return std::nullopt;
    std::vector<uint8_t> codes;
    codes.reserve(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
        const std::string_view f = fields[size_t(i) + 3];
        // Tested before the conversion so that signs, letters and empty fields reject the whole
        // line instead of yielding some number.
        if (f.empty() || f.find_first_not_of("0123456789 ") != std::string_view::npos) return std::nullopt;
        const int64_t code = decimalValue(f);
        if (code < 0 || code >= kElementCount) return std::nullopt;
        codes.push_back(uint8_t(code));
    }
    return codes;
}

std::optional<std::vector<uint8_t>> Read_LocalSequence(CatalogueStore &store, const Services &services,
                                                       Downloader &downloader,
                                                       const std::string &sequenceId) {
    const std::string code = groupCodeOfId(sequenceId);
    const std::string compact = compactId(sequenceId);
    // -1 gives up at once without a download. Any other result but 1 is handled like a missing
    // line and leads to the fetch below.
    int read = store.Read_GroupFile(code);
    if (read == -1) {
        store.groupLines().clear();
        return std::nullopt;
    }
    const std::string *line = read == 1 ? lineOf(store, compact) : nullptr;
    if (!line) {
        // The local index lists it, the group file does not hold it: fetched again, the import
        // gives the entry its line.
        if (Download_Sequences(store, services, downloader, code, {sequenceId}) != 1 ||
            store.Read_GroupFile(code) != 1) {
            store.groupLines().clear();
            return std::nullopt;
        }
        // The import and the second read have refilled the group lines, so the search starts
        // afresh. A line still missing now ends the attempt; there is no second download.
        line = lineOf(store, compact);
        if (!line) {
            store.groupLines().clear();
            return std::nullopt;
        }
    }
    // Has to come before the clearing, because line points into the group lines.
    auto codes = groupLineCodes(*line);
    store.groupLines().clear();
    // "SeqLen=0" passes the parser as a valid empty list, but a sequence without elements cannot
    // be shown and is reported as damaged here.
    if (!codes || codes->empty()) {
        services.show("Fehler!", "Datei " + code + ".psd fehlerhaft!", MsgIcon::Error);
        return std::nullopt;
    }
    return codes;
}

}  // namespace wb
