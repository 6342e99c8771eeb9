/*
 * Looks a sample up under the lock, makes it with the lock released, then locks again to store it.
 */
#include "audio/SampleCache.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSample.h"
#include "core/Log.h"

namespace tarn {

SampleCache& SampleCache::instance() {
    static SampleCache* cache = new SampleCache();
    return *cache;
}

std::shared_ptr<AudioSample> SampleCache::getSample(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = samples.find(name);
        if (found != samples.end()) {
            return found->second;
        }
    }
    log("getSample %s", name.c_str());
    std::shared_ptr<AudioSample> sample(AudioEngine::instance().createSample(name));
    std::lock_guard<std::mutex> lock(mutex);
    // Two threads may both have made the sample: emplace keeps the one stored first, and both
    // callers get that one.
    return samples.emplace(name, sample).first->second;
}

} // namespace tarn
