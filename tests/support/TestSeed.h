#pragma once

// The seed of a test's random choices. A run takes it from TARN_TEST_SEED when that is set, so that
// a failure can be replayed, and otherwise draws a fresh one; either way the seed is printed and kept
// in the test's XML record.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace tarn_test {

inline unsigned testSeed() {
    unsigned seed = 0;
    const char* given = std::getenv("TARN_TEST_SEED");
    if (given && *given) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(given, &end, 10);
        if (*end != '\0') {
            ADD_FAILURE() << "TARN_TEST_SEED is not a number: " << given;
        }
        seed = static_cast<unsigned>(value);
    } else {
        seed = std::random_device()();
    }
    std::printf("random seed: TARN_TEST_SEED=%u\n", seed);
    std::fflush(stdout);
    ::testing::Test::RecordProperty("seed", std::to_string(seed));
    return seed;
}

} // namespace tarn_test
