// The game's own episode list and level files, read through the same Episode and Level code that
// plays them. These are data checks: a level that loads with a complaint, asks for a piece the theme
// cannot draw or cannot be written back unchanged by the editor fails here rather than on screen.
#include "BoardFixture.h"
#include "board/Episode.h"
#include "board/Level.h"
#include "board/LevelFixtures.h"
#include "board/Theme.h"
#include "board/lab/HeadlessTool.h"
#include "core/TempFolder.h"
#include "core/Value.h"
#include "support/StoredMoves.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using tarn::Value;

const char* const kEpisodeFile = "data/episodes.plist";

// Built from the file directly rather than through the process-wide list, which another test of
// this program may have filled from its fixtures.
std::vector<std::unique_ptr<Episode>> readEpisodes() {
    std::vector<std::unique_ptr<Episode>> episodes;
    const Value file = Value::fromPlistFile(kEpisodeFile);
    const Value& list = file.get("episodes");
    for (size_t i = 0; i < list.size(); ++i) {
        episodes.push_back(std::make_unique<Episode>(list.at(i)));
        episodes.back()->number = static_cast<int>(i + 1);
    }
    return episodes;
}

bool isPowerOfTwo(int value) {
    return value >= 2 && (value & (value - 1)) == 0;
}

// Numbered pieces the theme draws, and the special kinds from -1 (bad) to -5 (yang).
bool isPieceValue(int value) {
    return (isPowerOfTwo(value) && value <= 8192) || (value >= -5 && value <= -1);
}

// What the screens will ask the theme for: the sprite of every piece that can be on the board and
// of every target marker, and the objective pictures of the HUD (atlas frames named by path).
struct ThemeNeeds {
    std::set<int> pieces;
    std::set<int> targets;
    std::set<std::string> pictures;
};

std::string describe(const Level& level) {
    return level.path + " (\"" + level.name + "\")";
}

// Checks one level's contents; returns the theme files it needs through `needs`.
void checkLevel(Level& level, ThemeNeeds& needs) {
    SCOPED_TRACE(describe(level));
    level.load();
    ASSERT_EQ(level.data.getKind(), Value::DICT);

    // Every level names its own size, inside what the board takes.
    ASSERT_TRUE(level.data.get("boardSize").notNil());
    const unsigned size = level.boardSize();
    EXPECT_GE(size, Level::kSmallestBoardSize);
    EXPECT_LE(size, Level::kLargestBoardSize);
    EXPECT_GT(level.movesLimit(), 0);

    std::set<std::pair<int, int>> taken;
    auto inside = [size](const CellPosition& cell) {
        return cell.x >= 0 && cell.y >= 0 && static_cast<unsigned>(cell.x) < size &&
               static_cast<unsigned>(cell.y) < size;
    };
    for (const CellPosition& cell : level.blockedCells()) {
        EXPECT_TRUE(inside(cell)) << "blocked " << cell.x << "," << cell.y;
        EXPECT_TRUE(taken.insert({cell.x, cell.y}).second) << "blocked twice " << cell.x << "," << cell.y;
    }
    for (const PieceState& piece : level.pieces()) {
        EXPECT_TRUE(inside(piece)) << "piece " << piece.x << "," << piece.y;
        EXPECT_TRUE(taken.insert({piece.x, piece.y}).second)
            << "cell taken twice " << piece.x << "," << piece.y;
        EXPECT_TRUE(isPieceValue(piece.value)) << "piece value " << piece.value;
        needs.pieces.insert(piece.value);
    }
    std::set<std::pair<int, int>> targetCells;
    for (const TargetState& target : level.targets()) {
        EXPECT_TRUE(inside(target)) << "target " << target.x << "," << target.y;
        EXPECT_EQ(taken.count({target.x, target.y}), 0u)
            << "target on a taken cell " << target.x << "," << target.y;
        EXPECT_TRUE(targetCells.insert({target.x, target.y}).second)
            << "two targets on " << target.x << "," << target.y;
        EXPECT_TRUE(isPowerOfTwo(target.value) && target.value >= 4) << "target value " << target.value;
        needs.targets.insert(target.value);
        needs.pictures.insert(themeTargetImagePath("flat", target.value));
    }

    // Something to do: a goal of a kind the board tests, or a target to fill.
    EXPECT_FALSE(level.objectives().empty() && level.targets().empty());
    for (const Level::Objective& goal : level.objectives()) {
        EXPECT_TRUE(goal.type == "pieces" || goal.type == "score" || goal.type == "crates" ||
                    goal.type == "yinyang")
            << "objective type " << goal.type;
        EXPECT_GT(goal.count, 0) << goal.type;
        if (goal.type == "pieces") {
            // Made pieces are merge results: 4 is the smallest there is.
            EXPECT_TRUE(isPowerOfTwo(goal.pieceValue) && goal.pieceValue >= 4)
                << "made piece " << goal.pieceValue;
            needs.pictures.insert(themePieceImagePath("flat", goal.pieceValue));
        }
    }
    // A crates or yin-yang goal needs the pieces that can reach it: crates are only ever laid out
    // at the start, yins and yangs may also be spawned.
    int crates = 0;
    bool yin = false, yang = false;
    for (const PieceState& piece : level.pieces()) {
        crates += piece.crated ? 1 : 0;
        yin = yin || piece.value == -4;
        yang = yang || piece.value == -5;
    }
    for (const Level::SpawnEntry& entry : level.spawns()) {
        yin = yin || (level.spawn && entry.pieceValue == -4);
        yang = yang || (level.spawn && entry.pieceValue == -5);
    }
    if (level.cratesObjective() > 0) {
        EXPECT_GE(crates, level.cratesObjective());
    }
    if (level.yinyangObjective() > 0) {
        EXPECT_TRUE(yin && yang);
    }

    // A level that spawns draws from a table of its own; one that does not is a puzzle.
    if (level.spawn) {
        EXPECT_FALSE(level.spawns().empty());
        for (const Level::SpawnEntry& entry : level.spawns()) {
            EXPECT_TRUE(isPieceValue(entry.pieceValue)) << "spawned value " << entry.pieceValue;
            EXPECT_GT(entry.probability, 0.0f) << "spawned value " << entry.pieceValue;
            needs.pieces.insert(entry.pieceValue);
        }
    } else {
        EXPECT_FALSE(level.pieces().empty());
    }
}

TEST(GameLevels, TheFirstEpisodeHasTwentyLevelsThatLoadWithoutAComplaint) {
    // Nothing but the reading happens while the log is captured: a failed check prints to the
    // same stream.
    testing::internal::CaptureStdout();
    std::vector<std::unique_ptr<Episode>> episodes = readEpisodes();
    for (const std::unique_ptr<Episode>& episode : episodes) {
        for (Level* level : episode->levels) {
            level->load();
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE(episodes.empty());
    const Episode& first = *episodes.front();
    EXPECT_FALSE(first.name.empty());
    EXPECT_EQ(first.theme, "flat");
    EXPECT_TRUE(std::filesystem::exists(first.background())) << first.background();
    EXPECT_EQ(first.levels.size(), 20u);

    ThemeNeeds needs;
    std::set<std::string> ids;
    for (const std::unique_ptr<Episode>& episode : episodes) {
        for (Level* level : episode->levels) {
            EXPECT_FALSE(level->name.empty()) << level->path;
            // Results are kept by id alone, so ids may not repeat across episodes.
            EXPECT_TRUE(ids.insert(level->id).second) << "id " << level->id << " twice";
            EXPECT_NE(level->id, "0") << level->path;
            EXPECT_TRUE(std::filesystem::exists(level->background())) << level->background();
            checkLevel(*level, needs);
        }
    }

    // The theme draws every piece and marker the levels can put on the board, and the HUD finds
    // the picture of every objective.
    for (int value : needs.pieces) {
        if (value > 0) {
            EXPECT_TRUE(std::filesystem::exists(themePieceSpritePath("flat", value))) << value;
        }
    }
    for (int value : needs.targets) {
        EXPECT_TRUE(std::filesystem::exists(themeTargetSpritePath("flat", value))) << value;
    }
    const std::string atlas = tarn_test::readBytes("data/atlases/theme_flat.xml");
    for (const std::string& picture : needs.pictures) {
        EXPECT_NE(atlas.find("n=\"" + picture + "\""), std::string::npos) << picture;
    }
}

// The editor rewrites a level in place with Level::save: a level saved with nothing changed must
// come out byte for byte as shipped, or every save would rewrite the file.
TEST(GameLevels, ALevelSavedUnchangedKeepsItsBytes) {
    std::vector<std::unique_ptr<Episode>> episodes = readEpisodes();
    ASSERT_FALSE(episodes.empty());
    tarn_test::TempFolder copy;
    std::filesystem::create_directories(copy.file("data/levels"));
    std::vector<std::pair<std::string, std::string>> shipped;
    for (const std::unique_ptr<Episode>& episode : episodes) {
        for (Level* level : episode->levels) {
            std::string bytes = tarn_test::readBytes(level->path);
            tarn_test::writeBytes(copy.file(level->path), bytes);
            shipped.emplace_back(level->path, bytes);
        }
    }
    ASSERT_FALSE(shipped.empty());

    tarn_test::WorkingDirectory inCopy(copy.path);
    for (const auto& [path, bytes] : shipped) {
        SCOPED_TRACE(path);
        Level level(path);
        level.load();
        ASSERT_TRUE(level.data.notNil());
        level.save();
        EXPECT_EQ(tarn_test::readBytes(path), bytes);
    }
}

} // namespace

// The other lists the screens read at start: the preload list and the achievements.
namespace {

TEST(GameData, EveryPreloadEntryNamesAFileThatExists) {
    const Value list = Value::fromPlistFile("data/preload.plist");
    ASSERT_EQ(list.getKind(), Value::ARRAY);
    std::set<std::string> entries;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string entry = list.at(i).toString();
        EXPECT_TRUE(entries.insert(entry).second) << entry << " twice";
        if (entry.compare(0, 6, "atlas:") == 0) {
            const std::string atlas = "data/atlases/" + entry.substr(6);
            EXPECT_TRUE(std::filesystem::exists(atlas)) << entry;
        } else {
            EXPECT_TRUE(std::filesystem::exists(entry)) << entry;
        }
    }
    // The board cannot draw a piece or play an effect without these two.
    EXPECT_EQ(entries.count("atlas:theme_flat.xml"), 1u);
    EXPECT_EQ(entries.count("atlas:effects.xml"), 1u);
}

TEST(GameData, EveryAchievementTheGameReportsIsDefinedWithItsPictures) {
    const Value list = Value::fromPlistFile("data/achievements.plist");
    ASSERT_EQ(list.getKind(), Value::ARRAY);
    std::map<std::string, Value> defined;
    for (size_t i = 0; i < list.size(); ++i) {
        const Value& entry = list.at(i);
        const std::string id = entry.get("ID").toString();
        SCOPED_TRACE(id);
        EXPECT_TRUE(defined.emplace(id, entry).second) << "defined twice";
        EXPECT_FALSE(entry.get("title").toString().empty());
        EXPECT_FALSE(entry.get("description").toString().empty());
        EXPECT_FALSE(entry.get("earnedDescription").toString().empty());
        EXPECT_GT(entry.get("reward").asLongLong(), 0);
        EXPECT_TRUE(std::filesystem::exists("data/gfx/achievements/" + id + ".png"));
        EXPECT_TRUE(std::filesystem::exists("data/gfx/achievements/" + id + "_ne.png"));
    }

    // Ids the game completes outright, and ids it counts towards a target (an achievement without
    // a "count" ignores counting, so those could never be earned). The score achievements are
    // counted in points: the target is the score the id names.
    std::vector<std::string> completed = {"first128",  "first256",  "first512",
                                          "first1024", "first2048", "first4096"};
    const std::vector<std::unique_ptr<Episode>> episodes = readEpisodes();
    size_t shippedLevels = 0;
    for (const std::unique_ptr<Episode>& episode : episodes) {
        completed.push_back("episode" + std::to_string(episode->number));
        shippedLevels += episode->levels.size();
    }
    // A win completes these by the number of levels won: a player who wins every level earns them all,
    // and each says how many it takes.
    ASSERT_GT(shippedLevels, 0u);
    for (const LevelsWonAchievement& each : levelsWonAchievements()) {
        SCOPED_TRACE(each.id);
        completed.push_back(each.id);
        EXPECT_LE(static_cast<size_t>(each.levels), shippedLevels) << "more levels than the saga ships";
        auto found = defined.find(each.id);
        if (found != defined.end() && each.levels > 1) {
            EXPECT_THAT(found->second.get("description").toString(),
                        testing::HasSubstr(" " + std::to_string(each.levels) + " levels"));
        }
    }
    const std::vector<std::pair<std::string, long long>> counted = {
        {"1kscore", 1000},     {"5kscore", 5000},   {"10kscore", 10000},   {"15kscore", 15000},
        {"20kscore", 20000},   {"25kscore", 25000}, {"30kscore", 30000},   {"40kscore", 40000},
        {"50kscore", 50000},   {"75kscore", 75000}, {"100kscore", 100000}, {"50crates", 50},
        {"secondthoughts", 0}, {"explosive", 0}};
    for (const std::string& id : completed) {
        EXPECT_EQ(defined.count(id), 1u) << id;
    }
    for (const auto& [id, target] : counted) {
        SCOPED_TRACE(id);
        auto found = defined.find(id);
        ASSERT_NE(found, defined.end());
        const Value& count = found->second.get("count");
        ASSERT_TRUE(count.notNil());
        if (target > 0) {
            EXPECT_EQ(count.asLongLong(), target);
        } else {
            EXPECT_GT(count.asLongLong(), 0);
        }
    }
}

} // namespace

// Every shipped level is won on the real board, with the game's own configuration, by the move list
// kept beside it ("NNN.moves", one step a line, found by the level laboratory): a change of rules,
// data or code that makes a shipped level unwinnable fails here. The board is new for each level, as
// when the game enters a level, so its spawns are the ones the list was found with.
namespace board_test {
namespace {

std::string movesFileOf(const std::string& levelPath) {
    return std::filesystem::path(levelPath).replace_extension(".moves").string();
}

class GameLevelSolutions : public BoardFixture {};

TEST_F(GameLevelSolutions, EachShippedLevelIsWonByItsMoveListWithinItsLimit) {
    // The shipped tuning: bonus scores count towards score and piece objectives.
    tarn::Config::instance().load();
    const std::vector<std::unique_ptr<Episode>> episodes = readEpisodes();
    size_t checked = 0;
    for (const std::unique_ptr<Episode>& episode : episodes) {
        for (Level* shipped : episode->levels) {
            SCOPED_TRACE(shipped->path + " with " + movesFileOf(shipped->path));
            const std::string moves = tarn_test::readStoredMoves(movesFileOf(shipped->path));
            ASSERT_FALSE(moves.empty());
            level = std::make_unique<Level>(shipped->path);
            enter(std::make_shared<Board>(level.get()));
            settle();
            for (size_t i = 0; i < moves.size(); ++i) {
                SCOPED_TRACE("step " + std::to_string(i + 1) + " " + moves[i]);
                ASSERT_FALSE(board->isGameOver());
                const int64_t before = board->getMovesMade();
                ASSERT_TRUE(board_tools::moveByStep(*board, moves[i])) << "not a step";
                ASSERT_GT(board->getMovesMade(), before) << "the move moved nothing";
                settle();
            }
            // The last step wins, inside the limit.
            EXPECT_TRUE(board->isGameOver());
            EXPECT_EQ(scene->getCurrentState(), "win");
            EXPECT_LE(board->getMovesMade(), level->movesLimit());
            scene->setState("default", 0.0f);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 20u);
}

} // namespace
} // namespace board_test

// What a player meets on the board for the first time is explained before the first move: the first
// level that brings a kind of piece, a cell state or a board without new pieces opens on a tutorial
// card, and so does every level without new pieces, whose moves must be planned from the start.
TEST(GameLevels, EveryNewMechanicAndEveryBoardWithoutNewPiecesHasATutorialCard) {
    const Value tutorials = Value::fromPlistFile("data/config.plist").get("tutorials");
    ASSERT_FALSE(tutorials.keys().empty());
    std::set<std::string> seen;
    size_t levelsRead = 0;
    for (const std::unique_ptr<Episode>& episode : readEpisodes()) {
        for (Level* level : episode->levels) {
            SCOPED_TRACE(level->path);
            std::set<std::string> mechanics;
            if (!level->blockedCells().empty()) {
                mechanics.insert("blocked cells");
            }
            if (!level->targets().empty()) {
                mechanics.insert("targets");
            }
            const char* const kinds[] = {"bad pieces", "locks and keys", "locks and keys", "yin and yang",
                                         "yin and yang"};
            auto addKind = [&](int value) {
                if (value >= -5 && value <= -1) {
                    mechanics.insert(kinds[-value - 1]);
                }
            };
            for (const PieceState& piece : level->pieces()) {
                addKind(piece.value);
                if (piece.crated) {
                    mechanics.insert("crates");
                }
                if (piece.iced) {
                    mechanics.insert("ice");
                }
                if (piece.locked) {
                    mechanics.insert("chained pieces");
                }
            }
            for (const Level::SpawnEntry& entry : level->spawns()) {
                if (level->spawn) {
                    addKind(entry.pieceValue);
                }
            }
            const bool hasCard = tutorials.get(level->id).notNil();
            for (const std::string& mechanic : mechanics) {
                if (seen.insert(mechanic).second) {
                    EXPECT_TRUE(hasCard) << "brings " << mechanic << " without a tutorial card";
                }
            }
            if (!level->spawn) {
                EXPECT_TRUE(hasCard) << "no new pieces appear, and no card says so";
            }
            ++levelsRead;
        }
    }
    EXPECT_GT(levelsRead, 0u);
    EXPECT_TRUE(seen.count("bad pieces")) << "the walk saw no special piece";
}
