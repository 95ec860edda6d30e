#include "core/ini_file.h"

namespace wb::ini {

std::string asciiLower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string trimBlanks(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

IniFile parseIni(const std::string &bytes) {
    IniFile groups;
    IniGroup *current = &groups[""];
    size_t pos = 0;
    // A byte-order mark is not part of the first line.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    while (pos < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = trimBlanks(bytes.substr(pos, end - pos));
        pos = end;
        if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
        if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            std::string name = asciiLower(
                trimBlanks(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            auto inserted = groups.try_emplace(name);
            // A repeated group adds nothing: only the first one is read.
            current = inserted.second ? &inserted.first->second : nullptr;
            continue;
        }
        if (!current) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        current->try_emplace(asciiLower(trimBlanks(line.substr(0, eq))), trimBlanks(line.substr(eq + 1)));
    }
    return groups;
}

std::string iniValue(const IniFile &ini, const std::string &group, const std::string &key,
                     const std::string &def) {
    auto g = ini.find(asciiLower(group));
    if (g == ini.end()) return def;
    auto k = g->second.find(asciiLower(key));
    return k == g->second.end() ? def : k->second;
}

}  // namespace wb::ini
