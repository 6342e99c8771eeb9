/*
 * Keeps the best score per board name in a dictionary held by the selected user, so submitting and
 * reading both follow whichever user is selected at that moment.
 */
#include "services/Leaderboards.h"

#include "core/Value.h"
#include "services/User.h"
#include "services/UserManager.h"

namespace tarn {

namespace {
const char* const kLeaderboards = "leaderboards";
} // namespace

void Leaderboard::submitScore(int64_t score) {
    User* user = UserManager::instance()->getSelectedUser();
    if (!user) {
        return;
    }
    Value& best = user->getOrCreate(kLeaderboards, Value::DICT);
    const Value& current = best.get(name);
    // A tie is dropped too: with 500 stored, 500 returns here and 501 is written and saved. The
    // nil check lets a first score through even when it is 0 or negative.
    if (current.notNil() && current.asLongLong() >= score) {
        return;
    }
    best.set(Value(static_cast<long long>(score)), name);
    UserManager::instance()->save();
}

int64_t Leaderboard::getBestScore() {
    User* user = UserManager::instance()->getSelectedUser();
    if (!user) {
        return 0;
    }
    return user->getOrCreate(kLeaderboards, Value::DICT).get(name).asLongLong();
}

Leaderboards* Leaderboards::instance() {
    // Never destroyed: the game's board may ask for it up to the end of the process.
    static auto* leaderboards = new Leaderboards();
    return leaderboards;
}

Leaderboard* Leaderboards::getLeaderboard(const std::string& name) {
    // A new name gets an empty slot here, filled just below; the map keeps ownership, so callers
    // must not delete the board.
    std::unique_ptr<Leaderboard>& board = boards[name];
    if (!board) {
        board = std::make_unique<Leaderboard>(name);
    }
    return board.get();
}

} // namespace tarn
