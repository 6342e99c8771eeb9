#pragma once

#include <string>

namespace tarn {

// Plays one music track at a time, chosen by a key through the configuration's "music" dictionary.
// The base plays nothing.
class MusicPlayer {
public:
    // The player of the process, made on the first call; never destroyed.
    static MusicPlayer& instance();

    virtual ~MusicPlayer() = default;

    // Plays the key's track; the track that already plays goes on (whatever `loop` says), another
    // one is stopped first. A key without a track stops the music.
    virtual void play(const std::string& key, bool loop);
    virtual void stop();
    // The volume of the track that plays now; the next track starts at the engine's music volume.
    virtual void setVolume(float volume);

    // The file of a key: "music.<key>" names a file (a string) or files to pick one of at random (an
    // array); any other entry names the key's own file; no entry gives an empty path.
    static std::string resolveTrack(const std::string& key);

protected:
    MusicPlayer() = default;
};

} // namespace tarn
