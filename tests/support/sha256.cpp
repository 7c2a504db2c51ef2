// sha256.cpp -- digests for comparing decoded pages with reference files,
// through the platform's crypto library (OpenSSL, or BCrypt on Windows).
#include "support/test_support.h"

#include <cstdio>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace testsupport {

static std::string toHex(const unsigned char* d, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        // The high four bits come first, so the byte 0xAF gives "af" and 32 digest bytes give 64
        // digits.
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

std::string sha256Hex(const uint8_t* data, size_t size) {
    unsigned char digest[32];
#if defined(_WIN32)
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        throw std::runtime_error("no SHA-256 provider");
    NTSTATUS st = BCryptHash(alg, nullptr, 0, const_cast<PUCHAR>(data), static_cast<ULONG>(size), digest, 32);
    // The provider is closed before the status is looked at, so the throw below cannot leak the
    // handle.
    BCryptCloseAlgorithmProvider(alg, 0);
    if (st != 0) throw std::runtime_error("SHA-256 failed");
#else
    unsigned int len = 0;
    // EVP_Digest returns 0 on failure. The length must also be exactly 32, since toHex reads the
    // whole array whatever was written to it.
    if (!EVP_Digest(data, size, digest, &len, EVP_sha256(), nullptr) || len != 32)
        throw std::runtime_error("SHA-256 failed");
#endif
    return toHex(digest, 32);
}

}  // namespace testsupport
