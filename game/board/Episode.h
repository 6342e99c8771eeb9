#pragma once

#include "core/Value.h"

#include <string>
#include <vector>

class Level;

// A chapter of the saga: an ordered list of levels with a name, a theme name and a background. The
// episodes are read from "data/episodes.plist" once, on first need, and live for the whole run.
class Episode {
public:
    // Builds the episode and its levels (unread) from one episode DICT of the episode file.
    explicit Episode(const tarn::Value& dict);
    ~Episode();
    Episode(const Episode&) = delete;
    Episode& operator=(const Episode&) = delete;

    // Every level is completed by the selected player (true without levels).
    bool isCompleted() const;
    int completedCount() const;
    // The first level in play order that is not completed; none when all are.
    Level* firstUncompletedLevel() const;
    // The episode's background, else the default theme's first one.
    std::string background() const;

    std::string name;
    std::string theme;
    // In play order; owned by the episode.
    std::vector<Level*> levels;
    // The episode's own background file (may be empty).
    std::string ownBackground;
    // Position in the episode list, counting from 1.
    int number = 0;
};

// Reads "data/episodes.plist" (through the resource cache's search folders) into the episode list,
// unless it already holds episodes. A missing file leaves the list empty, to be tried again.
void loadEpisodes();
// The episode list, loaded first when it is empty.
const std::vector<Episode*>& allEpisodes();
// The episode numbered n (from 1); none for 0 or past the end. Loads the list when it is empty.
Episode* episodeByNumber(unsigned n);
// The first episode with a level left to win, else the first episode; none when there are none.
Episode* currentEpisode();
// Every level of every episode is completed; does not load the list (an empty list counts as done).
bool allEpisodesCompleted();
// Exchanges the episode list with `list`. Tests set the process's list aside while they read one of
// their own, and put it back afterwards; the game never calls it.
void swapEpisodes(std::vector<Episode*>& list);
