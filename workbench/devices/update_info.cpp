/*
 * Decodes the update info in one forward pass and compares version texts. The fields have no
 * markers, so each read depends on all reads before it having taken exactly their bytes.
 */
#include "devices/update_info.h"

#include "common/cp1252.h"
#include "core/ksq_format.h"

namespace wb {

std::string UpdateInfo::newestVersion() const {
    return std::string(splitField(programLine, '#', 2));
}

UpdateInfoParse parseUpdateInfo(std::string_view bytes, UpdateInfo &out) {
    if (bytes.empty()) return UpdateInfoParse::Empty;
    LineReader r(bytes);
    std::string_view line;
    r.readLine(line);
    if (line.substr(0, 9) != "KORVEX #V") return UpdateInfoParse::BadHeader;
    // Filled aside and moved to out at the end, so a truncated file leaves the caller's data as it
    // was.
    UpdateInfo info;
    info.programLine = common::cp1252ToUtf8(std::string(line));
    // The second line is read only to step over it.
    std::string_view second;
    if (!r.readLine(second)) return UpdateInfoParse::Truncated;
    if (!r.readLe32(info.catalogueDate)) return UpdateInfoParse::Truncated;
    uint8_t n1;
    if (!r.readByte(n1)) return UpdateInfoParse::Truncated;
    for (int k = 0; k < n1; ++k) {
        if (!r.readLine(line)) return UpdateInfoParse::Truncated;
        info.firmware.push_back(common::cp1252ToUtf8(std::string(line)));
    }
    // These values must be consumed too: if fewer follow than the count byte says, the file is
    // Truncated.
    uint8_t n2;
    if (!r.readByte(n2)) return UpdateInfoParse::Truncated;
    for (int k = 0; k < n2; ++k) {
        int32_t v;
        if (!r.readLe32(v)) return UpdateInfoParse::Truncated;
        info.values.push_back(v);
    }
    out = std::move(info);
    return UpdateInfoParse::Ok;
}

bool versionNewer(const std::string &candidate, const std::string &current) {
    // std::string compares like memcmp: unsigned character codes.
    return common::utf8ToCp1252(candidate).compare(common::utf8ToCp1252(current)) > 0;
}

// Without a "-" the whole text is taken: "1.2" gives "V1.2".
std::string deviceFirmwareVersion(const std::string &versionText) {
    return "V" + versionText.substr(0, versionText.find('-'));
}

}  // namespace wb
