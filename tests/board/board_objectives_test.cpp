#include "BoardFixture.h"

#include "services/Leaderboards.h"

namespace board_test {
namespace {

TargetState target(int x, int y, int value) {
    TargetState cell;
    cell.x = x;
    cell.y = y;
    cell.value = value;
    return cell;
}

class BoardObjectives : public PlayerBoardFixture {
protected:
    // An empty level with exactly these goals and targets, spawning off.
    Board& goalBoard(unsigned side, const std::vector<Level::Objective>& goals,
                     const std::vector<TargetState>& targets = {}, int64_t movesLimit = 1000) {
        Level& goalLevel = emptyLevel(side, false);
        goalLevel.objectives() = goals;
        goalLevel.targets() = targets;
        goalLevel.setMovesLimit(movesLimit);
        return enter(std::make_shared<Board>(&goalLevel));
    }

    // A running game in the player's profile, as the game screen stores it on pause.
    void storeRunningGame() {
        tarn::Value saved(tarn::Value::DICT);
        saved.set(tarn::Value(1), "ver");
        player().setValue(saved, "save");
    }

    std::string levelResult() { return player().getValue("levelResults").get(level->id).toString(); }
};

// ---- The move limit and the second chance --------------------------------------------------------------

TEST_F(BoardObjectives, UsingUpTheMoveLimitLosesOnceTheMoveHasSettledAndASecondChancePlaysOn) {
    goalBoard(4, {objective("score", 0, 100000)}, {}, 2);
    level->setSpawn(true);
    storeRunningGame();
    lay({"2 _ _ _"});
    board->moveRight();
    settle();
    EXPECT_FALSE(board->isGameOver());
    EXPECT_EQ(counter("movesLeft"), 1);
    lay({"2 _ _ _"});

    board->moveRight();
    // The last allowed move is counted at once, but the game is decided once it has settled.
    EXPECT_FALSE(board->isGameOver());
    EXPECT_EQ(counter("movesLeft"), 0);
    EXPECT_TRUE(EventRecorder::instance().names().empty());
    settle();
    EXPECT_TRUE(board->isGameOver());
    // That move placed no new piece.
    EXPECT_EQ(pieceCount(), 1);
    EXPECT_EQ(counter("movesLeft"), 0);
    EXPECT_EQ(scene->getCurrentState(), "lose_no_turns");
    EXPECT_EQ(scene->getStateStack(), std::vector<std::string>{"default"});
    EXPECT_EQ(effectsPlayed("lose_no_moves"), 1);
    EXPECT_TRUE(player().getValue("save").isNil());
    EXPECT_EQ(EventRecorder::instance().names(), std::vector<std::string>{"loseLevelMovesLimitExpired"});
    // A later end of the move (the screen's "continue") reports no second loss.
    board->checkEnd();
    EXPECT_EQ(EventRecorder::instance().events.size(), 1u);
    board->moveLeft();
    EXPECT_EQ(rows()[0], "_ _ _ 2");

    board->addMoves(3);
    EXPECT_FALSE(board->isGameOver());
    EXPECT_EQ(counter("movesLeft"), 3);
    board->moveLeft();
    EXPECT_EQ(rows()[0], "2 _ _ _");
    EXPECT_EQ(counter("movesLeft"), 2);
    settle();
    // Play goes on with new pieces again.
    EXPECT_EQ(pieceCount(), 2);
    EXPECT_FALSE(board->isGameOver());
}

TEST_F(BoardObjectives, AGoalTheLastAllowedMoveCompletesWins) {
    // Each goal is met only when the move's merge completes, 0.1 s after the move was counted.
    struct Case {
        const char* goal;
        std::vector<Level::Objective> objectives;
        std::vector<TargetState> targets;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"the last crate broken", {objective("crates", 0, 2)}, {}, {"2 2 _ _", "4c _ _ _"}},
        {"yin and yang joined", {objective("yinyang", 0, 1)}, {}, {"Y N _ _"}},
        {"the target filled", {}, {target(0, 0, 4)}, {"2 2 _ _"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goal);
        EventRecorder::instance().events.clear();
        goalBoard(4, c.objectives, c.targets, 1);
        level->setSpawn(true);
        lay(c.rows);
        // One crate of the two was broken before.
        tarn::getDataSource("broken_crates")->setValue(tarn::Value(1));
        board->moveLeft();
        EXPECT_FALSE(board->isGameOver());
        settle();
        EXPECT_TRUE(board->isGameOver());
        EXPECT_EQ(scene->getCurrentState(), "win");
        EXPECT_EQ(EventRecorder::instance().names(), std::vector<std::string>{"winLevel"});
        scene->setState("default", 0.0f);
    }
}

// ---- Targets
// -----------------------------------------------------------------------------------------------

TEST_F(BoardObjectives, AMergeOnATargetCountsOneMoveAndTheFilledTargetWins) {
    goalBoard(4, {}, {target(0, 0, 4)});
    addObjectiveEntries({"obj_target_4"});
    lay({"2 2 _ _"});
    board->moveLeft();
    EXPECT_EQ(board->getMovesMade(), 1);
    advance(0.15f);
    // The merge completed on the target; the target is judged with the rest of the move.
    EXPECT_EQ(board->getMovesMade(), 1);
    EXPECT_TRUE(board->cellAt(0, 0)->hasTarget());
    EXPECT_FALSE(board->isGameOver());
    settle();
    EXPECT_FALSE(board->cellAt(0, 0)->hasTarget());
    EXPECT_EQ(rows()[0], "_ _ _ _");
    EXPECT_EQ(effectsPlayed("target"), 1);
    EXPECT_EQ(entryState("obj_target_4"), "complete");
    EXPECT_TRUE(board->isGameOver());
    EXPECT_EQ(scene->getCurrentState(), "win");
    EXPECT_EQ(board->getMovesMade(), 1);
    EXPECT_EQ(levelResult(), "1");
}

// The last allowed swipe fills the last target: the game is won with no move left, which pays
// nothing for moves, and the result is the limit. A game resumed past a limit lowered since shows
// none left, never a debt.
TEST_F(BoardObjectives, AWinOnTheLastAllowedSwipeKeepsEveryCountWithinTheLimit) {
    goalBoard(4, {}, {target(0, 0, 4)}, 1);
    level->setSpawn(true);
    storeRunningGame();
    player().getResourceCounter("gold").setAmount(100);
    lay({"2 2 _ _"});
    board->moveLeft();
    settle();
    ASSERT_TRUE(board->isGameOver());
    EXPECT_EQ(scene->getCurrentState(), "win");
    EXPECT_EQ(board->getMovesMade(), 1);
    EXPECT_EQ(counter("movesLeft"), 0);
    EXPECT_EQ(counter("movesReward"), 0);
    EXPECT_EQ(counter("reward"), 50);
    EXPECT_EQ(player().getResourceCounter("gold").getAmount(), 150);
    EXPECT_EQ(levelResult(), "1");
    // The last allowed move placed no new piece.
    EXPECT_EQ(pieceCount(), 0);
    scene->setState("default", 0.0f);

    goalBoard(4, {objective("score", 0, 100000)}, {}, 20);
    // A board with a piece: one without, on a level without new pieces, is not resumed.
    lay({"2 _ _ _"});
    tarn::Value saved = board->saveToValue();
    saved.set(tarn::Value(30), "movesMade");
    ASSERT_TRUE(board->loadFromValue(saved));
    EXPECT_EQ(counter("movesLeft"), 0);
}

// A target that already holds its value when the first merge meets the score goal: the move that wins
// goes on over pieces whose cells the win has just changed. The editor can make such a level.
TEST_F(BoardObjectives, AWinInTheMiddleOfAMoveOverAFilledTargetPlaysSafely) {
    goalBoard(4, {objective("score", 0, 4)}, {target(2, 0, 4)});
    lay({"2 2 4 4"});
    board->moveLeft();
    settle();
    settle();
    // The first merge met the goal, and the win cleared the filled target's 4 in the middle of the
    // move: the rest of the row moves without it.
    EXPECT_TRUE(board->isGameOver());
    EXPECT_EQ(counter("score"), 4);
    EXPECT_EQ(rows()[0], "4 4 _ _");
}

TEST_F(BoardObjectives, ATargetHoldingAnotherValueStaysAndBlocksTheWin) {
    goalBoard(4, {}, {target(0, 0, 8), target(0, 3, 8)});
    lay({"2 2 _ _", "_ _ _ _", "_ _ _ _", "8 _ _ _"});
    board->moveLeft();
    settle();
    // The 8 on its target went at the first test; the 4 on the other stays, and so does the game.
    EXPECT_TRUE(board->cellAt(0, 0)->hasTarget());
    EXPECT_EQ(tokenOf(*board->cellAt(0, 0)), "4");
    EXPECT_FALSE(board->cellAt(0, 3)->hasTarget());
    EXPECT_EQ(tokenOf(*board->cellAt(0, 3)), "_");
    EXPECT_FALSE(board->isGameOver());
}

// ---- The win ----------------------------------------------------------------------------------------------

TEST_F(BoardObjectives, TheWinPaysItsRewardsAndRecordsTheResult) {
    // Rewards of the test's configuration: 50 for a first win, 10 for a repeated one, 5 per move left.
    struct Case {
        const char* player;
        bool completedBefore;
        int64_t movesLimit;
        int64_t reward;
        int64_t movesReward;
    };
    const Case cases[] = {
        {"a first win with 7 moves left", false, 8, 50, 35},
        {"a repeated win with 1 move left", true, 2, 10, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        // A player of the case's own: a profile with no results yet.
        players->addUser(c.player);
        EventRecorder::instance().events.clear();
        goalBoard(4, {objective("crates", 0, 1)}, {}, c.movesLimit);
        if (c.completedBefore) {
            level->setResult(1);
        }
        storeRunningGame();
        player().getResourceCounter("gold").setAmount(100);
        lay({"2 2 _ _", "4c _ _ _"});
        board->moveLeft();
        EXPECT_FALSE(board->isGameOver());
        settle();
        // The merge broke the crate beside it, the last objective.
        ASSERT_TRUE(board->isGameOver());
        EXPECT_EQ(counter("winReward"), c.reward);
        EXPECT_EQ(counter("movesReward"), c.movesReward);
        EXPECT_EQ(counter("reward"), c.reward + c.movesReward);
        EXPECT_EQ(player().getResourceCounter("gold").getAmount(), 100 + c.reward + c.movesReward);
        EXPECT_EQ(levelResult(), "1");
        EXPECT_TRUE(player().getValue("save").isNil());
        EXPECT_EQ(completion("starter"), 100.0f);
        EXPECT_FLOAT_EQ(completion("beginner"), 20.0f);
        EXPECT_EQ(scene->getCurrentState(), "win");
        EXPECT_TRUE(scene->getStateStack().empty());
        EXPECT_EQ(effectsPlayed("win"), 1);
        EXPECT_EQ(EventRecorder::instance().names(), std::vector<std::string>{"winLevel"});
        // The move's own end reopened input; the won game refuses moves all the same.
        board->moveRight();
        EXPECT_EQ(rows()[0], "4 _ _ _");
        scene->setState("default", 0.0f);
    }
}

// Whatever the configuration pays a move, the reward and the gold stop at the end of 64 bits.
TEST_F(BoardObjectives, TheWinsRewardStopsAtTheEndOf64Bits) {
    const std::string config = folder.file("rich config.plist");
    tarn_test::writeBytes(config, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>rewards</key><dict>
    <key>win</key><integer>50</integer><key>move</key><integer>4611686018427387904</integer>
  </dict>
</dict></plist>)");
    tarn::Config::instance().load(config);
    goalBoard(4, {objective("crates", 0, 1)}, {}, 8);
    storeRunningGame();
    player().getResourceCounter("gold").setAmount(100);
    lay({"2 2 _ _", "4c _ _ _"});
    board->moveLeft();
    settle();
    ASSERT_TRUE(board->isGameOver());
    EXPECT_EQ(counter("movesReward"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(counter("reward"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(player().getResourceCounter("gold").getAmount(), std::numeric_limits<int64_t>::max());
}

// Stored results that are no win (a negative count from a hand-made or damaged profile) do not count
// towards the achievements for levels won, as they do not on the map.
TEST_F(BoardObjectives, TheLevelsWonAchievementsCountOnlyWins) {
    players->addUser("Hand-made");
    tarn::Value results(tarn::Value::DICT);
    results.set(tarn::Value(-3), "901");
    results.set(tarn::Value(-1), "902");
    results.set(tarn::Value(12), "903");
    player().setValue(results, "levelResults");
    goalBoard(4, {objective("crates", 0, 1)});
    lay({"2 2 _ _", "4c _ _ _"});
    board->moveLeft();
    settle();
    ASSERT_TRUE(board->isGameOver());
    // This win and level 903: two of the five levels "beginner" asks for.
    EXPECT_FLOAT_EQ(completion("beginner"), 40.0f);
    EXPECT_FLOAT_EQ(completion("novice"), 200.0f / 15.0f);
    scene->setState("default", 0.0f);
}

TEST_F(BoardObjectives, AWinFoundDuringTheMoveCountsTheMovesBeforeIt) {
    // The made 8 completes the objective at the merge decision, before the move is counted.
    goalBoard(4, {objective("pieces", 8, 1)}, {}, 5);
    lay({"2 2 _ _"});
    board->moveLeft();
    settle();
    ASSERT_FALSE(board->isGameOver());
    EXPECT_EQ(counter("movesLeft"), 4);
    lay({"4 4 _ _"});
    board->moveLeft();
    EXPECT_TRUE(board->isGameOver());
    EXPECT_EQ(levelResult(), "1");
    EXPECT_EQ(counter("movesReward"), 4 * 5);
    settle();
    // The move still counts and completes.
    EXPECT_EQ(board->getMovesMade(), 2);
    EXPECT_EQ(rows()[0], "8 _ _ _");
}

TEST_F(BoardObjectives, EachKindOfObjectiveHoldsTheWinBackUntilMet) {
    struct Case {
        const char* what;
        Level::Objective goal;
        std::vector<std::string> board;
        bool won;
    };
    const Case cases[] = {
        {"pieces: one 8 of two", objective("pieces", 8, 2), {"4 4 _ _"}, false},
        {"pieces: both 8s", objective("pieces", 8, 2), {"4 4 _ _", "4 4 _ _"}, true},
        {"score 16 of 20", objective("score", 0, 20), {"4 4 _ _", "4 4 _ _"}, false},
        {"score 16", objective("score", 0, 16), {"4 4 _ _", "4 4 _ _"}, true},
        {"one crate of two", objective("crates", 0, 2), {"2 2 4c 4c"}, false},
        {"both crates", objective("crates", 0, 2), {"2 2 4c _", "_ 4c _ _"}, true},
        {"yin and yang once", objective("yinyang", 0, 1), {"Y N _ _"}, true},
        {"yin and yang twice", objective("yinyang", 0, 2), {"Y N _ _"}, false},
        {"an unknown kind counts as met", objective("stars", 0, 3), {"2 _ _ _"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        goalBoard(4, {c.goal});
        lay(c.board);
        board->moveRight();
        settle();
        EXPECT_EQ(board->isGameOver(), c.won);
        EXPECT_EQ(scene->getCurrentState(), c.won ? "win" : "default");
        scene->setState("default", 0.0f);
    }
}

// ---- The stuck loss and the endless mode's best score ---------------------------------------------------

TEST_F(BoardObjectives, AStuckEndlessGameIsLostAndItsScoreKeptAsTheBest) {
    struct Game {
        int64_t score;
        int64_t best;
    };
    // A later, lower score leaves the best and the achievement where they were.
    const Game games[] = {{3000, 3000}, {2000, 3000}};
    for (const Game& game : games) {
        SCOPED_TRACE(game.score);
        enter(std::make_shared<Board>(5u));
        EXPECT_EQ(counter("bestScore"), game.score == 3000 ? 0 : 3000);
        board->setScore(game.score);
        EXPECT_EQ(counter("bestScore"), game.best);
        storeRunningGame();
        lay({"2 4 2 4 2", "4 2 4 2 4", "2 4 2 4 2", "4 2 4 2 4", "2 4 2 4 2"});
        board->moveLeft();
        EXPECT_TRUE(board->isGameOver());
        EXPECT_EQ(scene->getCurrentState(), "lose");
        EXPECT_EQ(effectsPlayed("lose"), 1);
        EXPECT_TRUE(player().getValue("save").isNil());
        EXPECT_EQ(tarn::Leaderboards::instance()->getLeaderboard("challenge5x5")->getBestScore(), game.best);
        EXPECT_EQ(count("1kscore"), game.best);
        ASSERT_FALSE(EventRecorder::instance().events.empty());
        EXPECT_EQ(EventRecorder::instance().events.back().name, "loseLevel");
        scene->popState();
    }
    // Kept in the profile: the next start shows it on a board of that size only.
    restartPlayers();
    enter(std::make_shared<Board>(5u));
    EXPECT_EQ(counter("bestScore"), 3000);
    enter(std::make_shared<Board>(4u));
    EXPECT_EQ(counter("bestScore"), 0);
}

TEST_F(BoardObjectives, ALevelGameTouchesNeitherLeaderboardNorScoreAchievements) {
    goalBoard(2, {objective("score", 0, 100000)});
    board->setScore(5000);
    lay({"2 4", "4 2"});
    board->moveLeft();
    EXPECT_TRUE(board->isGameOver());
    EXPECT_EQ(tarn::Leaderboards::instance()->getLeaderboard("challenge2x2")->getBestScore(), 0);
    EXPECT_EQ(count("1kscore"), 0);
}

TEST_F(BoardObjectives, AnEmptyStuckBoardIsNoLoss) {
    levelBoard(2);
    lay({"X X", "X X"});
    board->moveLeft();
    EXPECT_FALSE(board->isGameOver());
    EXPECT_EQ(scene->getCurrentState(), "default");
}

// ---- Level events -----------------------------------------------------------------------------------------

TEST_F(BoardObjectives, LevelEventsCarryTheGameAndThePlayersResources) {
    enter(std::make_shared<Board>(4u));
    player().getResourceCounter("gold").setAmount(70);
    player().getResourceCounter("undo").setAmount(2);
    board->setScore(120);
    resumeWithMoves(9);
    board->sendLevelEvent("useUndo");
    board->sendLevelEvent("restart");
    const auto& events = EventRecorder::instance().events;
    ASSERT_EQ(events.size(), 2u);
    const auto& first = events[0].parameters;
    EXPECT_EQ(first.at("score").asLongLong(), 120);
    EXPECT_EQ(first.at("moves").asLongLong(), 9);
    EXPECT_EQ(first.at("level_uid").toString(), "endless");
    EXPECT_EQ(first.at("board_size").asLongLong(), 4);
    EXPECT_EQ(first.at("user_gold_amount").asLongLong(), 70);
    EXPECT_EQ(first.at("user_undo_amount").asLongLong(), 2);
    // The use is counted after its own event.
    EXPECT_EQ(first.at("undo_used").asLongLong(), 0);
    EXPECT_EQ(events[1].parameters.at("undo_used").asLongLong(), 1);
    EXPECT_EQ(events[1].parameters.at("hammer_used").asLongLong(), 0);

    goalBoard(4, {objective("score", 0, 100000)});
    board->sendLevelEvent("restart");
    EXPECT_EQ(events.back().parameters.at("level_uid").toString(), level->id);
    // A new game counts its uses afresh.
    EXPECT_EQ(events.back().parameters.at("undo_used").asLongLong(), 0);
}

} // namespace
} // namespace board_test
