/*
 * Keeps the volumes and the mute and suspended flags, and decides from them what may sound. Sample
 * requests collect in a set until playQueuedSamples starts them together. Suspend and resume
 * change the playing music at once, while the setters only store their value for later use.
 */
#include "audio/AudioEngine.h"

#include "audio/AudioEngineBASS.h"
#include "audio/AudioSample.h"
#include "audio/MusicPlayer.h"
#include "core/Config.h"
#include "core/Value.h"

#include <algorithm>
#include <cmath>

namespace tarn {

namespace {

// The volume kept after a request: one that is not a finite number leaves the stored one.
float acceptedVolume(float requested, float stored) {
    // The finite test comes first because clamp would let NaN through: its comparisons with NaN
    // are all false.
    return std::isfinite(requested) ? std::clamp(requested, 0.0f, 1.0f) : stored;
}

} // namespace

AudioEngine& AudioEngine::instance() {
    static AudioEngine* engine = new AudioEngineBASS();
    return *engine;
}

AudioSample* AudioEngine::createSample(const std::string&) {
    return nullptr;
}

float AudioEngine::soundVolume() const {
    return soundVolumeValue;
}

void AudioEngine::setSoundVolume(float volume) {
    soundVolumeValue = acceptedVolume(volume, soundVolumeValue);
}

float AudioEngine::musicVolume() const {
    return musicVolumeValue;
}

void AudioEngine::setMusicVolume(float volume) {
    musicVolumeValue = acceptedVolume(volume, musicVolumeValue);
}

void AudioEngine::setMuteSound(bool mute) {
    muteSound = mute;
}

void AudioEngine::setMuteMusic(bool mute) {
    muteMusic = mute;
}

float AudioEngine::effectiveMusicVolume() const {
    if (muteMusic || suspended) {
        return 0.0f;
    }
    // Only a finite real factor counts: the music plays at its own volume with anything else there.
    const Value& factor = Config::instance().get("music_volume_k");
    if (factor.getKind() == Value::REAL && std::isfinite(factor.asFloat())) {
        return musicVolumeValue * factor.asFloat();
    }
    return musicVolumeValue;
}

void AudioEngine::suspend() {
    suspended = true;
    if (!muteMusic) {
        MusicPlayer::instance().setVolume(0.0f);
    }
}

void AudioEngine::resume() {
    // Cleared before the volume is asked for, as effectiveMusicVolume gives 0 while the flag is
    // set.
    suspended = false;
    if (!muteMusic) {
        MusicPlayer::instance().setVolume(effectiveMusicVolume());
    }
}

void AudioEngine::playSample(AudioSample* sample) {
    if (!muteSound && !suspended && sample) {
        queue.insert(sample);
    }
}

void AudioEngine::playQueuedSamples() {
    if (!muteSound && !suspended) {
        for (AudioSample* sample : queue) {
            sample->play(false);
        }
    }
    // Emptied even when nothing was played, so that old requests do not sound after unmuting and
    // no sample pointer is kept for a later frame.
    queue.clear();
}

} // namespace tarn
