#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarn {

class Value;

// One achievement: its definition and a cache of the selected player's progress. The player's values
// live in the profile ("achievementCompletions", "achievementCounts", "achievementRewards"); the
// caches are cleared whenever the selected player changes.
struct Achievement {
    // The completion percentage, 0 to 100; 0 without a selected player.
    float getCompletion();
    // The progress count; 0 for an achievement without a target or without a selected player.
    int64_t getCount();
    bool isEarned();
    bool isRewarded();
    // Stores, publishes and saves a changed completion.
    void setCompletion(float percent);
    // Raises the count (never lowers it) and the completion that follows from it.
    void setCount(int64_t count);
    // Moves the count by delta, also down, and the completion with it.
    void addCount(int64_t delta);
    // Pays the reward into the player's counter of that resource, once, when earned.
    void takeReward(const std::string& resource);
    void takeGoldReward();

    std::string id;
    std::string title;
    std::string description;
    std::string earnedDescription;
    int64_t reward = 0;
    bool hasCount = false;
    int64_t target = 0;
    bool completionCached = false;
    float completion = 0.0f;
    bool rewardedCached = false;
    // 1.0 for rewarded, 0.0 for not.
    float rewarded = 0.0f;
};

// The achievements of "data/achievements.plist" and their "@achievements." data sources.
class Achievements {
public:
    // The process-wide service, made (and the definition file read) on first use; never destroyed.
    static Achievements* instance();

    // Reads the definitions and becomes the process-wide service. Tests make their own from a file
    // of their own; the game only ever has the one that instance() makes.
    explicit Achievements(const std::string& definitionFile = "data/achievements.plist");
    // Only tests destroy the service; the one it replaced is the process-wide one again, so that a
    // test leaves the process as it found it.
    ~Achievements();

    Achievements(const Achievements&) = delete;
    Achievements& operator=(const Achievements&) = delete;

    // The record of id; an unknown id gets a new empty record (not published).
    Achievement* getAchievement(const std::string& id);
    // Sets the achievement's ".state" and ".completion" sources and the two reward sources.
    void publish(const std::string& id);
    // Forgets every cached value and publishes every achievement again: the selected player changed.
    void resync();
    // Reads the definition file; a damaged one is logged and gives no achievements.
    void load();

    static void setEarnedCallback(std::function<void(const std::string&)> callback);
    static void setGroupPrefix(const std::string& prefix);

    // File order, then order of creation. The achievement screen walks it.
    std::vector<Achievement*> achievements;
    std::map<std::string, size_t> index;

private:
    // Whether the definitions have the shape and kinds the records need.
    static bool isWellFormed(const Value& definitions, std::string& problem);

    std::string definitionFile;
    // The process-wide service this one replaced, if any.
    Achievements* replaced = nullptr;
};

} // namespace tarn
