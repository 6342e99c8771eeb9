#pragma once

#include "scene/Node.h"

#include <map>
#include <memory>
#include <string>

namespace tarn {

class AudioSample;
class Value;

// Plays its sample once each time it enters the stage: when its scene shows, when an effect holding
// it plays, when its subtree joins one on the stage. Leaving the stage lets the sound run out.
class Sound : public virtual Node {
public:
    Sound();
    ~Sound() override;

    // The node's attributes, then "filename": the resource cache's sample of that name, shared with
    // every other node naming it.
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // Queues the sample with the audio engine, which starts it at the end of the frame.
    void onEnterStage() override;

    const std::shared_ptr<AudioSample>& getSample() const { return sample; }

private:
    std::shared_ptr<AudioSample> sample;
};

} // namespace tarn
