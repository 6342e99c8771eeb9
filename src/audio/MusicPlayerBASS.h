#pragma once

#include "audio/MusicPlayer.h"

#include <cstdint>
#include <string>

namespace tarn {

// Music streamed from OGG files through the platform layer's audio.
class MusicPlayerBASS : public MusicPlayer {
public:
    MusicPlayerBASS() = default;
    ~MusicPlayerBASS() override;

    void play(const std::string& key, bool loop) override;
    void stop() override;
    void setVolume(float volume) override;

private:
    // Kept also when the file could not be opened, so that asking for that key again stays silent
    // instead of trying the file on every call.
    std::string currentPath;
    std::uint32_t stream = 0;
};

} // namespace tarn
