/*
 * Builds version text by filling the placeholders of a format one kind after another.
 */
#include "common/version.h"

namespace common {

static void replaceAll(std::string &s, const std::string &what, const std::string &with) {
    size_t pos = 0;
    while ((pos = s.find(what, pos)) != std::string::npos) {
        s.replace(pos, what.size(), with);
        // Continues behind the inserted text, so a replacement is not searched again for the same
        // placeholder.
        pos += with.size();
    }
}

std::string formatVersion(const VersionRecord &v, const std::string &format) {
    std::string s = format;
    replaceAll(s, "%ma", std::to_string(v.major));
    replaceAll(s, "%mi", std::to_string(v.minor));
    replaceAll(s, "%pa", std::to_string(v.patch));
    replaceAll(s, "%bu", std::to_string(v.build));
    return s;
}

}  // namespace common
