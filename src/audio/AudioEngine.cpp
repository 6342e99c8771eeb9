#include "audio/AudioEngine.h"

#include "audio/AudioEngineBASS.h"
#include "audio/AudioSample.h"
#include "audio/MusicPlayer.h"
#include "core/Config.h"
#include "core/DataSource.h"
#include "core/Value.h"
#include "services/UserManager.h"

#include <algorithm>
#include <cmath>

namespace tarn {

namespace {

// Whether a new volume is to be stored over `stored`, and the value to store.
bool acceptVolume(float requested, float stored, float& accepted) {
    if (!std::isfinite(requested)) {
        return false;
    }
    accepted = std::clamp(requested, 0.0f, 1.0f);
    return accepted != stored;
}

void publish(const char* key, const Value& value) {
    UserManager::instance()->getDataSource(key)->setValue(value);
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
    if (acceptVolume(volume, soundVolumeValue, volume)) {
        soundVolumeValue = volume;
        publish("@settings.sound_volume", Value(static_cast<double>(volume)));
    }
}

float AudioEngine::musicVolume() const {
    return musicVolumeValue;
}

void AudioEngine::setMusicVolume(float volume) {
    if (acceptVolume(volume, musicVolumeValue, volume)) {
        musicVolumeValue = volume;
        publish("@settings.music_volume", Value(static_cast<double>(volume)));
    }
}

void AudioEngine::setMuteSound(bool mute) {
    if (mute != muteSound) {
        muteSound = mute;
        publish("@settings.mute_sound", Value(mute));
    }
}

void AudioEngine::setMuteMusic(bool mute) {
    if (mute != muteMusic) {
        muteMusic = mute;
        publish("@settings.mute_music", Value(mute));
    }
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
    queue.clear();
}

} // namespace tarn
