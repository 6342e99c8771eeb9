// The rules played by the board_replay tool on the small levels of tests/fixtures/board/levels: each
// case is a script of steps and, for some steps, the fields their JSON lines must hold (raw JSON).
// The scripts run through the tool's own run (BoardReplay.h) in this process; one runs the tool as a
// program too.

#include "BoardReplay.h"
#include "ToolRunsFixture.h"
#include "support/ProgramRun.h"

#include "core/Config.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kFixtures = "tests/fixtures/board/";

// The raw JSON text of a member of the object, looked up among its own members only; empty when it
// has none. Nested objects are read by calling it again on the member.
std::string field(const std::string& object, const std::string& key) {
    int depth = 0;
    bool inString = false;
    std::string lastString;
    size_t stringStart = 0;
    for (size_t i = 0; i < object.size(); ++i) {
        const char c = object[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                lastString = object.substr(stringStart, i - stringStart);
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            stringStart = i + 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ':' && depth == 1 && lastString == key) {
            // The value runs to the next comma or closing brace of this object.
            int inner = 0;
            bool quoted = false;
            for (size_t end = i + 1; end < object.size(); ++end) {
                const char v = object[end];
                if (quoted) {
                    if (v == '\\') {
                        ++end;
                    } else if (v == '"') {
                        quoted = false;
                    }
                } else if (v == '"') {
                    quoted = true;
                } else if (v == '{' || v == '[') {
                    ++inner;
                } else if ((v == '}' || v == ']') && inner > 0) {
                    --inner;
                } else if ((v == ',' || v == '}') && inner == 0) {
                    return object.substr(i + 1, end - i - 1);
                }
            }
            return "";
        }
    }
    return "";
}

using ReplayRun = tarn_test::ProgramRun;

// The rules alone, without the shipped game's bonuses and rewards, unless the case brings its own.
std::string configured(const std::string& arguments) {
    return arguments.find("--config") == std::string::npos
               ? arguments + " --config " + kFixtures + "config.plist"
               : arguments;
}

// Plays the steps as the tool does, through the tool's own run in this process (from the repository
// root, where the tests run): the lines it made, its exit status and what it told on its errors.
ReplayRun replay(const std::string& arguments, const std::vector<std::string>& steps) {
    std::istringstream words(configured(arguments));
    const std::vector<std::string> argumentList{std::istream_iterator<std::string>(words),
                                                std::istream_iterator<std::string>()};
    std::string script;
    for (const std::string& step : steps) {
        script += step + "\n";
    }
    std::istringstream input(script);
    std::ostringstream errors;
    ReplayRun run;
    run.status = board_replay::replay(
        argumentList, input, [&run](const std::string& line) { run.lines.push_back(line); }, errors);
    run.log = errors.str();
    // The run loaded its configuration: the tests after it read the shipped one unless they load their own.
    tarn::Config::instance().load();
    return run;
}

// The tool itself, in a process of its own, with the steps on its standard input.
ReplayRun replayProgram(const std::string& arguments, const std::vector<std::string>& steps) {
    return tarn_test::runProgram(std::string(BOARD_REPLAY_PROGRAM) + " " + configured(arguments), steps);
}

struct Expectation {
    // Index into the case's steps.
    size_t step;
    // A member of the line, or "member.member" for one inside an object.
    std::string key;
    std::string raw;
};

struct ReplayCase {
    const char* name;
    std::string arguments;
    std::vector<std::string> steps;
    std::vector<Expectation> expected;
};

std::string lookUp(const std::string& line, const std::string& key) {
    const size_t dot = key.find('.');
    if (dot == std::string::npos) {
        return field(line, key);
    }
    return field(field(line, key.substr(0, dot)), key.substr(dot + 1));
}

void check(const ReplayCase& c) {
    SCOPED_TRACE(c.name);
    const ReplayRun run = replay(c.arguments, c.steps);
    EXPECT_EQ(run.status, 0) << run.log;
    ASSERT_EQ(run.lines.size(), c.steps.size()) << run.log;
    for (size_t i = 0; i < run.lines.size(); ++i) {
        EXPECT_EQ(field(run.lines[i], "step"), "\"" + c.steps[i] + "\"");
    }
    for (const Expectation& e : c.expected) {
        EXPECT_EQ(lookUp(run.lines[e.step], e.key), e.raw)
            << "step " << e.step << " (" << c.steps[e.step] << "), " << e.key << " in " << run.lines[e.step];
    }
}

std::string level(const char* name) {
    return std::string("--level ") + kFixtures + "levels/" + name + ".plist";
}

class BoardReplay : public board_test::ToolRunsFixture {};

TEST_F(BoardReplay, MovesSlideAndMergeLinesAsTheRulesSay) {
    const ReplayCase cases[] = {
        {"three and four 2s in a row, a blocked cell in the way",
         level("lines"),
         {"L", "R", "U"},
         {{0, "outcome", "\"moved\""},
          {0, "board", R"(["4 2 . . .","4 4 . . .","2 . # 2 .",". . . . .",". . . . ."])"},
          {0, "score", "12"},
          {0, "madePieces", R"({"4":3})"},
          {0, "movesMade", "1"},
          {0, "movesLeft", "49"},
          {1, "board", R"([". . . 4 2",". . . . 8",". 2 # . 2",". . . . .",". . . . ."])"},
          {1, "score", "20"},
          {2, "board", R"([". 2 . 4 2",". . . . 8",". . # . 2",". . . . .",". . . . ."])"},
          {2, "historySize", "3"}}},
        {"a locked 8 between two 2s: nothing moves, nothing is recorded",
         level("locked"),
         {"L", "undo"},
         {{0, "outcome", "\"nomove\""},
          {0, "board", R"(["2 8L 2",". . .",". . ."])"},
          {0, "historySize", "0"},
          {0, "movesMade", "0"},
          {1, "outcome", "\"refused\""}}},
        {"two 2048s make a 4096, two 4096s vanish and score 8192",
         level("max"),
         {"L"},
         {{0, "board", R"(["4096 . . .",". . . .",". . . .",". . . ."])"},
          {0, "score", "12288"},
          {0, "madePieces", R"({"4096":1,"8192":1})"},
          {0, "achievements.first4096", "100"},
          {0, "achievements.first2048", "0"}}},
        {"yin meets yang and a key its lock: both pairs vanish; a merge breaks the crate of an orthogonal "
         "neighbour, leaving its ice, and not a diagonal one's",
         level("specials"),
         {"L"},
         {{0, "board", R"(["4 . . .","4I 8C . .",". . . .",". . . ."])"},
          {0, "yinyang", "1"},
          {0, "brokenCrates", "1"},
          {0, "achievements.50crates", "1"},
          {0, "score", "4"}}},
    };
    for (const ReplayCase& c : cases) {
        check(c);
    }
}

// Undo puts the board, the score, the made pieces and the crates and yin-yang joins back: what it
// restores counts once when it is broken or joined again. The moves made stay counted. A move that
// left the board as it was cannot be undone.
TEST_F(BoardReplay, UndoRestoresTheBoardAndScoreButNotTheMoveCount) {
    check({"undo after two moves",
           level("lines"),
           {"L", "R", "undo", "undo", "undo"},
           {{2, "outcome", "\"undone\""},
            {2, "board", R"(["4 2 . . .","4 4 . . .","2 . # 2 .",". . . . .",". . . . ."])"},
            {2, "score", "12"},
            {2, "madePieces", R"({"4":3})"},
            {2, "movesMade", "2"},
            {2, "movesLeft", "48"},
            {2, "historySize", "1"},
            {2, "achievements.secondthoughts", "1"},
            {3, "board", R"(["2 2 2 . .","2 2 2 2 .","2 . # . 2",". . . . .",". . . . ."])"},
            {3, "score", "0"},
            {4, "outcome", "\"refused\""},
            {4, "achievements.secondthoughts", "2"}}});
    check({"a broken crate and a joined pair given back, then broken and joined again",
           level("specials"),
           {"L", "undo", "L"},
           {{0, "yinyang", "1"},
            {0, "brokenCrates", "1"},
            {1, "outcome", "\"undone\""},
            {1, "board", R"(["2 2 . .","4CI 8C . .","-4 -5 . .",". . -2 -3"])"},
            {1, "yinyang", "0"},
            {1, "brokenCrates", "0"},
            {1, "score", "0"},
            {1, "movesMade", "1"},
            {2, "board", R"(["4 . . .","4I 8C . .",". . . .",". . . ."])"},
            {2, "yinyang", "1"},
            {2, "brokenCrates", "1"},
            {2, "movesMade", "2"}}});
}

// The level's only goal, an 8, is made by the first move: the win is found while the move is made,
// before the move is counted, so the winning move earns its per-move reward and the result is 0
// moves. A level won before pays the smaller reward and keeps its better stored result.
TEST_F(BoardReplay, AWinPaysItsRewardsAndStoresTheResult) {
    const std::string config = std::string(" --config ") + kFixtures + "replay_config.plist --gold 100";
    const ReplayCase cases[] = {
        {"first win",
         level("win") + config,
         {"L", "R"},
         {{0, "outcome", "\"moved\""},
          {0, "gameOver", "true"},
          {0, "ends", R"(["win"])"},
          {0, "wins", R"([{"movesMade":0,"winReward":50,"movesReward":25,"reward":75}])"},
          {0, "levelResult", "0"},
          {0, "gold", "175"},
          {1, "outcome", "\"refused\""},
          {1, "board", R"(["8 . . .",". . . .",". . . .","2 . . ."])"},
          {1, "ends", R"(["win"])"}}},
        {"won before with 3 moves",
         level("win") + config + " --level-result 3",
         {"L"},
         {{0, "wins", R"([{"movesMade":0,"winReward":10,"movesReward":25,"reward":35}])"},
          {0, "levelResult", "3"},
          {0, "gold", "135"}}},
    };
    for (const ReplayCase& c : cases) {
        check(c);
    }
}

// A level of one move: the move uses it up and loses; the second chance adds moves and play goes
// on until they are used up too. "continue" from outside changes nothing on a settled board.
TEST_F(BoardReplay, TheMoveLimitLosesAndTheSecondChancePlaysOn) {
    check({"one move, then two more",
           level("limit"),
           {"L", "R", "addMoves 2", "R", "checkEnd", "L", "L", "L"},
           {{0, "outcome", "\"moved\""},
            {0, "movesLeft", "0"},
            {0, "gameOver", "true"},
            {0, "ends", R"(["lose_no_turns"])"},
            {1, "outcome", "\"refused\""},
            {2, "outcome", "\"added\""},
            {2, "gameOver", "false"},
            {2, "addedMoves", "2"},
            {2, "movesLeft", "2"},
            {3, "outcome", "\"moved\""},
            {3, "board", R"([". . . 2",". . . .",". . . .",". . . 4"])"},
            {3, "movesLeft", "1"},
            {4, "outcome", "\"checked\""},
            {4, "gameOver", "false"},
            {4, "inputLocked", "false"},
            {4, "movesLeft", "1"},
            {5, "outcome", "\"moved\""},
            {5, "ends", R"(["lose_no_turns","lose_no_turns"])"},
            {5, "movesMade", "3"},
            {6, "outcome", "\"refused\""},
            {7, "outcome", "\"refused\""}}});
}

// An undo at the limit gives the board back but not the move: none is left, so the next move is
// refused and the game is lost again (told once); five moves bought show as five, and the move is
// made then.
TEST_F(BoardReplay, AnUndoAtTheLimitLeavesNoMoveAndABoughtPackShowsWhole) {
    check({"undo at the limit, then a move and a second chance",
           level("limit"),
           {"L", "undo", "L", "addMoves 5", "L"},
           {{0, "movesLeft", "0"},
            {0, "gameOver", "true"},
            {1, "outcome", "\"undone\""},
            {1, "gameOver", "false"},
            {1, "movesLeft", "0"},
            {2, "outcome", "\"refused\""},
            {2, "gameOver", "true"},
            {2, "movesMade", "1"},
            {2, "ends", R"(["lose_no_turns"])"},
            {3, "movesLeft", "5"},
            {4, "outcome", "\"moved\""},
            {4, "movesMade", "2"},
            {4, "movesLeft", "4"}}});
}

// Each blow takes one layer (crate, then lock, then ice, then the piece), scores a numbered piece's
// value and spends a hammer; a special piece goes at once and scores nothing.
TEST_F(BoardReplay, TheHammerStrikesPlainCratedLockedIcedAndSpecialPieces) {
    check({"seven hammers",
           level("hammer") + " --hammers 7",
           {"hammer 0 0", "hammer 1 0", "hammer 2 0", "hammer 2 0", "hammer 2 0", "hammer 3 0", "hammer 2 0",
            "hammer 2 0", "hammerOff", "hammerOff", "L"},
           {{0, "outcome", "\"struck\""},
            {0, "board", R"([". 8C 8LCI -2",". . . .",". . . .","2 . . ."])"},
            {0, "score", "8"},
            {0, "madePieces", R"({"8":1})"},
            {0, "hammers", "6"},
            {0, "hammerMode", "false"},
            {0, "achievements.explosive", "1"},
            {1, "board", R"([". 8 8LCI -2",". . . .",". . . .","2 . . ."])"},
            {1, "brokenCrates", "1"},
            {1, "score", "16"},
            {1, "achievements.50crates", "1"},
            {2, "board", R"([". 8 8LI -2",". . . .",". . . .","2 . . ."])"},
            {3, "board", R"([". 8 8I -2",". . . .",". . . .","2 . . ."])"},
            {4, "board", R"([". 8 8 -2",". . . .",". . . .","2 . . ."])"},
            {4, "score", "40"},
            {5, "board", R"([". 8 8 .",". . . .",". . . .","2 . . ."])"},
            {5, "score", "40"},
            {5, "hammers", "1"},
            {6, "board", R"([". 8 . .",". . . .",". . . .","2 . . ."])"},
            {6, "score", "48"},
            {6, "hammers", "0"},
            {6, "achievements.explosive", "7"},
            {7, "outcome", "\"denied\""},
            {7, "hammerMode", "false"},
            {8, "outcome", "\"noop\""},
            {10, "outcome", "\"moved\""}}});
    check({"a blow on an empty cell keeps hammer mode on, and moves are refused then",
           level("hammer") + " --hammers 1",
           {"hammer 1 1", "D", "hammerOff", "D"},
           {{0, "outcome", "\"empty\""},
            {0, "hammerMode", "true"},
            {0, "inputLocked", "true"},
            {0, "hammers", "1"},
            {1, "outcome", "\"refused\""},
            {2, "outcome", "\"off\""},
            {2, "inputLocked", "false"},
            {3, "outcome", "\"moved\""},
            {3, "board", R"([". 8C 8LCI -2",". . . .","8 . . .","2 . . ."])"}}});
}

// While the level's yin-yang goal is open, the hammer spares a yin or a yang it would take off (the
// blow is refused, the hammer kept, the mode stays on); one under a crate loses only the crate, and
// once the goal is met the hammer strikes them as any piece.
TEST_F(BoardReplay, TheHammerSparesWhatAnOpenGoalStillNeeds) {
    check({"two hammers on a yin-yang level",
           level("spared") + " --hammers 2",
           {"hammer 0 0", "hammer 1 0", "hammer 1 0", "hammerOff", "L", "hammer 0 1"},
           {{0, "outcome", "\"spared\""},
            {0, "board", R"(["-4 -5C . .",". . . -4",". . . .","8 . . ."])"},
            {0, "hammers", "2"},
            {0, "hammerMode", "true"},
            {0, "achievements.explosive", "0"},
            {1, "outcome", "\"struck\""},
            {1, "board", R"(["-4 -5 . .",". . . -4",". . . .","8 . . ."])"},
            {1, "hammers", "1"},
            {2, "outcome", "\"spared\""},
            {2, "hammers", "1"},
            {3, "outcome", "\"off\""},
            {4, "yinyang", "1"},
            {4, "board", R"([". . . .","-4 . . .",". . . .","8 . . ."])"},
            {5, "outcome", "\"struck\""},
            {5, "board", R"([". . . .",". . . .",". . . .","8 . . ."])"},
            {5, "hammers", "0"}}});
}

// Every board draws the same random sequence: the tool's first board in a process of its own places
// the same pieces as two boards of this process, made one after the other (the first of them may be
// the first board of the process, the second is not). The tool's standard output holds its JSON lines
// alone (the engine's log goes to its standard error).
TEST_F(BoardReplay, TwoFreshEndlessBoardsSpawnIdentically) {
    const std::vector<std::string> steps{"L", "U", "R", "D", "L", "U"};
    const ReplayRun first = replayProgram("--endless 4", steps);
    EXPECT_EQ(first.status, 0) << first.log;
    ASSERT_EQ(first.lines.size(), steps.size()) << first.log;
    for (int board = 0; board < 2; ++board) {
        EXPECT_EQ(first.lines, replay("--endless 4", steps).lines) << "board " << board << " of this process";
    }
    // Two pieces at the start and one after the first move.
    std::string board = field(first.lines[0], "board");
    for (char& c : board) {
        if (c == '[' || c == ']' || c == '"' || c == ',') {
            c = ' ';
        }
    }
    int pieces = 0;
    std::istringstream tokens(board);
    for (std::string token; tokens >> token;) {
        pieces += token == "." ? 0 : 1;
    }
    EXPECT_EQ(pieces, 3) << board;
    EXPECT_EQ(field(first.lines[0], "movesLeft"), "null");
    EXPECT_EQ(field(first.lines[0], "levelResult"), "null");
}

} // namespace
