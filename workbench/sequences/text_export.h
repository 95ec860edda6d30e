#pragma once
// The text export of the selected slot: "KSQ/SeqToTxt.txt" below the program directory
// (Windows-1252, CR LF, overwritten each time), the sequence by element names with the runs of
// gates on lines of their own and the gate analysis below, opened with the program the desktop
// associates with text files.
#include <cstdint>
#include <string>
#include <vector>

namespace wb {

class Context;

inline constexpr const char *kTextExportFile = "KSQ/SeqToTxt.txt";

// The file's text (UTF-8, CR LF line ends) for a sequence of this name and these element codes.
std::string sequenceText(const std::string &name, const std::vector<uint8_t> &codes);

// Menu command "In Textdatei Konvertieren": 1 written and handed to the desktop; 0 nothing open;
// -1 the file could not be written ("Fehler!" / "Speichern von {SeqToTxt.txt} nicht möglich!",
// nothing opened).
int Export_Text(Context &ctx);

}  // namespace wb
