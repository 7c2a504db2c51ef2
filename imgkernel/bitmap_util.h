// bitmap_util.h -- helpers shared by the bitmap operations.
#pragma once

#include <cstddef>

#include "kernel/kernel.h"

namespace krn {

// The bytes of storage a bitmap's record describes (bytesPerRow x height),
// or 0 when it has no storage, its fields are not a valid bitmap, or they
// describe more than its registered storage holds.
size_t usableBytes(const KrnBitmap* bitmap);

}  // namespace krn
