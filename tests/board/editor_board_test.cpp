#include "BoardFixture.h"

#include "board/EditorBoard.h"
#include "core/EventManager.h"

#include <ostream>
#include <string>
#include <vector>

namespace board_test {
namespace {

// An editor board on a level whose file is missing (so the level holds what the test gives it), on a
// scene of 1000×1000 units; clicks go through the scene's routing and act when the events are
// delivered, as in a frame.
class EditorBoardTest : public testing::Test {
protected:
    EditorBoardTest() {
        tarn::setApplication(&app);
        scene = std::make_shared<tarn::Scene>(&app);
        app.setScene(scene);
        setMode(tarn::Value());
    }

    ~EditorBoardTest() override {
        if (board) {
            scene->removeChild(board);
            board.reset();
        }
        scene.reset();
        tarn::setApplication(nullptr);
    }

    Level& newLevel(unsigned side) {
        level = std::make_unique<Level>("tests/board/901-missing.plist");
        level->setBoardSize(side);
        return *level;
    }

    EditorBoard& enter(unsigned side) {
        board = std::make_shared<EditorBoard>(&newLevel(side));
        scene->addChild(board);
        scene->render();
        return *board;
    }

    static void setMode(const tarn::Value& mode) { tarn::getDataSource("clickMode")->setValue(mode); }

    void click(unsigned x, unsigned y) {
        const float cell = 1000.0f / static_cast<float>(board->width);
        scene->pointerDown(glm::vec2((x + 0.5f) * cell, (y + 0.5f) * cell));
        scene->pointerUp(glm::vec2((x + 0.5f) * cell, (y + 0.5f) * cell));
        tarn::EventManager::instance().dispatch();
    }

    // Puts a token (see tokenOf) into the cell as a level file would.
    void put(unsigned x, unsigned y, const std::string& token) {
        Cell* cell = board->cellAt(x, y);
        if (token == "X") {
            cell->setBlocked(true);
            return;
        }
        if (token == "_") {
            return;
        }
        const size_t flags = token.find_first_of("lci");
        const std::string kind = token.substr(0, flags);
        const int value = kind == "B"   ? Piece::kBad
                          : kind == "L" ? Piece::kLock
                          : kind == "K" ? Piece::kKey
                                        : std::stoi(kind);
        std::shared_ptr<Piece> piece = board->createPiece(value);
        cell->setPiece(piece);
        const std::string overlays = flags == std::string::npos ? "" : token.substr(flags);
        piece->setLocked(overlays.find('l') != std::string::npos);
        piece->setCrated(overlays.find('c') != std::string::npos);
        piece->setIced(overlays.find('i') != std::string::npos);
    }

    std::string token(unsigned x, unsigned y) const { return tokenOf(*board->cellAt(x, y)); }

    // First, so that it goes last.
    EffectFixtures effectFixtures;
    BoardApp app;
    std::shared_ptr<tarn::Scene> scene;
    std::unique_ptr<Level> level;
    std::shared_ptr<EditorBoard> board;
};

struct ToolCase {
    const char* mode;
    const char* before;
    const char* after;
};

void PrintTo(const ToolCase& c, std::ostream* out) {
    *out << "\"" << c.mode << "\" on " << c.before;
}

class EditorTool : public EditorBoardTest, public testing::WithParamInterface<ToolCase> {};

TEST_P(EditorTool, ChangesTheClickedCellAndNoOther) {
    const ToolCase& c = GetParam();
    enter(4);
    put(1, 2, c.before);
    put(2, 2, "16c");
    setMode(tarn::Value(c.mode));
    click(1, 2);
    EXPECT_EQ(token(1, 2), c.after) << "mode \"" << c.mode << "\" on " << c.before;
    EXPECT_EQ(token(2, 2), "16c");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorTool,
    testing::Values(
        // A piece value puts a fresh piece of that value in, whatever the cell held.
        ToolCase{"4", "X", "4"}, ToolCase{"4", "8c", "4"}, ToolCase{"4", "_", "4"}, ToolCase{"-2", "_", "L"},
        ToolCase{"-1", "8li", "B"}, ToolCase{" +8 tiles", "_", "8"}, ToolCase{"-3x", "2", "K"},
        // Text that is no tool and no number, and the number 0, change nothing.
        ToolCase{"", "8", "8"}, ToolCase{"paint", "X", "X"}, ToolCase{"0", "8", "8"},
        ToolCase{"lockx", "8", "8"}, ToolCase{"remove", "8c", "_"}, ToolCase{"remove", "X", "_"},
        ToolCase{"block", "8", "X"}, ToolCase{"block", "_", "X"},
        // Lock and ice exclude each other; a piece from a level file may have both.
        ToolCase{"lock", "_", "_"}, ToolCase{"lock", "X", "X"}, ToolCase{"lock", "8i", "8l"},
        ToolCase{"lock", "8l", "8"}, ToolCase{"lock", "8li", "8i"}, ToolCase{"lock", "8c", "8lc"},
        ToolCase{"freeze", "_", "_"}, ToolCase{"freeze", "8", "8i"}, ToolCase{"freeze", "8l", "8i"},
        ToolCase{"freeze", "8i", "8"}, ToolCase{"freeze", "8li", "8l"}, ToolCase{"crate", "_", "_"},
        ToolCase{"crate", "8", "8c"}, ToolCase{"crate", "8lc", "8l"}),
    [](const testing::TestParamInfo<ToolCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(EditorBoardTest, TwoCratesCancelAndAnIntegerModeIsAPieceValue) {
    enter(4);
    put(0, 0, "8i");
    setMode(tarn::Value("crate"));
    click(0, 0);
    click(0, 0);
    EXPECT_EQ(token(0, 0), "8i");
    setMode(tarn::Value(32));
    click(0, 0);
    EXPECT_EQ(token(0, 0), "32");
}

TEST_F(EditorBoardTest, UntilAToolIsChosenClicksChangeNothing) {
    enter(4);
    put(0, 0, "8");
    put(1, 0, "X");
    click(0, 0);
    click(1, 0);
    EXPECT_EQ(token(0, 0), "8");
    EXPECT_EQ(token(1, 0), "X");
}

struct TargetCase {
    const char* mode;
    int target;
};

void PrintTo(const TargetCase& c, std::ostream* out) {
    *out << "\"" << c.mode << "\"";
}

class EditorTarget : public EditorBoardTest, public testing::WithParamInterface<TargetCase> {};

TEST_P(EditorTarget, SetsTheCellsTargetAndOnlyAPositiveOneIsSaved) {
    const TargetCase& c = GetParam();
    enter(3);
    put(1, 1, "4");
    setMode(tarn::Value("target_16"));
    click(1, 1);
    setMode(tarn::Value(c.mode));
    click(1, 1);
    EXPECT_EQ(board->cellAt(1, 1)->targetValue, c.target) << c.mode;
    // One marker at the most, of the latest value.
    EXPECT_EQ(board->cellAt(1, 1)->findChildrenByName("target", false).size(), c.target > 0 ? 1u : 0u)
        << c.mode;
    EXPECT_EQ(token(1, 1), "4") << c.mode;
    board->saveToLevel();
    if (c.target > 0) {
        ASSERT_EQ(level->targets().size(), 1u) << c.mode;
        EXPECT_EQ(level->targets()[0].value, c.target) << c.mode;
    } else {
        EXPECT_TRUE(level->targets().empty()) << c.mode;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorTarget,
                         testing::Values(TargetCase{"target_32", 32}, TargetCase{"target_0", 0},
                                         TargetCase{"target_", 0}, TargetCase{"target_ 8px", 8}),
                         [](const testing::TestParamInfo<TargetCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST_F(EditorBoardTest, RemovingAPieceKeepsTheCellsTarget) {
    enter(3);
    put(0, 2, "2");
    board->cellAt(0, 2)->setTarget(64);
    setMode(tarn::Value("remove"));
    click(0, 2);
    EXPECT_EQ(token(0, 2), "_");
    EXPECT_EQ(board->cellAt(0, 2)->targetValue, 64);
}

TEST_F(EditorBoardTest, SavesTheBoardIntoTheLevelColumnByColumn) {
    enter(3);
    // What the level held before is replaced, also what lay outside the board.
    level->pieces().push_back(PieceState{});
    level->pieces().back().x = 5;
    level->blockedCells().push_back(CellPosition{});
    put(2, 0, "8lc");
    put(0, 1, "2i");
    put(1, 0, "X");
    put(0, 2, "X");
    board->cellAt(2, 2)->setTarget(128);
    board->cellAt(1, 1)->setTarget(4);
    board->saveToLevel();

    ASSERT_EQ(level->pieces().size(), 2u);
    const PieceState& first = level->pieces()[0];
    const PieceState& second = level->pieces()[1];
    EXPECT_EQ((std::vector<int>{first.x, first.y, first.value, first.locked, first.crated, first.iced}),
              (std::vector<int>{0, 1, 2, false, false, true}));
    EXPECT_EQ((std::vector<int>{second.x, second.y, second.value, second.locked, second.crated, second.iced}),
              (std::vector<int>{2, 0, 8, true, true, false}));
    ASSERT_EQ(level->blockedCells().size(), 2u);
    EXPECT_EQ((std::vector<int>{level->blockedCells()[0].x, level->blockedCells()[0].y,
                                level->blockedCells()[1].x, level->blockedCells()[1].y}),
              (std::vector<int>{0, 2, 1, 0}));
    ASSERT_EQ(level->targets().size(), 2u);
    EXPECT_EQ((std::vector<int>{level->targets()[0].x, level->targets()[0].y, level->targets()[0].value,
                                level->targets()[1].x, level->targets()[1].y, level->targets()[1].value}),
              (std::vector<int>{1, 1, 4, 2, 2, 128}));
    EXPECT_EQ(level->boardSize(), 3u);
}

// A level saved without a change is written as it was read: the cells keep the order the level
// lists them in, whatever the board's own order, and only cells new to a list follow.
TEST_F(EditorBoardTest, SavingKeepsTheOrderInWhichTheLevelListsItsCells) {
    Level& edited = newLevel(3);
    auto piece = [](int x, int y, int value) {
        PieceState state;
        state.x = x;
        state.y = y;
        state.value = value;
        return state;
    };
    auto cell = [](int x, int y) {
        CellPosition position;
        position.x = x;
        position.y = y;
        return position;
    };
    // (2, 0) is listed twice, as a hand-written file may: it is written once.
    edited.pieces() = {piece(2, 2, 8), piece(0, 2, 4), piece(2, 0, 2), piece(0, 1, 16), piece(2, 0, 2)};
    edited.blockedCells() = {cell(2, 1), cell(1, 0)};
    board = std::make_shared<EditorBoard>(&edited);
    scene->addChild(board);
    scene->render();

    // Unchanged, the lists stay as they are (but for the repeated cell).
    board->saveToLevel();
    auto pieces = [&edited] {
        std::vector<std::vector<int>> listed;
        for (const PieceState& state : edited.pieces()) {
            listed.push_back({state.x, state.y, state.value});
        }
        return listed;
    };
    EXPECT_EQ(pieces(), (std::vector<std::vector<int>>{{2, 2, 8}, {0, 2, 4}, {2, 0, 2}, {0, 1, 16}}));
    ASSERT_EQ(edited.blockedCells().size(), 2u);
    EXPECT_EQ((std::vector<int>{edited.blockedCells()[0].x, edited.blockedCells()[0].y,
                                edited.blockedCells()[1].x, edited.blockedCells()[1].y}),
              (std::vector<int>{2, 1, 1, 0}));

    // A changed piece keeps its place, a removed one leaves it, and new pieces follow column by
    // column.
    put(0, 2, "64");
    board->cellAt(2, 2)->setPiece(nullptr);
    put(1, 1, "32");
    put(0, 0, "2");
    board->saveToLevel();
    EXPECT_EQ(pieces(),
              (std::vector<std::vector<int>>{{0, 2, 64}, {2, 0, 2}, {0, 1, 16}, {0, 0, 2}, {1, 1, 32}}));
}

struct SideCase {
    unsigned asked;
    unsigned side;
};

void PrintTo(const SideCase& c, std::ostream* out) {
    *out << "side " << c.asked;
}

class EditorBoardSide : public EditorBoardTest, public testing::WithParamInterface<SideCase> {};

// The editor's size control writes any number into the level; the board and the level it saves
// take the nearest side the game can play.
TEST_P(EditorBoardSide, IsClampedToThePlayableSidesInTheLevelToo) {
    const SideCase& c = GetParam();
    enter(c.asked);
    EXPECT_EQ(board->width, c.side) << c.asked;
    EXPECT_EQ(board->height, c.side) << c.asked;
    EXPECT_EQ(board->cells.size(), c.side * c.side) << c.asked;
    EXPECT_EQ(level->boardSize(), c.side) << c.asked;
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorBoardSide,
                         testing::Values(SideCase{0, 2}, SideCase{1, 2}, SideCase{2, 2}, SideCase{7, 7},
                                         SideCase{16, 16}, SideCase{17, 16}, SideCase{4000000000u, 16}),
                         [](const testing::TestParamInfo<SideCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

} // namespace
} // namespace board_test
