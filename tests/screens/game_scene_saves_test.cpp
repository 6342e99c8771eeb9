#include "GameSceneFixture.h"

#include <gtest/gtest.h>

namespace game_scene_test {
namespace {

TEST_F(GameSceneTest, RunningGameIsStoredOnFocusLossAndQuitAndResumedIdentically) {
    openEndless(4);
    advance(0.3f);
    lay({{2, 4, 8, 0}, {0, 0, 0, 0}, {0, 16, 0, 0}, {0, 0, 0, 32}});
    app.onDeactivate();
    const tarn::Value stored = ann().getValue("save");
    ASSERT_TRUE(stored.notNil());

    app.keyDown(tarn::KEY_RIGHT);
    advance(0.3f);
    app.onExit();
    EXPECT_NE(ann().getValue("save"), stored) << "the quit stores the game as it is then";

    // The next start resumes exactly what was stored.
    const tarn::Value latest = ann().getValue("save");
    std::vector<int> before;
    for (Cell* cell : board().cells) {
        before.push_back(cell->piece ? cell->piece->value : 0);
    }
    openEndless(4, &latest);
    advance(0.3f);
    std::vector<int> after;
    for (Cell* cell : board().cells) {
        after.push_back(cell->piece ? cell->piece->value : 0);
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(board().getMovesMade(), 1);

    // A finished game is not stored: one lost, no move being left.
    ann().removeValue("save");
    lay({{2, 4, 2, 4}, {4, 2, 4, 2}, {2, 4, 2, 4}, {4, 2, 4, 2}});
    board().checkEnd();
    ASSERT_TRUE(board().isGameOver());
    // Back in focus first: a window that has lost it already is told nothing more.
    app.onActivate();
    app.onDeactivate();
    EXPECT_TRUE(ann().getValue("save").isNil());
}

// The running game reaches the profile file each time the board comes to rest: after each settled
// move, an undo and a hammer blow. However the program then ends (a lost display, SIGKILL), the next
// start resumes it, short of at most the change under way.
TEST_F(GameSceneTest, RunningGameReachesTheFileWheneverTheBoardComesToRest) {
    openEndless(4);
    advance(0.3f);
    setResource("undo", 1);
    setResource("hammer", 1);
    lay({{2, 0, 2, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    auto storedOnDisk = [this] {
        const tarn::Value document = tarn::Value::fromPlistFile(players->usersFilePath());
        return document.get("users").at(0).get("save");
    };
    auto boardOf = [](const tarn::Value& saved) {
        std::vector<int> values(16, 0);
        const BoardSnapshot state = BoardSnapshot::loadFromValue(saved.get("state"));
        for (const PieceState& piece : state.getPieces()) {
            values[static_cast<size_t>(piece.x + 4 * piece.y)] = piece.value;
        }
        return values;
    };
    auto boardNow = [this] {
        std::vector<int> values;
        for (Cell* cell : board().cells) {
            values.push_back(cell->piece ? cell->piece->value : 0);
        }
        return values;
    };

    const struct {
        const char* change;
        std::function<void()> make;
        int64_t movesMade;
    } changes[] = {
        {"a move", [this] { app.keyDown(tarn::KEY_LEFT); }, 1},
        {"another move", [this] { app.keyDown(tarn::KEY_RIGHT); }, 2},
        {"an undo", [] { tarn::VM::execute("useUndo()"); }, 2},
        {"a hammer blow",
         [this] {
             tarn::VM::execute("useHammer()");
             for (Cell* cell : board().cells) {
                 if (cell->piece) {
                     board().strike(cell);
                     break;
                 }
             }
         },
         2},
    };
    for (const auto& each : changes) {
        SCOPED_TRACE(each.change);
        const std::vector<int> before = boardNow();
        each.make();
        advance(0.3f);
        ASSERT_NE(boardNow(), before) << "nothing changed";
        const tarn::Value saved = storedOnDisk();
        EXPECT_EQ(saved.get("movesMade").asLongLong(), each.movesMade);
        EXPECT_EQ(boardOf(saved), boardNow());
    }
}

TEST_F(GameSceneTest, SavedGameIsTheOneGivenEvenWhenTheProfileChangesBeforeTheScreenShows) {
    openEndless(4);
    advance(0.3f);
    lay({{2, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    ann().setValue(board().saveToValue(), "save");
    lay({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 64}});
    const tarn::Value other = board().saveToValue();

    // Made from the profile's value, which is rewritten before the screen is put on stage.
    auto made = std::make_shared<GameScene>(&app, 4u, &ann().getValue("save"));
    ann().setValue(other, "save");
    open(made);
    advance(0.3f);
    EXPECT_EQ(valueAt(0, 0), 2);
    EXPECT_EQ(valueAt(3, 3), 0);
}

} // namespace
} // namespace game_scene_test
