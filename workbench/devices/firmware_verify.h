#pragma once
// The check of a downloaded firmware image against the vendor's detached Ed25519 signature
// (message layout in common/firmware_signature.h), with OpenSSL.
#include <string>

namespace wb {

enum class SignatureCheck {
    Ok,
    NoKey,        // no vendor key is set
    BadKey,       // the key setting is no Ed25519 public key
    NoSignature,  // the signature file is missing or empty, or not 64 bytes
    Invalid,      // the signature does not belong to this image, type and version
};

SignatureCheck verifyFirmwareSignature(const std::string &publicKeyBase64, const std::string &deviceType,
                                       const std::string &version, const std::string &image,
                                       const std::string &signature);

}  // namespace wb
