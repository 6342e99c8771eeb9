#include "audio/AudioEngineBASS.h"

#include "audio/AudioSampleBASS.h"
#include "oslayer/bass.h"

namespace tarn {

namespace {
constexpr DWORD kOutputRate = 44100;
} // namespace

AudioEngineBASS::AudioEngineBASS() {
    // A machine without sound fails here once and plays nothing afterwards; the layer logs it.
    BASS_Init(-1, kOutputRate, 0, nullptr, nullptr);
    BASS_RecordFree();
}

// The engine lives for the whole process and the device with it.
AudioEngineBASS::~AudioEngineBASS() = default;

AudioSample* AudioEngineBASS::createSample(const std::string& path) {
    return new AudioSampleBASS(path);
}

} // namespace tarn
