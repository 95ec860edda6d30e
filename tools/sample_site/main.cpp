// korvex_sample_site: writes a sample vendor web site (catalogue, group files, update info file,
// NF-wave programs, palette file, installers) below a directory, the same bytes for the same
// options.
//
//   korvex_sample_site --out DIR [--seed N] [--sequences N] [--indications N]
//                      [--server-version V2.26] [--catalogue-date N] [--palette-serial S]
//                      [--nfw-programs N] [--index-only]
//   korvex_sample_site --print-firmware-key [--seed N]   (the value for [Vendor] FirmwareKey)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sample_site/sample_site.h"

namespace {
int usage() {
    std::fprintf(stderr,
                 "usage: korvex_sample_site --out DIR [--seed N] [--sequences N] [--indications N]\n"
                 "                          [--server-version V] [--catalogue-date N] [--palette-serial S]\n"
                 "                          [--nfw-programs N] [--index-only]\n");
    return 2;
}
}  // namespace

int main(int argc, char **argv) {
    tools::SampleSiteOptions o;
    std::string out;
    bool keyOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--index-only") {
            o.groupFiles = false;
            continue;
        }
        if (a == "--print-firmware-key") {  // the public key of the site's firmware signatures
            keyOnly = true;
            continue;
        }
        if (i + 1 >= argc) return usage();
        std::string v = argv[++i];
        if (a == "--out")
            out = v;
        else if (a == "--seed")
            o.seed = std::strtoull(v.c_str(), nullptr, 10);
        else if (a == "--sequences")
            o.sequences = int(std::clamp(std::strtoll(v.c_str(), nullptr, 10), -1LL, 1LL << 30));
        else if (a == "--indications")
            o.indications = int(std::clamp(std::strtoll(v.c_str(), nullptr, 10), -1LL, 1LL << 30));
        else if (a == "--server-version")
            o.serverProgramVersion = v;
        else if (a == "--catalogue-date")
            o.catalogueDate = int32_t(std::strtol(v.c_str(), nullptr, 10));
        else if (a == "--palette-serial")
            o.paletteSerial = v;
        else if (a == "--nfw-programs")
            o.nfwPrograms = std::atoi(v.c_str());
        else
            return usage();
    }
    if (keyOnly) {
        std::printf("%s\n", tools::firmwarePublicKey(o).c_str());
        return 0;
    }
    if (out.empty() || o.nfwPrograms < 0) return usage();
    std::string error;
    if (!tools::writeSampleSite(out, o, &error)) {
        std::fprintf(stderr, "korvex_sample_site: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
