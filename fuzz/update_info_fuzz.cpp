// The update info file comes from the vendor's server: any bytes parse or are refused; a refused
// file leaves the memory as it was.
#include <cstdlib>

#include "devices/update_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    wb::UpdateInfo info;
    info.programLine = "previous";
    if (wb::parseUpdateInfo(bytes, info) == wb::UpdateInfoParse::Ok) {
        if (info.programLine.rfind("KORVEX #V", 0) != 0 || info.firmware.size() > 255 ||
            info.values.size() > 255)
            std::abort();
        (void)wb::versionNewer(info.newestVersion(), "V2.25");
    } else if (info.programLine != "previous") {
        std::abort();
    }
    return 0;
}
