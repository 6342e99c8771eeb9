/*
 * Wraps one sample handle. Each play writes the current settings into the sample, takes a channel
 * from it and starts that; only the latest channel is remembered, so stop cannot reach earlier
 * ones.
 */
#include "audio/AudioSampleBASS.h"

#include "audio/AudioEngine.h"
#include "oslayer/bass.h"

namespace tarn {

namespace {
constexpr DWORD kMaxPlaybacks = 10;
} // namespace

AudioSampleBASS::AudioSampleBASS(const std::string& path) {
    sample = BASS_SampleLoad(FALSE, path.c_str(), 0, 0, kMaxPlaybacks, 0);
}

AudioSampleBASS::~AudioSampleBASS() {
    BASS_SampleFree(sample);
}

void AudioSampleBASS::applySettings() {
    if (sample == 0) {
        return;
    }
    BASS_SAMPLE info{};
    // Read first, so that writing the structure back keeps the fields not set here.
    BASS_SampleGetInfo(sample, &info);
    info.volume = AudioEngine::instance().soundVolume();
    info.pan = pan;
    // The gap is passed on in milliseconds: 0.25 becomes 250.
    info.mingap = static_cast<DWORD>(minGap * 1000.0f);
    BASS_SampleSetInfo(sample, &info);
}

void AudioSampleBASS::play(bool loop) {
    applySettings();
    channel = BASS_SampleGetChannel(sample, FALSE);
    looping = loop;
    if (loop) {
        BASS_ChannelFlags(channel, BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP);
    }
    BASS_ChannelPlay(channel, TRUE);
}

void AudioSampleBASS::stop() {
    if (looping) {
        BASS_ChannelStop(channel);
    }
}

} // namespace tarn
