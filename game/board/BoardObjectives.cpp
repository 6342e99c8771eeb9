/*
 * Judges a level's goals, pays for the win and keeps the goal entries on the screen in step. A
 * refresh reads a running count from madePieces, the score or a data source and hands it to
 * updateCountedObjective, which shows what is missing. Once that count reaches its goal,
 * checkObjectives tests the whole level, targets included, and calls win when nothing is left. The
 * screen entries are optional: the goals are judged the same way without them.
 */
#include "board/Board.h"

#include "board/Cell.h"
#include "board/Level.h"
#include "board/Piece.h"
#include "core/Application.h"
#include "core/Config.h"
#include "core/DataSource.h"
#include "core/Value.h"
#include "scene/Scene.h"
#include "services/Achievements.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <algorithm>
#include <string>

namespace {

// Used both for the entries' state changes and for the scene's change to its win state.
const float kEntrySwitchTime = 0.5f;

// Does nothing without a current scene, so goal logic can call it unconditionally.
void playAt(const std::string& path, tarn::Node& node) {
    if (std::shared_ptr<tarn::Scene> scene = tarn::currentScene()) {
        scene->playEffect(path, glm::vec2(node.getWorldCenter()));
    }
}

int64_t configured(const char* key) {
    return tarn::Config::instance().integer(key);
}

void setText(const std::string& source, const std::string& text) {
    tarn::getDataSource(source)->setValue(tarn::Value(text));
}

} // namespace

// Each row names an achievement and the number of won levels that completes it; win() turns the
// share reached into a percentage.
const std::vector<LevelsWonAchievement>& levelsWonAchievements() {
    static const std::vector<LevelsWonAchievement> table = {
        {"starter", 1}, {"beginner", 5}, {"novice", 15}, {"apprentice", 20}};
    return table;
}

// Null when there is no scene, no "objectives" node or no such child, so callers test the result
// before using it.
std::shared_ptr<tarn::Node> Board::objectiveEntry(const std::string& name) const {
    std::shared_ptr<tarn::Scene> scene = tarn::currentScene();
    std::shared_ptr<tarn::Node> objectives = scene ? scene->findNode("objectives") : nullptr;
    return objectives ? objectives->findChild(name, false) : nullptr;
}

// ---- The objective test and the win --------------------------------------------------------------------

void Board::checkObjectives() {
    if (!level) {
        return;
    }
    bool targetsDone = true;
    for (const TargetState& target : level->targets()) {
        Cell* cell = cellAt(static_cast<unsigned>(target.x), static_cast<unsigned>(target.y));
        // A target whose cell is missing or was already cleared counts as done.
        if (!cell || !cell->hasTarget()) {
            continue;
        }
        if (cell->piece && cell->piece->value == target.value) {
            cell->setTarget(-1);
            cell->setPiece(nullptr);
            playAt("data/effects/target.xml", *cell);
            if (std::shared_ptr<tarn::Node> entry =
                    objectiveEntry("obj_target_" + std::to_string(target.value))) {
                entry->setState("complete", kEntrySwitchTime);
            }
        } else {
            targetsDone = false;
        }
    }
    for (const Level::Objective& objective : level->objectives()) {
        // Starts as met, so an objective of a type not listed below does not hold up the win.
        bool met = true;
        if (objective.type == "pieces") {
            // find() rather than [], so that the test adds no entry to madePieces.
            auto made = madePieces.find(objective.pieceValue);
            met = made != madePieces.end() && made->second >= objective.count;
        } else if (objective.type == "score") {
            met = tarn::getDataSource("score")->value.asInt() >= objective.count;
        } else if (objective.type == "crates") {
            met = tarn::getDataSource("broken_crates")->value.asInt() >= objective.count;
        } else if (objective.type == "yinyang") {
            met = tarn::getDataSource("yinyang")->value.asInt() >= objective.count;
        }
        if (!met) {
            return;
        }
    }
    if (targetsDone) {
        win();
    }
}

// Needs a level: it is dereferenced without a test, and checkObjectives has already returned when
// there is none.
void Board::win() {
    // Every count that has reached its goal calls checkObjectives, so one refresh of a finished
    // level can ask for the win several times. Only the first call may pay the reward.
    if (gameOver) {
        return;
    }
    gameOver = true;
    lostIn.clear();
    sendLevelEvent("winLevel");
    inputLocked = true;
    // Read before setResult records this win, since it chooses between the first-win and the
    // repeat-win reward.
    const bool completedBefore = level->isCompleted();
    level->setResult(movesMade);

    // A reward only ever gives: a configuration or a move count gone below 0 pays nothing for it.
    const int64_t base = std::max<int64_t>(0, configured(completedBefore ? "rewards.rewin" : "rewards.win"));
    const int64_t left = std::max<int64_t>(0, tarn::getDataSource("movesLeft")->value.asLongLong());
    // Both stop at the end of 64 bits rather than wrap, whatever the configuration and the moves hold.
    int64_t movesReward = 0;
    // With 12 moves left at 5 each this gives 60, and a base of 100 makes the reward 160. Neither
    // factor is negative, so an overflow can only be upwards and INT64_MAX is the right end to
    // stop at.
    if (__builtin_mul_overflow(left, std::max<int64_t>(0, configured("rewards.move")), &movesReward)) {
        movesReward = INT64_MAX;
    }
    int64_t reward = 0;
    if (__builtin_add_overflow(base, movesReward, &reward)) {
        reward = INT64_MAX;
    }
    tarn::getDataSource("winReward")->setValue(tarn::Value(static_cast<long long>(base)));
    tarn::getDataSource("movesReward")->setValue(tarn::Value(static_cast<long long>(movesReward)));
    tarn::getDataSource("reward")->setValue(tarn::Value(static_cast<long long>(reward)));

    tarn::UserManager* players = tarn::UserManager::instance();
    if (tarn::User* user = players->getSelectedUser()) {
        user->getResourceCounter("gold").addAmount(reward);
        // Removed before save(), so the gold and the removal are written together.
        user->removeValue("save");
        players->save();
        const size_t won = Level::wonCount(user->getOrCreate("levelResults", tarn::Value::DICT));
        if (won != 0) {
            const float n = static_cast<float>(won);
            tarn::Achievements* achievements = tarn::Achievements::instance();
            for (const LevelsWonAchievement& each : levelsWonAchievements()) {
                const auto needed = static_cast<float>(each.levels);
                // Capped at 100: with 3 levels won, "starter" (1) stands at 100, "beginner" (5) at
                // 60, "novice" (15) at 20 and "apprentice" (20) at 15.
                achievements->getAchievement(each.id)->setCompletion(std::min(n, needed) * 100.0f / needed);
            }
        }
    }

    if (std::shared_ptr<tarn::Scene> scene = tarn::currentScene()) {
        scene->setState("win", kEntrySwitchTime);
        if (std::shared_ptr<tarn::Node> holder = scene->findNode("winEffectHolder")) {
            holder->playEffect("data/effects/win.xml");
        } else {
            scene->playEffect("data/effects/win.xml");
        }
    }
}

// ---- The HUD entries -------------------------------------------------------------------------------------

void Board::updateCountedObjective(const std::string& name, int64_t required, int64_t current,
                                   const std::string& missing, const char* stepEffect, bool animate) {
    // The name serves twice: as the data source holding the missing amount and as the name of the
    // entry's node.
    setText(name, missing);
    std::shared_ptr<tarn::Node> entry = objectiveEntry(name);
    if (current < required) {
        if (entry) {
            // Also takes a completed entry back when an undo has lowered the count below the goal.
            entry->setState("default", kEntrySwitchTime);
            if (animate) {
                playAt(stepEffect, *entry);
            }
        }
        return;
    }
    if (entry) {
        entry->setState("complete", kEntrySwitchTime);
        if (animate) {
            showObjectiveComplete(entry);
        }
    }
    // Runs whether or not the refresh is animated, so a plain updateObjectives() can end in win().
    checkObjectives();
}

void Board::updatePiecesObjectives(int value, bool animate) {
    if (!level) {
        return;
    }
    const int required = level->objectiveCount(value);
    if (required <= 0) {
        return;
    }
    // Enters 0 for a value not made yet. With 3 required and 1 made, the entry shows 2.
    const int made = madePieces[value];
    updateCountedObjective("obj_value_" + std::to_string(value), required, made,
                           std::to_string(required - made), "data/effects/objective_step.xml", animate);
}

void Board::updateScoreObjective(bool animate) {
    if (!level) {
        return;
    }
    const int64_t required = level->scoreObjective();
    if (required <= 0) {
        return;
    }
    const int64_t score = currentScore();
    // The score can jump past the goal: 1016 against 1000 shows 0, not -16.
    updateCountedObjective("obj_score", required, score,
                           std::to_string(std::max<int64_t>(0, required - score)),
                           "data/effects/objective_step_score.xml", animate);
}

void Board::updateCratesObjective(bool animate) {
    if (!level) {
        return;
    }
    const int required = level->cratesObjective();
    if (required <= 0) {
        return;
    }
    const int broken = tarn::getDataSource("broken_crates")->value.asInt();
    updateCountedObjective("obj_broken_crates", required, broken, std::to_string(required - broken),
                           "data/effects/objective_step.xml", animate);
}

void Board::updateYinyangObjective(bool animate) {
    if (!level) {
        return;
    }
    const int required = level->yinyangObjective();
    if (required <= 0) {
        return;
    }
    const int joined = tarn::getDataSource("yinyang")->value.asInt();
    updateCountedObjective("obj_yinyang", required, joined, std::to_string(required - joined),
                           "data/effects/objective_step.xml", animate);
}

// Clears filled targets as checkObjectives does, but does not test for the win itself.
void Board::updateTargetObjectives(bool animate) {
    if (!level) {
        return;
    }
    for (const TargetState& target : level->targets()) {
        std::shared_ptr<tarn::Node> entry = objectiveEntry("obj_target_" + std::to_string(target.value));
        Cell* cell = cellAt(static_cast<unsigned>(target.x), static_cast<unsigned>(target.y));
        // Holds for a target already cleared; only one still waiting for its piece goes back to
        // "default".
        std::string state = "complete";
        if (cell && cell->hasTarget()) {
            if (cell->piece && cell->piece->value == target.value) {
                cell->setTarget(-1);
                cell->setPiece(nullptr);
                if (animate) {
                    playAt("data/effects/target.xml", *cell);
                }
            } else {
                state = "default";
            }
        }
        if (entry) {
            entry->setState(state, kEntrySwitchTime);
        }
    }
}

// Celebrates an entry once: while it stays in the map, a goal lost through an undo and met again
// plays nothing.
void Board::showObjectiveComplete(const std::shared_ptr<tarn::Node>& entry) {
    if (celebratedObjectives.count(entry)) {
        return;
    }
    playAt("data/effects/objective_complete.xml", *entry);
    celebratedObjectives[entry] = true;
}

// Brings all entries in line without effects, as after a restored snapshot.
void Board::updateObjectives() {
    if (!madePieces.empty()) {
        // A copy: the refresh enters 0 for a value it reads.
        std::vector<int> values;
        for (const auto& made : madePieces) {
            values.push_back(made.first);
        }
        for (int value : values) {
            updatePiecesObjectives(value, false);
        }
    } else if (level) {
        // Nothing made yet, so the values come from the level. Each refresh enters its value as 0,
        // which lets later calls find it in madePieces.
        for (const Level::Objective& objective : level->objectives()) {
            if (objective.type == "pieces") {
                updatePiecesObjectives(objective.pieceValue, false);
            }
        }
    }
    updateScoreObjective(false);
    updateCratesObjective(false);
    updateYinyangObjective(false);
    updateTargetObjectives(false);
}
