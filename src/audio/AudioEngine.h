#pragma once

#include <set>
#include <string>

namespace tarn {

class AudioSample;

// Owns the sound and music volumes and the two mute flags (the application binds them to the player's
// "@settings." sources), makes samples, and starts the samples requested during a frame at the end of
// that frame.
class AudioEngine {
public:
    // The engine of the process, made on the first call (and the device opened); never destroyed.
    static AudioEngine& instance();

    virtual ~AudioEngine() = default;

    // A new sample of that file, owned by the caller; none from an engine without a back end.
    virtual AudioSample* createSample(const std::string& path);

    // Volumes are 0..1. A value that is not a finite number is refused and the old one kept; others
    // are clamped.
    virtual float soundVolume() const;
    virtual void setSoundVolume(float volume);
    virtual float musicVolume() const;
    // Does not touch the music that plays: the settings binding sets its volume afterwards.
    virtual void setMusicVolume(float volume);
    void setMuteSound(bool mute);
    void setMuteMusic(bool mute);
    bool isSoundMuted() const { return muteSound; }
    bool isMusicMuted() const { return muteMusic; }
    bool isSuspended() const { return suspended; }

    // The volume music plays at: 0 when muted or suspended, otherwise the music volume scaled by the
    // configuration's "music_volume_k" when that is a real number.
    float effectiveMusicVolume() const;

    // Silences everything while the window has no focus; samples requested meanwhile are dropped.
    void suspend();
    void resume();

    // Queues the sample to start at the end of the frame, once however often it is asked for.
    // Dropped while sound is muted or suspended.
    void playSample(AudioSample* sample);
    // Starts every queued sample and empties the queue (also when nothing may play).
    void playQueuedSamples();

protected:
    AudioEngine() = default;

private:
    std::set<AudioSample*> queue;
    float soundVolumeValue = 1.0f;
    float musicVolumeValue = 1.0f;
    bool muteSound = false;
    bool muteMusic = false;
    bool suspended = false;
};

} // namespace tarn
