/*
 * Supplies the shared player and a silent base, and turns a track key into a file path according
 * to the kind of value the configuration holds for it.
 */
#include "audio/MusicPlayer.h"

#include "audio/MusicPlayerBASS.h"
#include "core/Config.h"
#include "core/DataPaths.h"
#include "core/Value.h"

#include <algorithm>
#include <random>
#include <vector>

namespace tarn {

MusicPlayer& MusicPlayer::instance() {
    static MusicPlayer* player = new MusicPlayerBASS();
    return *player;
}

void MusicPlayer::play(const std::string&, bool) {}

void MusicPlayer::stop() {}

void MusicPlayer::setVolume(float) {}

std::string MusicPlayer::resolveTrack(const std::string& key) {
    const Value& entry = Config::instance().get("music." + key);
    std::string name;
    switch (entry.getKind()) {
    case Value::NIL:
        return std::string();
    case Value::STRING:
        name = entry.toString();
        break;
    case Value::ARRAY: {
        std::vector<std::string> names;
        for (size_t i = 0; i < entry.size(); ++i) {
            names.push_back(entry.at(i).toString());
        }
        if (names.empty()) {
            return std::string();
        }
        if (names.size() > 1) {
            std::random_device device;
            // Seeded afresh on each call and nothing is remembered, so the same track can come up
            // twice in a row.
            std::mt19937 generator(device());
            std::shuffle(names.begin(), names.end(), generator);
        }
        name = names.front();
        break;
    }
    default:
        // The value itself is ignored here: a number under "music.menu" leads to
        // data/music/menu.ogg, which is then resolved like the other names.
        name = key;
        break;
    }
    return DataPaths::instance().resolvePath("data/music/" + name + ".ogg");
}

} // namespace tarn
