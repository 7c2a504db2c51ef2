// sha256.cpp -- SHA-256 through libcrypto's EVP interface, or on Windows
// through BCrypt.
#include "cli/sha256.h"

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace cli {

namespace {

// Turns a buffer into its SHA-256 digest as 64 hex characters, with one of two sha256Hex bodies
// chosen at compile time. Both format through hex and return an empty string when the library
// fails; empty input still gives a full digest.
std::string hex(const unsigned char* digest, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        // High nibble first: 0xa5 becomes "a5".
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 15]);
    }
    return out;
}

}  // namespace

#if defined(_WIN32)

std::string sha256Hex(const uint8_t* data, size_t size) {
    unsigned char digest[32];
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // An NTSTATUS of 0 or more is success; && keeps the hash from being created on a provider that
    // did not open.
    bool ok = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0 &&
              BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
    // BCryptHashData takes a 32-bit length: long inputs go in pieces.
    while (ok && size > 0) {
        // For example, 0x50000000 bytes go as 0x40000000, then 0x10000000.
        ULONG chunk = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        ok = BCryptHashData(hash, const_cast<PUCHAR>(data), chunk, 0) >= 0;
        data += chunk;
        size -= chunk;
    }
    ok = ok && BCryptFinishHash(hash, digest, sizeof digest, 0) >= 0;
    // Reached on failure too, so handles that were opened are still released, the hash before its
    // provider.
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok ? hex(digest, sizeof digest) : std::string();
}

#else

std::string sha256Hex(const uint8_t* data, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) return std::string();
    return hex(digest, length);
}

#endif

}  // namespace cli
