#pragma once

namespace tarn {

// One sound loaded whole, played on a channel of its own each time it starts.
class AudioSample {
public:
    virtual ~AudioSample() = default;
    // Starts a new playback at the engine's sound volume of this moment.
    virtual void play(bool loop) = 0;
    // Stops the last playback when it was a looping one; a one-shot plays to its end.
    virtual void stop() = 0;
};

} // namespace tarn
