#include "GameSceneFixture.h"

#include "services/Leaderboards.h"

#include <gtest/gtest.h>

namespace game_scene_test {
namespace {

TEST_F(GameSceneTest, FreePlayBuildsItsLayoutAndStartsAtOnce) {
    // Parsed afresh: a document another test found missing is told only once.
    cache.clearXmlCache();
    testing::internal::CaptureStdout();
    openEndless(5);
    advance(0.6f);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(reportsMissingFiles(output)) << output;

    EXPECT_EQ(source("mode").toString(), "challenge");
    EXPECT_EQ(source("levelName").toString(), "5x5");
    EXPECT_EQ(source("spawn").getKind(), tarn::Value::INTEGER);
    EXPECT_EQ(source("spawn").asInt(), 0);
    EXPECT_EQ(source("undoPack.price").asLongLong(), 150);
    EXPECT_EQ(source("undoPack.count").asLongLong(), 3);
    EXPECT_EQ(source("hammerPack.price").asLongLong(), 300);
    EXPECT_EQ(source("hammerPack.count").asLongLong(), 2);

    // The board sits in its holder at the holder's size; the HUD is the endless one.
    std::shared_ptr<Node> holder = scene->findNode("board");
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->getChildren().size(), 1u);
    EXPECT_EQ(holder->getChildren()[0].get(), static_cast<Node*>(&board()));
    EXPECT_EQ(glm::vec2(board().getSize()), glm::vec2(holder->getSize()));
    EXPECT_EQ(board().width, 5u);
    EXPECT_TRUE(scene->findNode("bestScore"));
    EXPECT_FALSE(scene->findNode("objectives"));
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_FALSE(board().inputLocked);
    EXPECT_EQ(scene->getLevel(), nullptr);
}

TEST_F(GameSceneTest, LevelShowsItsObjectivesAndWaitsForThePrestartPlayButton) {
    // Parsed afresh: a document another test found missing is told only once.
    cache.clearXmlCache();
    testing::internal::CaptureStdout();
    openLevel();
    advance(0.6f);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(reportsMissingFiles(output)) << output;

    EXPECT_EQ(source("mode").toString(), "level");
    EXPECT_EQ(source("levelName").toString(), "3");
    EXPECT_EQ(source("spawn").getKind(), tarn::Value::BOOL);
    EXPECT_FALSE(source("spawn").asBool());
    EXPECT_EQ(childNames("objectives"),
              (std::vector<std::string>{"obj_value_64", "obj_score", "obj_target_8"}));
    EXPECT_EQ(source("obj_value_64").toString(), "5");
    EXPECT_EQ(source("obj_score").toString(), "1000");
    EXPECT_EQ(childNames("prestart_objectives").size(), 3u);
    // A target's value is written out on both panels, legible on the cream.
    for (const char* panel : {"objectives", "prestart_objectives"}) {
        auto value = std::dynamic_pointer_cast<tarn::Text>(
            scene->findNode(panel)->getChildren().back()->findChild("value", false));
        ASSERT_TRUE(value) << panel;
        EXPECT_EQ(value->getText(), "8") << panel;
    }

    EXPECT_EQ(scene->getCurrentState(), "prestart");
    EXPECT_TRUE(scene->getStateStack().empty());
    EXPECT_TRUE(visible("prestartPopup"));
    EXPECT_TRUE(board().inputLocked);

    // The pre-start pop-up pushed nothing: the arrow keys stay with it, and its Play starts.
    app.keyDown(tarn::KEY_LEFT);
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "prestart");
    EXPECT_EQ(board().getMovesMade(), 0);

    tarn::VM::execute("startGame()");
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_FALSE(visible("prestartPopup"));
    EXPECT_FALSE(board().inputLocked);
}

TEST_F(GameSceneTest, PowerupButtonsAndKeyboardHintFollowTheCompletedLevels) {
    // The fixture asks for 3 completed levels for undo, 5 for the hammer, and shows the hint up to 2.
    const struct {
        int completed;
        bool hint;
        bool undo;
        bool hammer;
    } cases[] = {
        {0, true, false, false}, {2, true, false, false}, {3, false, true, false}, {5, false, true, true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << each.completed << " levels completed");
        tarn::Value& results = ann().getOrCreate("levelResults", tarn::Value::DICT);
        for (int i = 1; i <= each.completed; ++i) {
            results.set(tarn::Value(10), std::to_string(i));
        }
        openEndless(4);
        EXPECT_EQ(visible("keyboard_tutorial"), each.hint);
        EXPECT_EQ(visible("undoButton"), each.undo);
        EXPECT_EQ(visible("hammerButton"), each.hammer);
    }
}

// The pop-ups come and go by states of the whole layout; the buttons and the hint the player's progress
// hides stay hidden when play comes back, and those it shows stay shown.
TEST_F(GameSceneTest, PowerupButtonsAndKeyboardHintKeepTheirLookWhenPopupsClose) {
    const struct {
        int completed;
        bool hint;
        bool undo;
        bool hammer;
    } cases[] = {{0, true, false, false}, {3, false, true, false}, {5, false, true, true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << each.completed << " levels completed");
        tarn::Value& results = ann().getOrCreate("levelResults", tarn::Value::DICT);
        for (int i = 1; i <= each.completed; ++i) {
            results.set(tarn::Value(10), std::to_string(i));
        }
        openLevel();
        advance(0.6f);
        ASSERT_EQ(scene->getCurrentState(), "prestart");
        tarn::VM::execute("startGame()");
        advance(0.6f);
        for (const char* step : {"after the pre-start pop-up", "after the pause menu"}) {
            SCOPED_TRACE(step);
            EXPECT_EQ(scene->getCurrentState(), "default");
            EXPECT_EQ(visible("keyboard_tutorial"), each.hint);
            EXPECT_EQ(visible("undoButton"), each.undo);
            EXPECT_EQ(visible("hammerButton"), each.hammer);
            app.keyDown(tarn::KEY_ESCAPE);
            advance(0.6f);
            app.keyDown(tarn::KEY_ESCAPE);
            advance(0.6f);
        }
    }
}

TEST_F(GameSceneTest, LevelWithATutorialShowsItInsteadOfThePrestartPopup) {
    level->id = "9";
    openLevel();
    advance(0.6f);
    std::shared_ptr<Node> overlay = scene->findNode("tutorialOverlay");
    ASSERT_TRUE(overlay);
    EXPECT_EQ(scene->getChildren().back(), overlay) << "above everything else";
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(scene->getCurrentState(), "tutorial");
    EXPECT_EQ(scene->getStateStack(), (std::vector<std::string>{"default"}));
    EXPECT_FALSE(visible("prestartPopup"));
    EXPECT_TRUE(board().inputLocked);

    // The card gives way to the level's goals, as on every level; play starts from their pop-up.
    tarn::VM::execute("popState()");
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "prestart");
    EXPECT_TRUE(scene->getStateStack().empty());
    EXPECT_TRUE(visible("prestartPopup"));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(childNames("prestart_objectives").size(), 3u);
    EXPECT_TRUE(board().inputLocked);
    tarn::VM::execute("startGame()");
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_FALSE(board().inputLocked);

    // Once the player has won the level, it opens on its goals without the card.
    level->setResult(3);
    openLevel();
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "prestart");
    EXPECT_FALSE(scene->findNode("tutorialOverlay"));

    // A resumed game shows neither the tutorial nor the pre-start pop-up.
    const tarn::Value saved = board().saveToValue();
    openLevel(&saved);
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_FALSE(scene->findNode("tutorialOverlay"));
    EXPECT_FALSE(board().inputLocked);
}

TEST_F(GameSceneTest, ATutorialThatCannotBeReadGivesWayToThePrestartPopup) {
    // Entering the tutorial state behind nothing would leave the board paused with nothing to close.
    level->id = "7";
    openLevel();
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "prestart");
    EXPECT_TRUE(visible("prestartPopup"));
}

// Free play says when the score beats the best of the board's side, for the end pop-up; a level never
// does, and a new game starts from "no" against the best as it then stands.
TEST_F(GameSceneTest, FreePlaySaysWhenTheScoreBeatsTheBestOfItsSide) {
    struct Case {
        const char* name;
        int64_t best;
        const char* said;
    };
    const Case cases[] = {{"no best yet", 0, "yes"}, {"a best the merge does not reach", 1000, "no"}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        tarn::Leaderboards::instance()->getLeaderboard("challenge4x4")->submitScore(each.best);
        openEndless(4);
        advance(0.6f);
        EXPECT_EQ(source("newBest").toString(), "no");
        lay({{2, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
        app.keyDown(tarn::KEY_LEFT);
        advance(0.6f);
        ASSERT_GT(Board::currentScore(), 0);
        EXPECT_EQ(source("newBest").toString(), each.said);
        tarn::VM::execute("restart()");
        advance(0.6f);
        EXPECT_EQ(source("newBest").toString(), "no");
    }
    openLevel();
    tarn::VM::execute("startGame()");
    advance(0.6f);
    lay({{2, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    app.keyDown(tarn::KEY_LEFT);
    advance(0.6f);
    ASSERT_GT(Board::currentScore(), 0);
    EXPECT_EQ(source("newBest").toString(), "no");
}

} // namespace
} // namespace game_scene_test
