#pragma once

// The platform layer's audio subset, in the shape of the small sound library the audio engine is
// written against: a device, samples and the channels they play on, and music streams from files.
// Implemented on SDL2_mixer.
//
// Provides:
// - opening and closing the default output device;
// - samples loaded whole from WAV or OGG files, their volume, and a channel for each playback;
// - music streams from files, one playing at a time;
// - on channels and streams: play (from the start or on), stop, looping, and the volume.
// Leaves out:
// - loading from memory, choosing or listing devices, recording (its release call does nothing);
// - pause, seeking, playback positions and lengths, asking whether a channel still plays, reading
//   attributes or sliding them, attributes other than the volume; pan and the gap between playbacks
//   are stored but not applied;
// - 3D sound, effects and DSP, plug-ins, streams from the network, and global settings.
//
// Sections: types and constants; the sample record; the device; samples and their channels; streams;
// calls on channels and streams.
//
// Model kept from the original shape:
// - A sample is a sound loaded whole into memory. Each playback of it takes a channel of its own
//   (BASS_SampleGetChannel), at most `max` of them playing at once: the next request fails while that
//   many still play. The sample's settings (its volume) are copied into a channel when the channel is
//   taken; changing them later reaches channels taken afterwards, never ones already playing.
// - A stream plays a music file as it decodes. Only one stream plays at a time (starting one stops
//   the other); its volume is its own and is applied whenever it starts.
// - Handles are numbers that are handed out once: a handle kept after its channel finished, or its
//   sample or stream was freed, names nothing, and a call on it fails instead of reaching a playback
//   that was started later on the same mixer channel.
// - When no audio device opens, BASS_Init logs one line and returns FALSE; every later call fails
//   quietly (0, FALSE or -1) and the game carries on silent.
// - While nothing can be heard (no channel plays and the playing stream, if any, is at volume 0) the
//   device is closed, so that no thread wakes to mix silence; the next sound, or the stream's volume
//   rising, opens it again, and the stream goes on from where it was when the device closed. SDL's
//   "disk" driver, which records the mix to a file, stays open.
// All calls come from the main thread.

#include "oslayer/win32.h"

// ---- Types and constants --------------------------------------------------------------------------

using QWORD = std::uint64_t;
using HSAMPLE = DWORD;
using HCHANNEL = DWORD;
using HSTREAM = DWORD;

// Plays the channel or stream from its start again when it reaches its end (BASS_ChannelFlags, or
// the flags of BASS_StreamCreateFile).
constexpr DWORD BASS_SAMPLE_LOOP = 4;

// BASS_ChannelSetAttribute: the volume of a channel or stream, 0 (silent) to 1 (full).
constexpr DWORD BASS_ATTRIB_VOL = 2;

// ---- The sample record ----------------------------------------------------------------------------

// A sample's default settings, copied into each channel taken from it.
struct BASS_SAMPLE {
    DWORD freq;   // the device's rate in Hz (read only)
    float volume; // 0 to 1
    float pan;    // -1 (left) to 1 (right); kept, not applied: the game plays everything centred
    DWORD flags;  // BASS_SAMPLE_LOOP or 0 (read only)
    DWORD length; // bytes of decoded sound (read only)
    DWORD max;    // playbacks at once (read only)
    DWORD mingap; // milliseconds between playbacks; kept, not applied: the game passes 0
};

// ---- The device -----------------------------------------------------------------------------------

// Opens the default output (device -1). The mixer runs at 22,050 Hz, the rate of the game's sounds,
// whatever `freq` asks for (BASS_SAMPLE's freq tells it). `flags`, `window` and `clsid` are accepted
// and ignored. FALSE, after one log line, when no device opens; FALSE too when already open.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND window, const void* clsid);

// Stops everything, frees every sample and stream and closes the device, so that BASS_Init can open
// it again. FALSE when it was not open.
BOOL BASS_Free();

// Recording is never used: there is nothing to free. TRUE.
BOOL BASS_RecordFree();

// ---- Samples and their channels -------------------------------------------------------------------

// Loads a WAV or OGG file whole. Only whole files are read: `mem` FALSE, `file` a UTF-8 path, offset
// and length 0. `max` is the number of playbacks at once (at least 1); `flags` may hold
// BASS_SAMPLE_LOOP, the default of its channels. 0 when the file cannot be read or decoded.
HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max, DWORD flags);

// Stops the sample's channels and frees it.
BOOL BASS_SampleFree(HSAMPLE sample);

BOOL BASS_SampleGetInfo(HSAMPLE sample, BASS_SAMPLE* info);

// Copies the sample's decoded data (the device's format: 16-bit stereo, info.length bytes) to buffer.
BOOL BASS_SampleGetData(HSAMPLE sample, void* buffer);

// Stores volume (clamped to 0..1), pan and mingap; the other fields are read only. FALSE, with
// nothing changed, for a volume or pan that is not a finite number.
BOOL BASS_SampleSetInfo(HSAMPLE sample, const BASS_SAMPLE* info);

// A channel for one playback of the sample, with the sample's current volume and flags; it starts
// with BASS_ChannelPlay. 0 when `max` playbacks of the sample are still playing. Channels that were
// taken and are not playing are let go by the next request (`onlynew` makes no difference here).
HCHANNEL BASS_SampleGetChannel(HSAMPLE sample, BOOL onlynew);

// ---- Streams --------------------------------------------------------------------------------------

// Opens an OGG (or WAV) music file to stream: `mem` FALSE, `file` a UTF-8 path, offset and length 0.
// `flags` may hold BASS_SAMPLE_LOOP. 0 when the file cannot be opened.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);

// Stops the stream when it plays and frees it.
BOOL BASS_StreamFree(HSTREAM stream);

// ---- Calls on channels and streams ----------------------------------------------------------------

// Sets the bits of `mask` to those of `flags` (only BASS_SAMPLE_LOOP means anything) and returns the
// new flags; a change reaches a playback when it next starts. (DWORD)-1 for a handle that names
// nothing.
DWORD BASS_ChannelFlags(DWORD handle, DWORD flags, DWORD mask);

// Starts the channel or stream; one already playing starts over when `restart` is TRUE and goes on
// otherwise. A stream's volume is set as it starts.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);

// Stops the channel or stream if it is still playing its own sound.
BOOL BASS_ChannelStop(DWORD handle);

// Only BASS_ATTRIB_VOL: the volume (clamped to 0..1) of the channel or stream, at once when it plays.
// FALSE for another attribute or a value that is not a finite number.
BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value);
