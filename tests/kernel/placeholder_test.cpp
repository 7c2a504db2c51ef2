/*
 * Checks the SHA-256 test helper on zero bytes passed as null.
 */
#include <gtest/gtest.h>
#include "support/test_support.h"
TEST(Support, Sha256OfEmpty) {
    EXPECT_EQ(testsupport::sha256Hex(nullptr, 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}
