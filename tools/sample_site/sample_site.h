#pragma once
// A seeded generator of a sample vendor web site: the files the vendor's server holds, at their
// server paths below one directory, for the loopback vendor server, the tests, the benchmarks and
// the demo. The same options always give the same bytes.
//
//   KORVEX/KSQ/KSQ_index.dat             catalogue index (media, groups, sequences)
//   KORVEX/KSQ/<group code>.psd          one group file per group (Base64 lines; the groups of
//                                        medium 3 "Tier" in the older plain format "V2.1")
//   KORVEX/KORVEX_updi.dat               update info file
//   KORVEX/NFW/NF_index.dat, <name>.kwp  NF-wave index and programs
//   KORVEX/<serial>Config.ini            palette file of a palette device
//   download/SetupKORVEX.exe(.sha256)    installer and its published checksum
//   download/DevUpdateKORVEXK10.exe(.sha256), download/Install_KORVEX_3.exe
//   download/linux.html                  the download page of the Linux program
//   download/firmware/<image>(.sig, .sha256)   firmware images (Intel HEX) of the firmware lines
//                                        that name one (third "#"-field), with their Ed25519
//                                        signature (common/firmware_signature.h) and checksum
//
// Files are Windows-1252 with CR LF line ends, numbers little-endian.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct SampleSiteOptions {
    uint64_t seed = 1;
    // Number of catalogue sequences (at least one per group). They are spread over the 16 named
    // groups, and over further groups of the four media when those cannot hold them all (a group
    // holds at most 9999); at most maxSampleSequences().
    int sequences = 400;
    // Distinct indications: 0 = the 18 everyday words; N = N generated words (each used at least
    // once when there are enough sequences).
    int indications = 0;
    std::string catalogueVersion = "V2.25";
    int32_t catalogueDate = 1793613600;  // 02.11.2026 10:00:00 as a date value
    std::string serverProgramVersion = "V2.26";
    // Device type#newest version[#image file name].
    std::vector<std::string> firmware = {"KORVEX K10#V1.3#KORVEX_K10_V1.3.hex",
                                         "KORVEX K20#V2.1#KORVEX_K20_V2.1.hex", "KORVEX K30#V1.0"};
    std::string paletteSerial = "QRMA10042";
    int nfwPrograms = 6;
    bool groupFiles = true;  // false: only the index (for large benchmark catalogues; no elements kept)
};

struct SampleSequence {
    std::string id;           // a.bb.cccc.d
    std::string name;         // UTF-8
    std::string indications;  // UTF-8, ","-separated
    std::string carried;      // ";"-field 2 of the group line
    std::vector<int> elements;
    // The group file line (UTF-8): compact ID;carried;SeqLen=n;code;code;...;
    std::string groupLine() const;
};

struct SampleGroup {
    std::string code;    // group code: medium and group number, 3 digits
    std::string line;    // group line of the index: "1.07.Behandlungskomplexe" (UTF-8)
    bool plain = false;  // written in the plain "V2.1" format
    std::vector<SampleSequence> sequences;
};

struct SampleCatalogue {
    std::string header;              // "KSQ #V2.25#<date>"
    std::vector<std::string> media;  // "1 Substanz", ...
    std::vector<SampleGroup> groups;
};

// The most sequences a catalogue can hold: 98 groups of 9999 sequences in each of the four media
// (group 99 is the user's own).
int maxSampleSequences();
// The catalogue; false and a reason when the options ask for what cannot be made (more sequences
// than maxSampleSequences(), a negative count).
bool makeCatalogue(const SampleSiteOptions &options, SampleCatalogue &out, std::string *error = nullptr);
// As above, for options known to be good (the tests' and benchmarks' sizes): an impossible count
// is clamped to the largest possible one.
SampleCatalogue makeCatalogue(const SampleSiteOptions &options);

// File contents (bytes as on disk).
std::string catalogueIndexBytes(const SampleCatalogue &catalogue);
std::string groupFileBytes(const SampleGroup &group, const std::string &version, int32_t date);
std::string updateInfoBytes(const SampleSiteOptions &options);
std::string nfwIndexBytes(const std::vector<std::string> &names);
std::string nfwProgramBytes(const SampleSiteOptions &options, int index);
std::vector<std::string> nfwProgramNames(const SampleSiteOptions &options);
std::string paletteFileBytes(const SampleSiteOptions &options);
std::string installerBytes(const SampleSiteOptions &options);
std::string firmwareProgramBytes(const SampleSiteOptions &options);
// A firmware image for the simulated bootloader of the device type: Intel HEX with the
// application vector, the version word ("V1.3" -> major 1, minor 3 at image address 2032) and a
// few rows of instructions from the seed.
std::string firmwareImageBytes(const SampleSiteOptions &options, const std::string &deviceType,
                               const std::string &version);
// The site's firmware signing key, made from the seed: its public key as Base64 of the DER
// SubjectPublicKeyInfo (the value of [Vendor] FirmwareKey), and a signature of a message.
std::string firmwarePublicKey(const SampleSiteOptions &options);
std::string firmwareSignature(const SampleSiteOptions &options, const std::string &message);
// sha256sum form: "<hex>  <name>\n".
std::string checksumFileBytes(const std::string &content, const std::string &name);

// The check digit of medium, group and sequence number.
int checkDigit(int medium, int group, int number);

// Writes the whole site below dir (creating the folders). false and a reason on failure.
bool writeSampleSite(const std::string &dir, const SampleSiteOptions &options, std::string *error = nullptr);

}  // namespace tools
