#pragma once

#include <cstdint>
#include <functional>
#include <random>

// The board's random bits. Every board draws the same sequence in every run: a Mersenne Twister
// seeded with the first output of a default-seeded one (what a "mt19937" random device would give;
// this standard library refuses that token). Tests may script the bits instead; the range is the
// engine's, so draws and shuffles turn the bits into numbers exactly as they do the engine's.
class BoardRandom {
public:
    using result_type = std::uint32_t;

    BoardRandom();

    static constexpr result_type min() { return std::mt19937::min(); }
    static constexpr result_type max() { return std::mt19937::max(); }
    result_type operator()() { return script ? script() : engine(); }

    // From now on the bits come from the function; an empty one returns to the engine.
    void setSource(std::function<result_type()> source) { script = std::move(source); }

    std::mt19937 engine;

private:
    std::function<result_type()> script;
};
