#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tarn {

class AudioSample;

// The sound samples, made by the audio engine on the first request and kept for the rest of the run.
class SampleCache {
public:
    // Made empty on the first call and never destroyed.
    static SampleCache& instance();

    // The sample of a name, made by the audio engine on the first request (the name passed on
    // unresolved) and kept, also when the engine made none.
    std::shared_ptr<AudioSample> getSample(const std::string& name);

private:
    SampleCache() = default;
    ~SampleCache() = default;
    SampleCache(const SampleCache&) = delete;
    SampleCache& operator=(const SampleCache&) = delete;

    // Guards the map; never held while a sample is made.
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<AudioSample>> samples;
};

} // namespace tarn
