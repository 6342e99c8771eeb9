// The audio subset on SDL2_mixer: samples are Mix_Chunks played on mixer channels, streams are
// Mix_Music. The mixer knows nothing of the handles: this file maps them, and remembers which
// handle started the playback on each mixer channel, because the mixer reuses a channel as soon as
// its sound ends.
//
// While nothing can be heard (no channel plays, and the playing stream, if any, is at volume 0) the
// mixer's device is closed: SDL's mixing thread would otherwise wake for every buffer to mix
// silence, and each wakeup of a thread in a process the size of the game's costs more than all the
// mixing. The device opens again for the next sound, or when the stream's volume rises; the stream
// then goes on from where it was. SDL's "disk" driver records the mix to a file, where silence is
// part of what is recorded: that device stays open.

#include "oslayer/OsWindow.h"
#include "oslayer/bass.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Enough for every sound of a busy frame and the ten playbacks of one sample at the same time.
constexpr int kMixerChannels = 32;
// The rate of every sound and tune the game ships (data/make_sounds.py). The mixer runs at it, not at
// the rate BASS_Init asks for: SDL would otherwise resample the playing tune all the time on the
// mixing thread, and mix twice the frames. Where the device cannot take that rate, the mixer runs at
// the device's and resamples, as it did at 44.1 kHz.
constexpr int kMixerRate = 22050;
// About 23 ms at that rate: a click starts within a frame or two.
constexpr int kMixerBufferFrames = 512;

struct Sample {
    Mix_Chunk* chunk = nullptr;
    BASS_SAMPLE info{};
    std::vector<HCHANNEL> channels; // taken from this sample and not let go yet
};

struct Channel {
    HSAMPLE sample = 0;
    float volume = 1.0f;
    DWORD flags = 0;
    int mixerChannel = -1; // -1 until it first starts
};

struct Stream {
    Mix_Music* music = nullptr;
    float volume = 1.0f;
    DWORD flags = 0;
};

struct Audio {
    bool open = false;      // BASS_Init succeeded and BASS_Free has not been called since
    bool resting = false;   // open, with the mixer's device closed because nothing could be heard
    bool recording = false; // the device writes the mix to a file and never rests
    double restingAt = 0;   // where in its tune the playing stream was when the device closed
    DWORD lastHandle = 0;
    std::map<HSAMPLE, Sample> samples;
    std::map<HCHANNEL, Channel> channels;
    std::map<HSTREAM, Stream> streams;
    // The handle whose playback a mixer channel last started; channel numbers are reused.
    std::vector<HCHANNEL> mixerOwner;
    HSTREAM playingStream = 0; // the stream the mixer's music last started
};

// Never destroyed: the game never closes audio, and static destruction order must not matter.
Audio& audio() {
    static Audio* state = new Audio();
    return *state;
}

DWORD newHandle() {
    Audio& a = audio();
    do {
        ++a.lastHandle;
    } while (a.lastHandle == 0 || a.samples.count(a.lastHandle) || a.channels.count(a.lastHandle) ||
             a.streams.count(a.lastHandle));
    return a.lastHandle;
}

int mixerVolume(float volume) {
    return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
}

Sample* findSample(HSAMPLE handle) {
    Audio& a = audio();
    auto found = a.samples.find(handle);
    return found == a.samples.end() ? nullptr : &found->second;
}

Channel* findChannel(HCHANNEL handle) {
    Audio& a = audio();
    auto found = a.channels.find(handle);
    return found == a.channels.end() ? nullptr : &found->second;
}

Stream* findStream(HSTREAM handle) {
    Audio& a = audio();
    auto found = a.streams.find(handle);
    return found == a.streams.end() ? nullptr : &found->second;
}

// Whether the mixer channel the handle last started on still plays that very playback: the channel
// may have finished and been taken by another sound, or by another playback of the same sample.
bool channelPlays(HCHANNEL handle, const Channel& channel) {
    Audio& a = audio();
    // A closed mixer must not be asked: it keeps the count of its channels and frees their records.
    if (a.resting || channel.mixerChannel < 0 || a.mixerOwner[channel.mixerChannel] != handle ||
        Mix_Playing(channel.mixerChannel) == 0) {
        return false;
    }
    const Sample* sample = findSample(channel.sample);
    return sample != nullptr && Mix_GetChunk(channel.mixerChannel) == sample->chunk;
}

// A stream plays on while the device rests: silent, as it was when the device closed.
bool streamPlays(HSTREAM handle) {
    const Audio& a = audio();
    return a.playingStream == handle && (a.resting || Mix_PlayingMusic() != 0);
}

bool openMixer() {
    if (Mix_OpenAudio(kMixerRate, AUDIO_S16SYS, 2, kMixerBufferFrames) != 0) {
        std::printf("audio: no sound device (%s); playing silently\n", Mix_GetError());
        std::fflush(stdout);
        return false;
    }
    Mix_AllocateChannels(kMixerChannels);
    return true;
}

int musicPlays(const Stream& stream) {
    // The mixer counts plays, not repeats: 1 plays the music once, -1 for ever.
    return (stream.flags & BASS_SAMPLE_LOOP) != 0 ? -1 : 1;
}

// Opens the device again for something to be heard, and the stream that was playing goes on from
// where it was. False when the device does not open: the call that needed it fails.
bool wake() {
    Audio& a = audio();
    if (!a.resting) {
        return a.open;
    }
    if (!openMixer()) {
        return false;
    }
    a.resting = false;
    if (const Stream* stream = findStream(a.playingStream)) {
        Mix_VolumeMusic(mixerVolume(stream->volume));
        if (Mix_PlayMusic(stream->music, musicPlays(*stream)) < 0) {
            a.playingStream = 0;
        } else {
            Mix_SetMusicPosition(a.restingAt);
        }
    }
    return true;
}

// Closes the device when nothing can be heard; the playing stream's place is kept.
void restIfSilent() {
    Audio& a = audio();
    if (!a.open || a.resting || a.recording || Mix_Playing(-1) != 0) {
        return;
    }
    double position = 0;
    if (const Stream* stream = findStream(a.playingStream); stream != nullptr && Mix_PlayingMusic() != 0) {
        if (stream->volume > 0.0f) {
            return;
        }
        position = Mix_GetMusicPosition(stream->music);
    } else {
        a.playingStream = 0; // ended on its own
    }
    Mix_HaltMusic();
    Mix_CloseAudio();
    std::fill(a.mixerOwner.begin(), a.mixerOwner.end(), 0);
    a.resting = true;
    a.restingAt = std::max(position, 0.0);
}

const char* pathOf(BOOL mem, const void* file, QWORD offset, QWORD length) {
    if (mem != FALSE || file == nullptr || offset != 0 || length != 0) {
        return nullptr;
    }
    return static_cast<const char*>(file);
}

void releaseChannel(HCHANNEL handle) {
    Audio& a = audio();
    Channel* channel = findChannel(handle);
    if (channel == nullptr) {
        return;
    }
    if (channelPlays(handle, *channel)) {
        Mix_HaltChannel(channel->mixerChannel);
    }
    if (channel->mixerChannel >= 0 && a.mixerOwner[channel->mixerChannel] == handle) {
        a.mixerOwner[channel->mixerChannel] = 0;
    }
    a.channels.erase(handle);
}

BOOL playChannel(HCHANNEL handle, Channel& channel, BOOL restart) {
    Audio& a = audio();
    const Sample* sample = findSample(channel.sample);
    if (sample == nullptr) {
        return FALSE;
    }
    const int loops = (channel.flags & BASS_SAMPLE_LOOP) != 0 ? -1 : 0;
    if (!wake()) {
        return FALSE;
    }
    int target = -1;
    if (channelPlays(handle, channel)) {
        if (restart == FALSE) {
            return TRUE;
        }
        target = channel.mixerChannel;
    } else {
        // Only this file starts mixer channels, so one found idle here stays idle until it is used.
        for (int i = 0; i < static_cast<int>(a.mixerOwner.size()); ++i) {
            if (Mix_Playing(i) == 0) {
                target = i;
                break;
            }
        }
        if (target < 0) {
            return FALSE;
        }
    }
    // The volume belongs to the mixer channel, set before the sound starts so that not even its
    // first buffer plays at the channel's previous volume. The chunk's own volume would reach every
    // playback of the sample at once.
    Mix_Volume(target, mixerVolume(channel.volume));
    if (Mix_PlayChannel(target, sample->chunk, loops) < 0) {
        return FALSE;
    }
    channel.mixerChannel = target;
    a.mixerOwner[target] = handle;
    return TRUE;
}

BOOL playStream(HSTREAM handle, Stream& stream, BOOL restart) {
    Audio& a = audio();
    if (streamPlays(handle) && restart == FALSE) {
        return TRUE;
    }
    if (a.resting && stream.volume <= 0.0f) {
        // Silent from its start: it stays closed, and the tune starts where the device opens again.
        a.playingStream = handle;
        a.restingAt = 0;
        return TRUE;
    }
    if (!wake()) {
        return FALSE;
    }
    // The mixer has one music volume for whatever plays: this stream's goes in before it starts.
    Mix_VolumeMusic(mixerVolume(stream.volume));
    if (Mix_PlayMusic(stream.music, musicPlays(stream)) < 0) {
        a.playingStream = 0;
        return FALSE;
    }
    a.playingStream = handle;
    restIfSilent();
    return TRUE;
}

// Stops the stream if it is the one playing; the device rests if nothing else is heard.
void stopStream(HSTREAM handle) {
    Audio& a = audio();
    if (a.playingStream != handle) {
        return;
    }
    if (!a.resting) {
        Mix_HaltMusic();
    }
    a.playingStream = 0;
    restIfSilent();
}

} // namespace

BOOL BASS_Init(int /*device*/, DWORD /*freq*/, DWORD /*flags*/, HWND /*window*/, const void* /*clsid*/) {
    Audio& a = audio();
    if (a.open) {
        return FALSE;
    }
    // SDL keeps its hints in a list that its threads read without a lock (an audio thread as it
    // starts) and that starting the video writes: where there is a display, the video starts first.
    oslayer::ensureVideo();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::printf("audio: no sound device (%s); playing silently\n", SDL_GetError());
        std::fflush(stdout);
        return FALSE;
    }
    Mix_Init(MIX_INIT_OGG);
    if (!openMixer()) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return FALSE;
    }
    a.mixerOwner.assign(kMixerChannels, 0);
    a.open = true;
    a.resting = false;
    const char* driver = SDL_GetCurrentAudioDriver();
    a.recording = driver != nullptr && std::strcmp(driver, "disk") == 0;
    return TRUE;
}

BOOL BASS_Free() {
    Audio& a = audio();
    if (!a.open) {
        return FALSE;
    }
    if (!a.resting) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    for (auto& [handle, stream] : a.streams) {
        Mix_FreeMusic(stream.music);
    }
    for (auto& [handle, sample] : a.samples) {
        Mix_FreeChunk(sample.chunk);
    }
    a.streams.clear();
    a.samples.clear();
    a.channels.clear();
    a.mixerOwner.clear();
    a.playingStream = 0;
    if (!a.resting) {
        Mix_CloseAudio();
    }
    a.resting = false;
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    a.open = false;
    return TRUE;
}

BOOL BASS_RecordFree() {
    return TRUE;
}

namespace {

// A file that is missing, empty or damaged: one line naming it and what the mixer found.
void reportUnloadable(const char* what, const char* path) {
    std::printf("audio: %s %s cannot be loaded (%s)\n", what, path, Mix_GetError());
    std::fflush(stdout);
}

} // namespace

HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max, DWORD flags) {
    Audio& a = audio();
    const char* path = pathOf(mem, file, offset, length);
    if (!a.open || path == nullptr || max == 0) {
        return 0;
    }
    // The mixer converts the file to its device's format, which it knows only while the device is
    // open; a device that was resting rests again afterwards.
    const bool wasResting = a.resting;
    if (!wake()) {
        return 0;
    }
    // The file is opened and closed here: the mixer's own Mix_LoadWAV leaves its file handle behind
    // when the file is there but is no sound it can decode.
    SDL_RWops* source = SDL_RWFromFile(path, "rb");
    Mix_Chunk* chunk = source != nullptr ? Mix_LoadWAV_RW(source, 0) : nullptr;
    if (source != nullptr) {
        SDL_RWclose(source);
    }
    if (chunk == nullptr) {
        reportUnloadable("sound", path);
    }
    int rate = 0;
    Uint16 format = 0;
    int channelCount = 0;
    Mix_QuerySpec(&rate, &format, &channelCount);
    if (wasResting) {
        restIfSilent();
    }
    if (chunk == nullptr) {
        return 0;
    }
    Sample sample;
    sample.chunk = chunk;
    sample.info.freq = static_cast<DWORD>(rate);
    sample.info.volume = 1.0f;
    sample.info.pan = 0.0f;
    sample.info.flags = flags & BASS_SAMPLE_LOOP;
    sample.info.length = chunk->alen;
    sample.info.max = max;
    sample.info.mingap = 0;
    const HSAMPLE handle = newHandle();
    a.samples.emplace(handle, std::move(sample));
    return handle;
}

BOOL BASS_SampleFree(HSAMPLE handle) {
    Audio& a = audio();
    Sample* sample = findSample(handle);
    if (sample == nullptr) {
        return FALSE;
    }
    const std::vector<HCHANNEL> channels = sample->channels;
    for (HCHANNEL channel : channels) {
        releaseChannel(channel);
    }
    Mix_FreeChunk(sample->chunk);
    a.samples.erase(handle);
    return TRUE;
}

BOOL BASS_SampleGetInfo(HSAMPLE handle, BASS_SAMPLE* info) {
    const Sample* sample = findSample(handle);
    if (sample == nullptr || info == nullptr) {
        return FALSE;
    }
    *info = sample->info;
    return TRUE;
}

BOOL BASS_SampleGetData(HSAMPLE handle, void* buffer) {
    const Sample* sample = findSample(handle);
    if (sample == nullptr || buffer == nullptr || sample->chunk == nullptr) {
        return FALSE;
    }
    std::memcpy(buffer, sample->chunk->abuf, sample->chunk->alen);
    return TRUE;
}

BOOL BASS_SampleSetInfo(HSAMPLE handle, const BASS_SAMPLE* info) {
    Sample* sample = findSample(handle);
    if (sample == nullptr || info == nullptr || !std::isfinite(info->volume) || !std::isfinite(info->pan)) {
        return FALSE;
    }
    sample->info.volume = std::clamp(info->volume, 0.0f, 1.0f);
    sample->info.pan = std::clamp(info->pan, -1.0f, 1.0f);
    sample->info.mingap = info->mingap;
    return TRUE;
}

HCHANNEL BASS_SampleGetChannel(HSAMPLE handle, BOOL /*onlynew*/) {
    Audio& a = audio();
    Sample* sample = findSample(handle);
    if (sample == nullptr) {
        return 0;
    }
    // Channels that no longer play are let go; the ones still playing count against the limit. Kept
    // in place: a sound started with every move allocates nothing for the sweep.
    std::vector<HCHANNEL>& taken = sample->channels;
    size_t playing = 0;
    for (size_t index = 0; index < taken.size(); ++index) {
        const HCHANNEL channel = taken[index];
        if (channelPlays(channel, a.channels.at(channel))) {
            taken[playing++] = channel;
        } else {
            releaseChannel(channel);
        }
    }
    taken.resize(playing);
    if (playing >= sample->info.max) {
        return 0;
    }
    Channel channel;
    channel.sample = handle;
    channel.volume = sample->info.volume;
    channel.flags = sample->info.flags;
    const HCHANNEL created = newHandle();
    a.channels.emplace(created, channel);
    sample->channels.push_back(created);
    return created;
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
    Audio& a = audio();
    const char* path = pathOf(mem, file, offset, length);
    if (!a.open || path == nullptr) {
        return 0;
    }
    const bool wasResting = a.resting;
    if (!wake()) {
        return 0;
    }
    Mix_Music* music = Mix_LoadMUS(path);
    if (music == nullptr) {
        reportUnloadable("music", path);
    }
    if (wasResting) {
        restIfSilent();
    }
    if (music == nullptr) {
        return 0;
    }
    Stream stream;
    stream.music = music;
    stream.flags = flags & BASS_SAMPLE_LOOP;
    const HSTREAM handle = newHandle();
    a.streams.emplace(handle, stream);
    return handle;
}

BOOL BASS_StreamFree(HSTREAM handle) {
    Audio& a = audio();
    Stream* stream = findStream(handle);
    if (stream == nullptr) {
        return FALSE;
    }
    stopStream(handle);
    Mix_FreeMusic(stream->music);
    a.streams.erase(handle);
    return TRUE;
}

DWORD BASS_ChannelFlags(DWORD handle, DWORD flags, DWORD mask) {
    if (Channel* channel = findChannel(handle)) {
        channel->flags = (channel->flags & ~mask) | (flags & mask);
        return channel->flags;
    }
    if (Stream* stream = findStream(handle)) {
        stream->flags = (stream->flags & ~mask) | (flags & mask);
        return stream->flags;
    }
    return static_cast<DWORD>(-1);
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    if (Channel* channel = findChannel(handle)) {
        return playChannel(handle, *channel, restart);
    }
    if (Stream* stream = findStream(handle)) {
        return playStream(handle, *stream, restart);
    }
    return FALSE;
}

BOOL BASS_ChannelStop(DWORD handle) {
    if (Channel* channel = findChannel(handle)) {
        if (channelPlays(handle, *channel)) {
            Mix_HaltChannel(channel->mixerChannel);
            restIfSilent();
        }
        return TRUE;
    }
    if (findStream(handle) != nullptr) {
        stopStream(handle);
        return TRUE;
    }
    return FALSE;
}

BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value) {
    // A value that is not a number would reach the mixer as an undefined integer.
    if (attrib != BASS_ATTRIB_VOL || !std::isfinite(value)) {
        return FALSE;
    }
    const float volume = std::clamp(value, 0.0f, 1.0f);
    if (Channel* channel = findChannel(handle)) {
        channel->volume = volume;
        if (channelPlays(handle, *channel)) {
            Mix_Volume(channel->mixerChannel, mixerVolume(volume));
        }
        return TRUE;
    }
    if (Stream* stream = findStream(handle)) {
        stream->volume = volume;
        if (!streamPlays(handle)) {
            return TRUE;
        }
        if (audio().resting) {
            // Heard again: the device opens and the tune goes on from where it was.
            if (volume > 0.0f) {
                wake();
            }
            return TRUE;
        }
        Mix_VolumeMusic(mixerVolume(volume));
        restIfSilent();
        return TRUE;
    }
    return FALSE;
}
