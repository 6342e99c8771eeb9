#pragma once

// The layer's audio heard through SDL's "disk" driver: the mix goes to a raw file (16-bit stereo at
// 22.05 kHz) that tests measure. The driver writes faster than real time, so tests never wait on the
// clock: they wait until the file has grown past a point, and compare stretches of it that lie wholly
// between two calls. Where a call lies in the file is known only within bounds (`around`): what the
// file held just before the call was mixed before it, and what comes later than a settling margin
// past what it held just after the call is mixed after it. However slow the machine, a stretch that
// ends at the first bound or starts at the second lies wholly on its side of the call.

#include "oslayer/bass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tarn_test {

constexpr int kRecordingRate = 22050;
constexpr std::uintmax_t kBytesPerSecond = kRecordingRate * 4; // 16-bit stereo
// Covers the buffers the mixer has already queued when a call is made and what stdio has not yet
// written: a stretch that starts this far past the file's size at a call begins after the call.
constexpr std::uintmax_t kSettle = 16 * 4096;
constexpr std::uintmax_t kStretch = kBytesPerSecond / 3;

// Root mean square of the mix between two byte offsets, 1.0 being a full-scale square wave. For a
// sound that goes on past both ends.
inline double rms(const std::vector<std::int16_t>& mix, std::uintmax_t fromByte, std::uintmax_t toByte) {
    const std::size_t from = fromByte / 4 * 2;
    const std::size_t to = std::min<std::size_t>(toByte / 4 * 2, mix.size());
    if (to <= from) {
        ADD_FAILURE() << "empty stretch " << fromByte << ".." << toByte << " of " << mix.size() * 2;
        return 0.0;
    }
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(mix[i]) * mix[i];
    }
    return std::sqrt(sum / static_cast<double>(to - from)) / 32768.0;
}

// The energy of the mix between two byte offsets: its mean square (1.0 a full-scale square wave)
// times its length in seconds. A sound that lies wholly within a stretch gives the same figure
// however long the stretch, so it measures a short sound inside the uncertain bounds of its call.
inline double energy(const std::vector<std::int16_t>& mix, std::uintmax_t fromByte, std::uintmax_t toByte) {
    const double level = rms(mix, fromByte, toByte);
    return level * level * static_cast<double>(toByte - fromByte) / static_cast<double>(kBytesPerSecond);
}

// Where the file stood around a call that changes the mix: a stretch that ends at `before` was mixed
// wholly before the call, one that starts at `after` wholly after it.
struct Bracket {
    std::uintmax_t before = 0;
    std::uintmax_t after = 0;
};

// One second of the mix from a quarter second after its first sound on: what a track sounds like
// once it has begun, whatever the mixer's start-up delay.
inline double rmsAfterOnset(const std::vector<std::int16_t>& mix) {
    std::size_t onset = 0;
    while (onset < mix.size() && mix[onset] == 0) {
        ++onset;
    }
    const std::uintmax_t from = onset * 2 + kBytesPerSecond / 4;
    return rms(mix, from, from + kBytesPerSecond);
}

// One recording at a time; the driver the process had is restored when the object goes.
class DiskRecording {
public:
    DiskRecording() {
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        savedDriver = driver ? std::optional<std::string>(driver) : std::nullopt;
    }

    ~DiskRecording() {
        if (savedDriver) {
            setenv("SDL_AUDIODRIVER", savedDriver->c_str(), 1);
        } else {
            unsetenv("SDL_AUDIODRIVER");
        }
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }

    DiskRecording(const DiskRecording&) = delete;
    DiskRecording& operator=(const DiskRecording&) = delete;

    // Opens the device on the disk driver, writing to the file. A delay of 2 ms per 23 ms buffer
    // mixes about ten times faster than real time.
    void open(const std::string& file) {
        path = file;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "2", 1);
        ASSERT_EQ(BASS_Init(-1, kRecordingRate, 0, nullptr, nullptr), TRUE);
    }

    std::uintmax_t recorded() const {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        return error ? 0 : size;
    }

    // Makes the call, reading the file's size just before and just after it.
    template <typename Call> Bracket around(Call&& call) const {
        Bracket bracket;
        bracket.before = recorded();
        call();
        bracket.after = recorded() + kSettle;
        return bracket;
    }

    // Waits until the file holds `bytes` (a generous minute at most: the mix grows faster than the
    // clock, whatever the load, unless it stopped).
    void waitUntil(std::uintmax_t bytes) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (recorded() < bytes) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the mix stopped growing at " << recorded() << " before " << bytes;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Closes the device, which flushes the file, and reads the mix.
    std::vector<std::int16_t> close() {
        BASS_Free();
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> mix(bytes.size() / 2);
        std::memcpy(mix.data(), bytes.data(), mix.size() * 2);
        return mix;
    }

private:
    std::string path;
    std::optional<std::string> savedDriver;
};

} // namespace tarn_test
