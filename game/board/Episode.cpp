#include "board/Episode.h"

#include "board/Level.h"
#include "core/ResourceCache.h"

namespace {

// The list lives until the process ends, like its episodes and their levels.
std::vector<Episode*>& episodeList() {
    static std::vector<Episode*>* list = new std::vector<Episode*>();
    return *list;
}

} // namespace

Episode::Episode(const tarn::Value& dict)
    : name(dict.get("name").toString()), theme(dict.get("theme").toString()),
      ownBackground(dict.get("background").toString()) {
    const tarn::Value& parts = dict.get("parts");
    for (size_t i = 0; i < parts.size(); ++i) {
        const tarn::Value& part = parts.at(i);
        Level* level = new Level(part.get("filename").toString());
        level->name = part.get("name").toString();
        if (part.get("background").notNil()) {
            level->setBackground(part.get("background").toString());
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
    const tarn::Value& episodes = file.get("episodes");
    for (size_t i = 0; i < episodes.size(); ++i) {
        Episode* episode = new Episode(episodes.at(i));
        episode->number = static_cast<int>(i + 1);
        list.push_back(episode);
    }
}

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
