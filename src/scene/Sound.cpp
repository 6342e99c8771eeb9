#include "scene/Sound.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSample.h"
#include "core/Value.h"
#include "scene/ResourceCache.h"

namespace tarn {

Sound::Sound() = default;

Sound::~Sound() = default;

void Sound::loadAttributes(const std::map<std::string, Value>& attributes) {
    Node::loadAttributes(attributes);
    auto found = attributes.find("filename");
    if (found != attributes.end()) {
        sample = ResourceCache::instance().getSample(found->second.toString());
    }
}

void Sound::onEnterStage() {
    // Without a sample (no "filename", or an engine that made none) there is nothing to queue.
    if (sample) {
        AudioEngine::instance().playSample(sample.get());
    }
}

} // namespace tarn
