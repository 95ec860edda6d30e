#pragma once
// The simulator's text configuration file (Windows-1252, one statement per line, "#" starts a
// comment, values with blanks in double quotes):
//
//   clock realtime|virtual
//   library-version 0x00030115
//   device <model> description="KORVEX K10" location=0x1011 serial=FT1011 memory=k10.mem [key=value ...]
//
// A relative memory path is taken relative to the folder of the config file. Keys other than
// description, location, serial and memory go to the model's setOption.
#include <string>

namespace sim {

class Bus;

// Attaches the declared devices and applies the settings; returns the number of devices
// attached, or -1 with a message (file and line) in error.
int loadConfig(Bus &bus, const std::string &path, std::string *error = nullptr);
int loadConfigText(Bus &bus, const std::string &text, const std::string &baseDir,
                   std::string *error = nullptr);

}  // namespace sim
