#pragma once
// What the vendor signs when it publishes a firmware image: a detached Ed25519 signature (64
// bytes, the file <image>.sig beside the image) over the device type, the firmware version and
// the image bytes, so that a signature made for one model or version does not pass for another:
//
//   "KORVEX-FIRMWARE\n" + device type + "\n" + version + "\n" + image
//
// The public key is given as Base64 of its DER SubjectPublicKeyInfo (what
// "openssl pkey -pubout -outform DER | base64" gives).
#include <string>

namespace common {

inline std::string firmwareSignedMessage(const std::string &deviceType, const std::string &version,
                                         const std::string &image) {
    return "KORVEX-FIRMWARE\n" + deviceType + "\n" + version + "\n" + image;
}

inline constexpr size_t kFirmwareSignatureSize = 64;

}  // namespace common
