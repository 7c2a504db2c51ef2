// sha256.h -- SHA-256 digests as lower-case hex (OpenSSL's libcrypto).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cli {

std::string sha256Hex(const uint8_t* data, size_t size);

}  // namespace cli
