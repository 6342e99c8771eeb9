#pragma once

namespace tarn {

// Stand-in for the audio engine until the sound back end lands: it keeps its volumes, mute flags and
// suspension and plays nothing.
class AudioEngine {
public:
    static AudioEngine& instance();

    float soundVolume() const { return soundVolumeValue; }
    float musicVolume() const { return musicVolumeValue; }
    void setSoundVolume(float volume) { soundVolumeValue = volume; }
    void setMusicVolume(float volume) { musicVolumeValue = volume; }
    void setMuteSound(bool mute) { muteSound = mute; }
    void setMuteMusic(bool mute) { muteMusic = mute; }
    bool isSuspended() const { return suspended; }

    // Silences everything while the window has no focus.
    void suspend() { suspended = true; }
    void resume() { suspended = false; }
    // Starts the samples requested during the frame; there are none yet.
    void playQueuedSamples() {}

private:
    AudioEngine() = default;

    float soundVolumeValue = 1.0f;
    float musicVolumeValue = 1.0f;
    bool muteSound = false;
    bool muteMusic = false;
    bool suspended = false;
};

} // namespace tarn
