/*
 * Checks a firmware image's detached Ed25519 signature with the configured public key and reports
 * the first step that fails. The key is decoded and tested before the signature's length, so an
 * unusable key is reported even when the signature is missing too.
 */
#include "devices/firmware_verify.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "common/firmware_signature.h"
#include "core/base64.h"

namespace wb {

SignatureCheck verifyFirmwareSignature(const std::string &publicKeyBase64, const std::string &deviceType,
                                       const std::string &version, const std::string &image,
                                       const std::string &signature) {
    if (publicKeyBase64.empty()) return SignatureCheck::NoKey;
    const auto der = base64Decode(publicKeyBase64);
    if (!der || der->empty()) return SignatureCheck::BadKey;
    const auto *p = reinterpret_cast<const unsigned char *>(der->data());
    // d2i_PUBKEY advances p and returns an object this function owns, so each return below frees
    // it; EVP_PKEY_free also accepts null.
    EVP_PKEY *key = d2i_PUBKEY(nullptr, &p, long(der->size()));
    if (!key || EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        return SignatureCheck::BadKey;
    }
    if (signature.size() != common::kFirmwareSignatureSize) {
        EVP_PKEY_free(key);
        return SignatureCheck::NoSignature;
    }
    const std::string message = common::firmwareSignedMessage(deviceType, version, image);
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so the digest argument is null and the whole message goes
    // through one EVP_DigestVerify call.
    const bool ok =
        md && EVP_DigestVerifyInit(md, nullptr, nullptr, nullptr, key) == 1 &&
        EVP_DigestVerify(md, reinterpret_cast<const unsigned char *>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char *>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(key);
    return ok ? SignatureCheck::Ok : SignatureCheck::Invalid;
}

}  // namespace wb
