/*
 * Keeps a game's counters and carries out its losses. Score, crate and yin-yang counts live in
 * global data sources, not in the board; their setters write the source first and then refresh the
 * matching objective. The two loss checks share gameOver and lostIn: each sets both, removes the
 * stored game, opens the popup and sends an analytics event, and showLossAgain reopens the popup
 * from them. Best scores, leaderboards and score achievements are kept for endless play, where
 * level is null.
 */
#include "board/Board.h"

#include "board/Level.h"
#include "core/Application.h"
#include "core/DataSource.h"
#include "core/Value.h"
#include "scene/Scene.h"
#include "services/Achievements.h"
#include "services/AnalyticsClient.h"
#include "services/Leaderboards.h"
#include "services/LifeManager.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <climits>
#include <cstdio>

// A loss takes a life only while this is true; being static, it holds for all boards at once.
bool Board::livesEnabled = false;

namespace {

int64_t counter(const char* name) {
    return tarn::getDataSource(name)->value.asLongLong();
}

void setCounter(const char* name, int64_t value) {
    tarn::getDataSource(name)->setValue(tarn::Value(static_cast<long long>(value)));
}

// The end-of-game effects play centred in the screen's "winEffectHolder", or in the scene itself.
void playEndEffect(const std::string& path) {
    std::shared_ptr<tarn::Scene> scene = tarn::currentScene();
    if (!scene) {
        return;
    }
    if (std::shared_ptr<tarn::Node> holder = scene->findNode("winEffectHolder")) {
        holder->playEffect(path);
    } else {
        scene->playEffect(path);
    }
}

// A lost or won game is not resumed.
void dropSavedGame() {
    tarn::UserManager* players = tarn::UserManager::instance();
    if (tarn::User* user = players->getSelectedUser()) {
        user->removeValue("save");
    }
    players->save();
}

// Pushes the scene's state and opens the loss popup.
void showLoss(const std::string& state) {
    if (std::shared_ptr<tarn::Scene> scene = tarn::currentScene()) {
        scene->pushState();
        scene->setState(state, 0.5f);
    }
}

// A side of 4 gives "challenge4x4". Two ints of full length would need 33 bytes with the
// terminator, so the buffer cannot cut a name short.
std::string leaderboardName(unsigned side) {
    char name[48];
    std::snprintf(name, sizeof name, "challenge%dx%d", static_cast<int>(side), static_cast<int>(side));
    return name;
}

int64_t resourceAmount(tarn::User* user, const char* resource) {
    return user ? user->getResourceCounter(resource).getAmount() : 0;
}

} // namespace

// Adding 64 raises the count of made 64s by one and the score by 64.
void Board::addScore(int64_t amount) {
    // Every addition, bonuses included, counts as a piece of that value made.
    countMadePiece(static_cast<int>(amount));
    setScore(currentScore() + amount);
}

void Board::setScore(int64_t score) {
    setCounter("score", score);
    // The best score only follows the score upwards here; setting a lower score leaves it as it
    // was.
    if (!level && score > counter("bestScore")) {
        setCounter("bestScore", score);
    }
    updateScoreObjective(true);
}

void Board::countMadePiece(int value) {
    // A count stops at the end of int: no game gets there, but one resumed with a count near it (a
    // long game's is allowed to be large) must not wrap.
    int& made = madePieces[value];
    if (made < INT_MAX) {
        ++made;
    }
    updatePiecesObjectives(value, true);
}

void Board::onCrateBroken() {
    setBrokenCrates(counter("broken_crates") + 1);
    // The achievement advances here and not in setBrokenCrates, so setting a count directly earns
    // no progress.
    tarn::Achievements::instance()->getAchievement("50crates")->addCount(1);
}

void Board::setBrokenCrates(int64_t count) {
    setCounter("broken_crates", count);
    updateCratesObjective(true);
}

void Board::onYinYangMerged() {
    setYinyang(counter("yinyang") + 1);
}

void Board::setYinyang(int64_t count) {
    setCounter("yinyang", count);
    updateYinyangObjective(true);
}

// checkEnd runs this right after onLoseStuck; the gameOver test keeps a game that was just lost
// there from costing a second life.
void Board::onLoseNoMoves() {
    if (!level || gameOver) {
        return;
    }
    const int64_t left = movesLeft();
    if (left > 0) {
        setCounter("movesLeft", left);
        return;
    }
    gameOver = true;
    lostIn = "lose_no_turns";
    playEndEffect("data/effects/lose_no_moves.xml");
    dropSavedGame();
    if (livesEnabled) {
        tarn::LifeManager::instance()->useLife();
    }
    // Moves made past the limit leave a negative remainder, so 0 is written instead of left: -2
    // shows as 0.
    setCounter("movesLeft", 0);
    showLoss("lose_no_turns");
    sendLevelEvent("loseLevelMovesLimitExpired");
}

// gameOver is not tested here, and a repeated call on a stuck board would take another life;
// checkEnd returns before this call once the game is over.
void Board::onLoseStuck() {
    if (!isStuck()) {
        return;
    }
    playEndEffect("data/effects/lose.xml");
    dropSavedGame();
    if (level && livesEnabled) {
        tarn::LifeManager::instance()->useLife();
    }
    gameOver = true;
    lostIn = "lose";
    showLoss("lose");
    sendLevelEvent("loseLevel");
    reportScore();
}

void Board::showLossAgain() {
    // The board can be out of moves before a loss was declared. The loss is then recorded here
    // without an effect, a life or an analytics event.
    if (!gameOver && outOfMoves()) {
        gameOver = true;
        lostIn = "lose_no_turns";
        dropSavedGame();
    }
    if (!gameOver || lostIn.empty()) {
        return;
    }
    std::shared_ptr<tarn::Scene> scene = tarn::currentScene();
    // When the popup's state is already current, nothing is pushed, so repeated calls do not pile
    // up scene states.
    if (scene && scene->getCurrentState() != lostIn) {
        showLoss(lostIn);
    }
}

// Depends on level and width, so startGame calls it after setupLevel.
void Board::loadBestScore() {
    if (level) {
        return;
    }
    tarn::Leaderboard* board = tarn::Leaderboards::instance()->getLeaderboard(leaderboardName(width));
    setCounter("bestScore", board->getBestScore());
}

void Board::reportScore() {
    if (level) {
        return;
    }
    const int64_t score = currentScore();
    tarn::Leaderboards::instance()->getLeaderboard(leaderboardName(width))->submitScore(score);
    for (const char* id : {"1kscore", "5kscore", "10kscore", "15kscore", "20kscore", "25kscore", "30kscore",
                           "40kscore", "50kscore", "75kscore", "100kscore"}) {
        tarn::Achievements::instance()->getAchievement(id)->setCount(score);
    }
}

void Board::sendLevelEvent(const std::string& event) {
    tarn::User* user = tarn::UserManager::instance()->getSelectedUser();
    auto used = [this](const char* name) {
        auto found = useCounts.find(name);
        return found == useCounts.end() ? 0 : found->second;
    };
    tarn::AnalyticsClient::Event parameters;
    parameters["score"] = tarn::getDataSource("score")->value;
    parameters["moves"] = tarn::Value(static_cast<long long>(movesMade));
    parameters["moves_added"] = tarn::Value(static_cast<long long>(addedMoves));
    parameters["level_uid"] = tarn::Value(level ? level->id : std::string("endless"));
    parameters["board_size"] = tarn::Value(width);
    parameters["play_time"] = tarn::Value(static_cast<double>(playTime));
    parameters["user_lives"] = tarn::UserManager::instance()->getDataSource("@lm.lives")->value;
    parameters["user_gold_amount"] = tarn::Value(static_cast<long long>(resourceAmount(user, "gold")));
    parameters["user_undo_amount"] = tarn::Value(static_cast<long long>(resourceAmount(user, "undo")));
    parameters["user_hammer_amount"] = tarn::Value(static_cast<long long>(resourceAmount(user, "hammer")));
    parameters["undo_used"] = tarn::Value(used("undo"));
    parameters["hammer_used"] = tarn::Value(used("hammer"));
    tarn::AnalyticsClient::instance()->trackEvent(event, parameters);
    // The use is counted after the event is sent, so an event reports earlier uses only: a game's
    // first "useUndo" carries undo_used 0, the second 1.
    if (event == "useUndo") {
        countUse("undo");
    } else if (event == "useHammer") {
        countUse("hammer");
    }
}

void Board::countUse(const std::string& name) {
    useCounts[name] += 1;
}
