/*
 * Builds the saga's episodes and their levels from one property list and keeps them in a single
 * process-wide list. Lookups by number and for the current episode go through allEpisodes, which
 * fills the list on first need, while allEpisodesCompleted and swapEpisodes take it as it stands.
 * Completion is not stored here: the levels are asked anew and look in the selected player's
 * results, so the answers change with the player.
 */
#include "board/Episode.h"

#include "board/Level.h"
#include "core/StoredValue.h"
#include "scene/ResourceCache.h"

namespace {

// The list lives until the process ends, like its episodes and their levels.
std::vector<Episode*>& episodeList() {
    static std::vector<Episode*>* list = new std::vector<Episode*>();
    return *list;
}

} // namespace

// The file may be damaged: lookups into a value of the wrong kind find nothing rather than throw.
Episode::Episode(const tarn::Value& dict)
    : name(tarn::entryOf(dict, "name").toString()), theme(tarn::entryOf(dict, "theme").toString()),
      ownBackground(tarn::entryOf(dict, "background").toString()) {
    const tarn::Value& parts = tarn::entryOf(dict, "parts");
    for (size_t i = 0; i < tarn::lengthOf(parts); ++i) {
        const tarn::Value& part = parts.at(i);
        Level* level = new Level(tarn::entryOf(part, "filename").toString());
        level->name = tarn::entryOf(part, "name").toString();
        // Without an entry the level's own background stays empty, and Level::background then
        // falls back to this episode through the pointer set below.
        if (tarn::entryOf(part, "background").notNil()) {
            level->setBackground(tarn::entryOf(part, "background").toString());
        }
        level->episode = this;
        levels.push_back(level);
    }
}

Episode::~Episode() {
    for (Level* level : levels) {
        delete level;
    }
}

bool Episode::isCompleted() const {
    return firstUncompletedLevel() == nullptr;
}

int Episode::completedCount() const {
    int count = 0;
    for (const Level* level : levels) {
        if (level->isCompleted()) {
            ++count;
        }
    }
    return count;
}

// isCompleted rests on this search. With levels won, open, won it returns the second, while
// completedCount gives 2.
Level* Episode::firstUncompletedLevel() const {
    for (Level* level : levels) {
        if (!level->isCompleted()) {
            return level;
        }
    }
    return nullptr;
}

std::string Episode::background() const {
    return ownBackground.empty() ? std::string("data/themes/flat/backgrounds/1.xml") : ownBackground;
}

void loadEpisodes() {
    std::vector<Episode*>& list = episodeList();
    if (!list.empty()) {
        return;
    }
    std::string path = tarn::ResourceCache::instance().resolvePath("data/episodes.plist");
    tarn::Value file = tarn::Value::fromPlistFile(path);
    tarn::StoredReader reader("Episodes " + path);
    const tarn::Value& episodes = reader.array(reader.dict(file, "the file").get("episodes"), "episodes");
    for (size_t i = 0; i < episodes.size(); ++i) {
        Episode* episode = new Episode(episodes.at(i));
        episode->number = static_cast<int>(i + 1);
        list.push_back(episode);
    }
}

// Only the pointers change hands: no episode is deleted, and a reference obtained from allEpisodes
// shows the other contents afterwards.
void swapEpisodes(std::vector<Episode*>& list) {
    episodeList().swap(list);
}

const std::vector<Episode*>& allEpisodes() {
    if (episodeList().empty()) {
        loadEpisodes();
    }
    return episodeList();
}

Episode* episodeByNumber(unsigned n) {
    const std::vector<Episode*>& list = allEpisodes();
    // Zero must be refused before the subtraction, which would wrap around. With three episodes, 3
    // gives index 2 and 4 gives nullptr.
    if (n == 0 || n > list.size()) {
        return nullptr;
    }
    return list[n - 1];
}

Episode* currentEpisode() {
    const std::vector<Episode*>& list = allEpisodes();
    for (Episode* episode : list) {
        if (!episode->isCompleted()) {
            return episode;
        }
    }
    // Reached when everything is won; front() on an empty list would be undefined.
    return list.empty() ? nullptr : list.front();
}

bool allEpisodesCompleted() {
    for (const Episode* episode : episodeList()) {
        if (!episode->isCompleted()) {
            return false;
        }
    }
    return true;
}
