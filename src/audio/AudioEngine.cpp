#include "audio/AudioEngine.h"

namespace tarn {

AudioEngine& AudioEngine::instance() {
    static AudioEngine* engine = new AudioEngine();
    return *engine;
}

} // namespace tarn
