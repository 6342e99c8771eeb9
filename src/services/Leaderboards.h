#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tarn {

// One named board. The best score is the selected player's, kept in the profile's "leaderboards".
class Leaderboard {
public:
    explicit Leaderboard(const std::string& name) : name(name) {}

    // Keeps the score when it beats the player's best (or there is none yet) and saves.
    void submitScore(int64_t score);
    // The player's best on this board; 0 when there is none or no player is selected.
    int64_t getBestScore();

    std::string name;
};

// The boards by name, made on first request.
class Leaderboards {
public:
    // The process-wide service, made on first use; never destroyed.
    static Leaderboards* instance();

    Leaderboard* getLeaderboard(const std::string& name);

    std::map<std::string, std::unique_ptr<Leaderboard>> boards;
};

} // namespace tarn
