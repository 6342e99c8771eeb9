/*
 * Plays one stream at a time and compares resolved paths, not keys, to tell whether the track
 * changes.
 */
#include "audio/MusicPlayerBASS.h"

#include "audio/AudioEngine.h"
#include "oslayer/bass.h"

namespace tarn {

MusicPlayerBASS::~MusicPlayerBASS() {
    stop();
}

void MusicPlayerBASS::play(const std::string& key, bool loop) {
    std::string path = resolveTrack(key);
    // A key with several files is drawn anew on each call, so asking for it again can switch
    // tracks.
    if (path == currentPath) {
        return;
    }
    stop();
    currentPath = path;
    if (currentPath.empty()) {
        return;
    }
    stream = BASS_StreamCreateFile(FALSE, currentPath.c_str(), 0, 0, 0);
    if (loop) {
        BASS_ChannelFlags(stream, BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP);
    }
    BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, AudioEngine::instance().effectiveMusicVolume());
    BASS_ChannelPlay(stream, TRUE);
}

void MusicPlayerBASS::stop() {
    if (stream != 0) {
        BASS_ChannelStop(stream);
        BASS_StreamFree(stream);
        stream = 0;
    }
    // Cleared even without a stream, so that after a stop a file that failed to open is tried
    // again.
    currentPath.clear();
}

void MusicPlayerBASS::setVolume(float volume) {
    if (stream != 0) {
        BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, volume);
    }
}

} // namespace tarn
