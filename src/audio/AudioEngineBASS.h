#pragma once

#include "audio/AudioEngine.h"

namespace tarn {

// The engine on the platform layer's audio. Opens the default device when it is made; without one
// the game carries on silent.
class AudioEngineBASS : public AudioEngine {
public:
    AudioEngineBASS();
    ~AudioEngineBASS() override;

    AudioSample* createSample(const std::string& path) override;
};

} // namespace tarn
