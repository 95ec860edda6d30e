#pragma once
// Reader of the INI-style preference files of the program: "[group]" lines and "key = value"
// lines. Group and key names are matched without regard to case; blanks around "=" belong to
// neither side; lines starting with ";" are comments; the first occurrence of a group or key wins.
#include <map>
#include <string>

namespace wb::ini {

using IniGroup = std::map<std::string, std::string>;  // lower-case key -> value (bytes as read)
using IniFile = std::map<std::string, IniGroup>;      // lower-case group -> keys ("" = before any group)

IniFile parseIni(const std::string &bytes);
std::string asciiLower(std::string s);
std::string trimBlanks(const std::string &s);

// Value of key in group, or def when either is missing.
std::string iniValue(const IniFile &ini, const std::string &group, const std::string &key,
                     const std::string &def);

}  // namespace wb::ini
