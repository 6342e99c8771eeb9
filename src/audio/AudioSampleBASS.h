#pragma once

#include "audio/AudioSample.h"

#include <cstdint>
#include <string>

namespace tarn {

// A WAV or OGG file loaded whole through the platform layer's audio; up to ten playbacks at once.
class AudioSampleBASS : public AudioSample {
public:
    // A file that cannot be loaded gives a sample that plays nothing.
    explicit AudioSampleBASS(const std::string& path);
    ~AudioSampleBASS() override;
    AudioSampleBASS(const AudioSampleBASS&) = delete;
    AudioSampleBASS& operator=(const AudioSampleBASS&) = delete;

    void play(bool loop) override;
    void stop() override;

private:
    // The volume reaches a channel when it is taken, so it is written into the sample before each
    // playback; playbacks already running keep theirs.
    void applySettings();

    std::uint32_t sample = 0;
    std::uint32_t channel = 0;
    float pan = 0.0f;
    float minGap = 0.0f;
    bool looping = false;
};

} // namespace tarn
