#pragma once
// The open sequence elements of the main window's three slots and the sequence export file
// ("*.KSQ"): one line per element, 14 fields separated by ";", mapped one to one on the sequence
// element record. The reserved fields mean nothing to the program; they are read and written
// back unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/services.h"

namespace wb {

// One element of a sequence open in the main window.
struct SequenceElement {
    int32_t number = 0;  // sequence number: numeric compact ID, 0 for a file
    int32_t reserved1 = 0;
    uint8_t slot = 0;  // 1 to 3
    int32_t reserved2 = 0;
    int32_t reserved3 = 0;
    uint8_t code = 0;  // element code 0..13
    int32_t reserved4 = 0;
    int32_t reserved5 = 0;
    double reservedReal1 = 0;
    int32_t reserved6 = 0;
    double reservedReal2 = 0;
    int32_t reserved7 = 0;
    int32_t timeStamp = 0;  // date value
    std::string name;       // UTF-8
};

// The file dialogs' filter of sequence export files.
inline constexpr const char *kSequenceFileFilter = "Lumivane-Sequenz (*.KSQ)|*.KSQ";

// "%dd.%mm.%yyyy %hh:%ii.%ss" (a "." between minutes and seconds).
std::string formatSequenceTime(int32_t date);
// The date value of such a text; nothing when it does not have that form.
std::optional<int32_t> parseSequenceTime(std::string_view text);

// One line (Windows-1252 bytes, without line end) into a record whose slot is `slot`. Nothing
// when the line has fewer than 14 fields or its element code is not a number of 0..13. The other
// number fields are read like the rest of the store's numbers (leading digits, else 0).
std::optional<SequenceElement> parseSequenceLine(std::string_view line, uint8_t slot);
// One line (Windows-1252, without line end) for the record, with `date` as its time stamp.
std::string formatSequenceLine(const SequenceElement &e, int32_t date);

// Reads a sequence export file into the next slot: the open sequence count is incremented and
// every line appended as a record of that slot. False, with "Daten konnte nicht geladen werden!"
// shown, when the file cannot be read or holds no element or a damaged line; nothing is then
// opened. The caller calls it only while fewer than 3 sequences are open.
bool Read_SequenceFile(const Services &services, std::vector<SequenceElement> &open, int &openCount,
                       const std::string &path);
// Writes the records of `slot` with the current date and time. False, with "Daten konnten nicht
// gespeichert werden!" shown, when the file cannot be written (an old file stays as it was).
bool Write_SequenceFile(const Services &services, const std::vector<SequenceElement> &open,
                        const std::string &path, int slot);

}  // namespace wb
