// NF-wave program files, measurement files and the NF index come from files and from the vendor's
// server: any bytes must parse without harm, the values of a program survive writing it again,
// and an accepted index names no program with a line end in it.
#include <cstdlib>

#include "programs/kwp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);

    const wb::NfwSettings p = wb::parseProgramFile(bytes);
    const wb::NfwSettings q = wb::parseProgramFile(wb::serializeProgramFile(p, "V2.25", p.idText));
    if (q.waveForm != p.waveForm || q.frequency != p.frequency || q.onTime != p.onTime ||
        q.pause != p.pause || q.power != p.power || q.therapyTime != p.therapyTime)
        std::abort();

    const auto points = wb::parseMeasurementFile(bytes);
    if (points.size() > size / 2) std::abort();
    const auto again = wb::parseMeasurementFile(wb::serializeMeasurementFile(points, "V2.25", "ID"));
    if (again.size() != points.size()) std::abort();

    if (const auto names = wb::parseNfIndex(bytes)) {
        if (!wb::nfwHeaderAccepted(bytes)) std::abort();
        for (const std::string &n : *names)
            if (n.empty() || n.find_first_of("\r\n") != std::string::npos) std::abort();
    }
    return 0;
}
