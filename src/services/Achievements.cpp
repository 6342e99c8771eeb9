#include "services/Achievements.h"

#include "core/DataPaths.h"
#include "core/DataSource.h"
#include "core/Log.h"
#include "core/Value.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <cmath>
#include <utility>

namespace tarn {

namespace {

const char* const kCompletions = "achievementCompletions";
const char* const kCounts = "achievementCounts";
const char* const kRewards = "achievementRewards";

// A plain pointer, as for the user manager: tests replace the service, the game never does.
Achievements* currentAchievements = nullptr;

// Made on first use and never destroyed, so that no static destruction order can reach them freed.
std::function<void(const std::string&)>& earnedCallback() {
    static auto* callback = new std::function<void(const std::string&)>();
    return *callback;
}

std::string& groupPrefix() {
    static auto* prefix = new std::string();
    return *prefix;
}

User* selectedUser() {
    return UserManager::instance()->getSelectedUser();
}

DataSource* source(const std::string& key) {
    return UserManager::instance()->getDataSource("@achievements." + key);
}

// The completion a count gives: a fraction of a percent is kept, as a float.
float completionOf(int64_t count, int64_t target) {
    if (count >= target) {
        return 100.0f;
    }
    return static_cast<float>(static_cast<double>(count) * 100.0 / static_cast<double>(target));
}

// Stores the count under the achievement's id (in memory: the save comes with a changed completion)
// and sets the completion that follows from it.
void storeCount(Achievement& achievement, User& user, int64_t count) {
    user.getOrCreate(kCounts, Value::DICT).set(Value(static_cast<long long>(count)), achievement.id);
    achievement.setCompletion(completionOf(count, achievement.target));
}

} // namespace

// ---- One achievement ---------------------------------------------------------------------------------

float Achievement::getCompletion() {
    if (completionCached) {
        return completion;
    }
    User* user = selectedUser();
    if (!user) {
        return 0.0f;
    }
    completion = user->getOrCreate(kCompletions, Value::DICT).get(id).asFloat();
    completionCached = true;
    return completion;
}

int64_t Achievement::getCount() {
    User* user = selectedUser();
    if (!hasCount || !user) {
        return 0;
    }
    return user->getOrCreate(kCounts, Value::DICT).get(id).asLongLong();
}

bool Achievement::isEarned() {
    return getCompletion() >= 100.0f;
}

bool Achievement::isRewarded() {
    if (rewardedCached) {
        return rewarded != 0.0f;
    }
    bool found = false;
    if (User* user = selectedUser()) {
        const Value& taken = user->getOrCreate(kRewards, Value::ARRAY);
        for (size_t i = 0; i < taken.size() && !found; ++i) {
            found = taken.at(i).toString() == id;
        }
    }
    rewarded = found ? 1.0f : 0.0f;
    rewardedCached = true;
    return found;
}

void Achievement::setCompletion(float percent) {
    // A NaN would be stored and saved on every call (it equals nothing) and written into the profile.
    if (!std::isfinite(percent)) {
        return;
    }
    if (completionCached && completion == percent) {
        return;
    }
    User* user = selectedUser();
    if (!user) {
        return;
    }
    Value& completions = user->getOrCreate(kCompletions, Value::DICT);
    if (completions.get(id).asFloat() == percent) {
        return;
    }
    completions.set(Value(percent), id);
    completion = percent;
    completionCached = true;
    Achievements::instance()->publish(id);
    UserManager::instance()->save();
}

void Achievement::setCount(int64_t count) {
    if (!hasCount || getCount() >= count) {
        return;
    }
    if (User* user = selectedUser()) {
        storeCount(*this, *user, count);
    }
}

void Achievement::addCount(int64_t delta) {
    User* user = selectedUser();
    if (!hasCount || !user) {
        return;
    }
    // Unsigned arithmetic wraps where a signed overflow would be undefined.
    storeCount(*this, *user,
               static_cast<int64_t>(static_cast<uint64_t>(getCount()) + static_cast<uint64_t>(delta)));
}

void Achievement::takeReward(const std::string& resource) {
    User* user = selectedUser();
    if (!user || getCompletion() < 100.0f || isRewarded()) {
        return;
    }
    user->getResourceCounter(resource).addAmount(reward);
    user->getOrCreate(kRewards, Value::ARRAY).push(Value(id));
    UserManager::instance()->save();
    rewarded = 1.0f;
    rewardedCached = true;
    Achievements::instance()->publish(id);
}

void Achievement::takeGoldReward() {
    takeReward("gold");
}

// ---- The service -------------------------------------------------------------------------------------

Achievements* Achievements::instance() {
    if (!currentAchievements) {
        new Achievements();
    }
    return currentAchievements;
}

Achievements::Achievements(const std::string& definitionFile) : definitionFile(definitionFile) {
    // Publishing while the file is read reaches the service through instance().
    replaced = currentAchievements;
    currentAchievements = this;
    load();
}

Achievements::~Achievements() {
    // Out of the chain of replaced services, wherever it stands in it.
    if (currentAchievements == this) {
        currentAchievements = replaced;
    }
    for (Achievements* later = currentAchievements; later; later = later->replaced) {
        if (later->replaced == this) {
            later->replaced = replaced;
        }
    }
    for (Achievement* achievement : achievements) {
        delete achievement;
    }
}

Achievement* Achievements::getAchievement(const std::string& id) {
    auto found = index.find(id);
    if (found != index.end()) {
        return achievements[found->second];
    }
    auto* achievement = new Achievement();
    achievement->id = id;
    index[id] = achievements.size();
    achievements.push_back(achievement);
    return achievement;
}

void Achievements::publish(const std::string& id) {
    Achievement* achievement = getAchievement(id);
    if (achievement->getCompletion() >= 100.0f) {
        source(id + ".state")->setValue(Value(achievement->isRewarded() ? "rewarded" : "earned"));
        if (earnedCallback()) {
            earnedCallback()(id);
        }
    } else {
        source(id + ".state")->setValue(Value("not_earned"));
    }
    source(id + ".completion")->setValue(Value(achievement->getCompletion() / 100.0f));
    long long waiting = 0;
    for (Achievement* each : achievements) {
        if (each->getCompletion() >= 100.0f && !each->isRewarded()) {
            ++waiting;
        }
    }
    source("has_rewards")->setValue(Value(waiting > 0));
    source("rewards_count")->setValue(Value(waiting));
}

void Achievements::resync() {
    // Every cache first: each publish counts the waiting rewards over all of them.
    for (Achievement* achievement : achievements) {
        achievement->completionCached = false;
        achievement->rewardedCached = false;
    }
    for (Achievement* achievement : achievements) {
        publish(achievement->id);
    }
}

bool Achievements::isWellFormed(const Value& definitions, std::string& problem) {
    if (definitions.getKind() != Value::ARRAY) {
        problem = "the root is " + definitions.kindName() + ", not ARRAY";
        return false;
    }
    struct Field {
        const char* key;
        Value::Kind kind;
        bool required;
    };
    static const Field kFields[] = {
        {"ID", Value::STRING, true},           {"title", Value::STRING, false},
        {"description", Value::STRING, false}, {"earnedDescription", Value::STRING, false},
        {"reward", Value::INTEGER, false},     {"count", Value::INTEGER, false},
    };
    for (size_t i = 0; i < definitions.size(); ++i) {
        const Value& definition = definitions.at(i);
        const std::string where = "achievement " + std::to_string(i + 1);
        if (definition.getKind() != Value::DICT) {
            problem = where + " is " + definition.kindName() + ", not DICT";
            return false;
        }
        for (const Field& field : kFields) {
            const Value& value = definition.get(field.key);
            if (value.isNil() && field.required) {
                problem = where + " has no \"" + field.key + "\"";
                return false;
            }
            if (value.notNil() && value.getKind() != field.kind) {
                problem = where + ": \"" + field.key + "\" is " + value.kindName() + ", not " +
                          Value(field.kind).kindName();
                return false;
            }
        }
        // A target below one would make every count a division by zero or earned before any progress.
        const Value& count = definition.get("count");
        if (count.notNil() && count.asLongLong() < 1) {
            problem = where + ": \"count\" is " + count.toString() + ", not a positive number";
            return false;
        }
    }
    return true;
}

void Achievements::load() {
    const std::string path = DataPaths::instance().resolvePath(definitionFile);
    // A missing or unreadable file has been reported by the reader; it gives NIL, so no achievements.
    const Value definitions = Value::fromPlistFile(path);
    if (definitions.isNil()) {
        return;
    }
    std::string problem;
    if (!isWellFormed(definitions, problem)) {
        log("Achievements: %s is damaged (%s); no achievements", path.c_str(), problem.c_str());
        return;
    }
    for (size_t i = 0; i < definitions.size(); ++i) {
        const Value& definition = definitions.at(i);
        auto* achievement = new Achievement();
        achievement->id = definition.get("ID").toString();
        achievement->title = definition.get("title").toString();
        achievement->description = definition.get("description").toString();
        achievement->earnedDescription = definition.get("earnedDescription").toString();
        achievement->reward = definition.get("reward").asLongLong();
        achievement->hasCount = definition.get("count").notNil();
        achievement->target = definition.get("count").asLongLong();
        // A repeated id finds the later record; both stay in the list.
        index[achievement->id] = achievements.size();
        achievements.push_back(achievement);
        publish(achievement->id);
    }
}

void Achievements::setEarnedCallback(std::function<void(const std::string&)> callback) {
    earnedCallback() = std::move(callback);
}

void Achievements::setGroupPrefix(const std::string& prefix) {
    groupPrefix() = prefix;
}

} // namespace tarn
