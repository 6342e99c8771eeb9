/*
 * Checks how a level is read from its property list, judged playable or refused, edited and
 * written back, and how a player's results for it are kept. Most tests write a small document to a
 * temporary folder, make a Level on that path and capture standard output around the first query,
 * because that query and not the constructor reads the file and logs its problems. A Level keeps
 * what its first read found, so a test that changes the file makes a new Level to see the change.
 * The tests of results run on a user profile instead and need no level file, since the key of a
 * result comes from the path.
 */
#include "board/Board.h"
#include "board/CellPosition.h"
#include "board/Level.h"
#include "board/LevelFixtures.h"
#include "core/Value.h"
#include "services/ProfileFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using tarn::Value;
using tarn_test::plistDocument;
using tarn_test::readBytes;
using tarn_test::TempFolder;
using tarn_test::WorkingDirectory;
using tarn_test::writeBytes;

// Gives the raw bytes of the file, so a test can compare a save with it byte for byte or cut it
// short to make a damaged level.
std::string fixtureText(const std::string& name) {
    return readBytes(tarn_test::levelFixtureFolder() + "/data/levels/" + name);
}

// A level file holding the body's DICT entries.
std::string levelDocument(const std::string& entries) {
    return plistDocument("<dict>\n" + entries + "</dict>\n");
}

// The body is the root itself, not entries of a DICT as in levelDocument, so a record in array
// form can be parsed alone. The text has a name because the buffer is made from its pointer and
// size, and it has to live until the parse is done.
Value parseLevel(const std::string& body) {
    std::string text = plistDocument(body);
    return Value::fromPlistText(tarn::ByteBuffer(text.data(), text.size()));
}

// ---- Records ---------------------------------------------------------------------------------------

TEST(LevelRecords, PiecesReadTheirFlagsAndWriteThemOnlyWhenOneIsSet) {
    // Each row is loaded into a piece, its fields are compared, and the piece is saved again:
    // "written" is the exact text expected from that save, which differs from "element" where the
    // input leaves flags out or holds extra elements.
    struct Case {
        const char* element;
        int value;
        // The field "iced" is stored under the key "frozen", the other two under their own names;
        // the rows with flags below pin that pairing in both directions.
        bool locked, crated, iced;
        const char* written;
    };
    // Serves as input and as expected output: the first row is a plain round trip, and the last
    // row must come back to this text although its input carried a flags DICT.
    const char* plain =
        "<array>\n  <integer>1</integer>\n  <integer>2</integer>\n  <integer>8</integer>\n</array>\n";
    // The second row names one flag, yet all three are written, in the byte order of their keys.
    // The third has a fifth element, "more", which the read passes over and the save therefore
    // drops; its value -3 keeps its sign.
    const Case cases[] = {
        {plain, 8, false, false, false, plain},
        {"<array><integer>1</integer><integer>2</integer><integer>8</integer><dict><key>crated</key><true/></"
         "dict></array>",
         8, false, true, false,
         "<array>\n  <integer>1</integer>\n  <integer>2</integer>\n  <integer>8</integer>\n  <dict>\n"
         "    <key>crated</key>\n    <true/>\n    <key>frozen</key>\n    <false/>\n    <key>locked</key>\n"
         "    <false/>\n  </dict>\n</array>\n"},
        {"<array><integer>1</integer><integer>2</integer><integer>-3</integer><dict><key>locked</key><true/>"
         "<key>frozen</key><true/><key>crated</key><false/></dict><string>more</string></array>",
         -3, true, false, true,
         "<array>\n  <integer>1</integer>\n  <integer>2</integer>\n  <integer>-3</integer>\n  <dict>\n"
         "    <key>crated</key>\n    <false/>\n    <key>frozen</key>\n    <true/>\n    <key>locked</key>\n"
         "    <true/>\n  </dict>\n</array>\n"},
        // Flags that are all false read like no flags, and are not written.
        {"<array><integer>1</integer><integer>2</integer><integer>8</integer><dict><key>locked</key><false/"
         "></dict></array>",
         8, false, false, false, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // A new piece for each row, so that a flag set by one row cannot show up in the next.
        PieceState piece;
        piece.loadFromValue(parseLevel(c.element));
        EXPECT_EQ(piece.x, 1);
        EXPECT_EQ(piece.y, 2);
        EXPECT_EQ(piece.value, c.value);
        EXPECT_EQ(piece.locked, c.locked);
        EXPECT_EQ(piece.crated, c.crated);
        EXPECT_EQ(piece.iced, c.iced);
        EXPECT_EQ(piece.saveToValue().toPlist(), c.written);
    }
}

TEST(LevelRecords, DefaultsAndTheOtherRecordsForms) {
    // What a record holds when it is made in code, before any read. The reads further down start
    // from these same objects, so a default that survived a read would show.
    EXPECT_EQ(PieceState().value, 0);
    EXPECT_EQ(TargetState().value, 2);
    Level::Objective objective;
    EXPECT_EQ(objective.type, "pieces");
    EXPECT_EQ(objective.pieceValue, 4);
    EXPECT_EQ(objective.count, 1);
    Level::SpawnEntry entry;
    EXPECT_EQ(entry.pieceValue, 2);
    EXPECT_EQ(entry.probability, 1.0f);

    // Extra elements of a cell are ignored; a target is a cell and a value.
    CellPosition cell;
    // Three elements go in and two come out: the 9 has no place in a cell, so a save of the cell
    // loses it.
    cell.loadFromValue(
        parseLevel("<array><integer>3</integer><integer>5</integer><integer>9</integer></array>"));
    EXPECT_EQ(cell.x, 3);
    EXPECT_EQ(cell.y, 5);
    EXPECT_EQ(cell.saveToValue().toPlist(),
              "<array>\n  <integer>3</integer>\n  <integer>5</integer>\n</array>\n");
    TargetState target;
    target.loadFromValue(
        parseLevel("<array><integer>0</integer><integer>1</integer><integer>64</integer></array>"));
    EXPECT_EQ(target.value, 64);
    EXPECT_EQ(target.saveToValue().toPlist(),
              "<array>\n  <integer>0</integer>\n  <integer>1</integer>\n  <integer>64</integer>\n</array>\n");

    // Read objectives and spawn entries take 0 and "" for what is missing, not the defaults above.
    objective.loadFromValue(parseLevel("<dict><key>pieceValue</key><integer>16</integer></dict>"));
    // The DICT held "pieceValue" alone. The type "pieces" and the count 1 that the object had
    // before are overwritten with "" and 0, so a read leaves nothing of the earlier state.
    EXPECT_EQ(objective.type, "");
    EXPECT_EQ(objective.pieceValue, 16);
    EXPECT_EQ(objective.count, 0);
    entry.loadFromValue(parseLevel("<dict><key>probability</key><real>0.25</real></dict>"));
    EXPECT_EQ(entry.pieceValue, 0);
    // 0.25 is exact in binary, so the float can be compared with == and is written as 0.250000
    // without a rounding error in its six decimals.
    EXPECT_EQ(entry.probability, 0.25f);
    // The missing "pieceValue" was read as 0 and is now written as 0: a save names both keys,
    // whichever of them the input had.
    EXPECT_EQ(entry.saveToValue().toPlist(), "<dict>\n  <key>pieceValue</key>\n  <integer>0</integer>\n"
                                             "  <key>probability</key>\n  <real>0.250000</real>\n</dict>\n");
    // Replaced by a new one, since the read above left its type empty and its count 0; the text
    // below is that of the defaults.
    objective = Level::Objective();
    EXPECT_EQ(objective.saveToValue().toPlist(), "<dict>\n  <key>count</key>\n  <integer>1</integer>\n"
                                                 "  <key>pieceValue</key>\n  <integer>4</integer>\n"
                                                 "  <key>type</key>\n  <string>pieces</string>\n</dict>\n");
}

// ---- Reading -----------------------------------------------------------------------------------------

TEST(LevelFile, ReadsEveryKeyOfALevel) {
    // The path has to stay relative: the id is read behind its first twelve characters, which are
    // "data/levels/" here. The fixture folder therefore becomes the working directory instead of
    // being put in front of the path.
    WorkingDirectory inFixtures(tarn_test::levelFixtureFolder());
    Level level("data/levels/001.plist");
    EXPECT_EQ(level.id, "1");

    EXPECT_EQ(level.boardSize(), 5u);
    EXPECT_EQ(level.movesLimit(), 25);
    // A plain field, unlike the getters around it, so reading it does not load the file. It holds
    // the file's value here because boardSize() above has already caused the read.
    EXPECT_FALSE(level.spawn);
    ASSERT_EQ(level.blockedCells().size(), 2u);
    EXPECT_EQ(level.blockedCells()[1].x, 4);
    EXPECT_EQ(level.blockedCells()[1].y, 1);
    ASSERT_EQ(level.pieces().size(), 3u);
    const PieceState& crated = level.pieces()[1];
    EXPECT_EQ(crated.x, 3);
    EXPECT_EQ(crated.y, 0);
    // A negative value and a flag on the same piece: neither changes how the other is read.
    EXPECT_EQ(crated.value, -2);
    EXPECT_TRUE(crated.crated);
    EXPECT_FALSE(crated.locked);
    EXPECT_TRUE(level.pieces()[2].locked && level.pieces()[2].iced && !level.pieces()[2].crated);
    ASSERT_EQ(level.targets().size(), 1u);
    EXPECT_EQ(level.targets()[0].value, 32);
    ASSERT_EQ(level.spawns().size(), 2u);
    EXPECT_EQ(level.spawns()[0].pieceValue, 2);
    // 0.9 has no exact binary form, so the comparison needs the float 0.9f; the double 0.9 is a
    // different number and would not be equal.
    EXPECT_EQ(level.spawns()[0].probability, 0.9f);
    EXPECT_EQ(level.spawns()[1].pieceValue, 4);

    // Objectives: [score 1000, pieces 64 x 2, pieces 64 x 5, crates 3]; the first of a kind counts.
    ASSERT_EQ(level.objectives().size(), 4u);
    // Two entries ask for pieces of 64, with counts 2 and 5. The answer is the first one's 2, not
    // the second's 5 or their sum 7.
    EXPECT_EQ(level.objectiveCount(64), 2);
    // No pieces objective asks for 0 or for 8, so both give 0; the score and crates entries in the
    // same list are not taken for one.
    EXPECT_EQ(level.objectiveCount(0), 0);
    EXPECT_EQ(level.objectiveCount(8), 0);
    EXPECT_EQ(level.scoreObjective(), 1000);
    EXPECT_EQ(level.cratesObjective(), 3);
    // A kind that the list lacks answers 0, the same as a goal that asks for nothing.
    EXPECT_EQ(level.yinyangObjective(), 0);
}

TEST(LevelFile, AbsentKeysGiveAFourByFourBoardWithSpawningAndNoLimit) {
    WorkingDirectory inFixtures(tarn_test::levelFixtureFolder());
    Level level("data/levels/002.plist");
    EXPECT_EQ(level.boardSize(), 4u);
    EXPECT_EQ(level.movesLimit(), 0);
    // The field is looked at after boardSize() and movesLimit(), so it shows the result of a read
    // that found no "spawn" key, and not just the value the constructor gave it.
    EXPECT_TRUE(level.spawn);
    EXPECT_TRUE(level.blockedCells().empty());
    EXPECT_TRUE(level.targets().empty());
    ASSERT_EQ(level.pieces().size(), 1u);
    EXPECT_TRUE(level.pieces()[0].crated);
    EXPECT_FALSE(level.pieces()[0].locked || level.pieces()[0].iced);
    ASSERT_EQ(level.objectives().size(), 1u);
    // The record is kept in the list although it has no type, but it counts as no goal for pieces:
    // its type reads as "" and not as the default "pieces", so objectiveCount(4) finds nothing.
    EXPECT_EQ(level.objectives()[0].type, "");
    EXPECT_EQ(level.objectiveCount(4), 0);
    ASSERT_EQ(level.spawns().size(), 1u);
    EXPECT_EQ(level.spawns()[0].pieceValue, 0);
}

TEST(LevelFile, ABoardSizeOutsideTwoToSixteenIsRefused) {
    // "size" is the side the board ends up with and "logged" says whether a line about it must
    // appear. A refused side gives the default 4, so the size alone could not tell a refusal from
    // an absent key.
    struct Case {
        const char* entry;
        unsigned size;
        bool logged;
    };
    // 2 and 16 are the accepted ends, 1 and 17 their neighbours outside. 4294967298 is 2 to the
    // power 32 plus 2: cut to 32 bits it would be 2, an accepted side, so the range has to be
    // judged on the full number. In the same way -3 must be judged before it becomes unsigned.
    const Case cases[] = {
        {"", 4, false},
        {"<key>boardSize</key><integer>2</integer>", 2, false},
        {"<key>boardSize</key><integer>8</integer>", 8, false},
        {"<key>boardSize</key><integer>16</integer>", 16, false},
        {"<key>boardSize</key><integer>0</integer>", 4, true},
        {"<key>boardSize</key><integer>1</integer>", 4, true},
        {"<key>boardSize</key><integer>-3</integer>", 4, true},
        {"<key>boardSize</key><integer>17</integer>", 4, true},
        {"<key>boardSize</key><integer>4294967298</integer>", 4, true},
        {"<key>boardSize</key><integer>1000000</integer>", 4, true},
    };
    TempFolder folder;
    std::string path = folder.file("level.plist");
    // The rows share one path, each overwriting the last document; the Level is made anew for each
    // row because one that has read its file does not read it again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        writeBytes(path, levelDocument(c.entry));
        Level level(path);
        // Started just before the first query, which is where the file is read and the size is
        // judged.
        testing::internal::CaptureStdout();
        EXPECT_EQ(level.boardSize(), c.size);
        std::string log = testing::internal::GetCapturedStdout();
        // Compares both ways: a refused size must give the line, and an accepted or absent one
        // must give none.
        EXPECT_EQ(log.find("Level " + path + ": board size") != std::string::npos, c.logged) << log;
    }
}

// A hand-edited or damaged level file with a value of the wrong kind anywhere: the read never throws,
// the file and key are named, and the level is not playable. A sound file next to it is.
TEST(LevelFile, ValuesOfTheWrongKindAreLoggedAndTheLevelRefused) {
    // "named" is the part of the log line that follows the path: the key or element at fault, and
    // the kind found there.
    struct Case {
        const char* entry;
        const char* named;
    };
    // Some rows have a number where a number belongs, but one that its field cannot hold:
    // 9999999999 is above the 32-bit maximum of 2147483647, 1e300 is above the largest float
    // (about 3.4e38), and nan is no coordinate. The rows with nested arrays check that a fault
    // deep inside a record refuses the whole level as well.
    const Case cases[] = {
        {"<key>movesLimit</key><string>ten</string>", "\"movesLimit\" is STRING 'ten'"},
        {"<key>movesLimit</key><dict/>", "\"movesLimit\" is DICT"},
        {"<key>movesLimit</key><integer>9999999999</integer>", "\"movesLimit\" is INTEGER"},
        {"<key>boardSize</key><string>four</string>", "\"boardSize\" is STRING"},
        {"<key>boardSize</key><array/>", "\"boardSize\" is ARRAY"},
        {"<key>spawn</key><dict/>", "\"spawn\" is DICT"},
        {"<key>pieces</key><dict/>", "\"pieces\" is DICT"},
        {"<key>pieces</key><array><integer>3</integer></array>", "\"record\" is INTEGER"},
        {"<key>pieces</key><array><array><integer>1</integer></array></array>", "a record has no element 1"},
        {"<key>pieces</key><array><array><integer>0</integer><integer>0</integer><string>two</string></"
         "array></array>",
         "\"element 2\" is STRING 'two'"},
        {"<key>pieces</key><array><array><integer>0</integer><integer>0</integer><integer>2</integer>"
         "<string>locked</string></array></array>",
         "\"flags\" is STRING"},
        {"<key>blockedCells</key><array><array><dict/><integer>0</integer></array></array>",
         "\"element 0\" is DICT"},
        {"<key>targets</key><array><array><integer>0</integer><real>nan</real><integer>4</integer></array></"
         "array>",
         "\"element 1\" is REAL"},
        {"<key>objectives</key><array><dict><key>count</key><string>five</string></dict></array>",
         "\"count\" is STRING 'five'"},
        {"<key>objectives</key><array><dict><key>type</key><array/></dict></array>", "\"type\" is ARRAY"},
        {"<key>objectives</key><string>win</string>", "\"objectives\" is STRING"},
        {"<key>spawns</key><array><dict><key>pieceValue</key><integer>2</integer><key>probability</key>"
         "<real>1e300</real></dict></array>",
         "\"probability\" is REAL"},
        {"<key>spawns</key><array><dict><key>pieceValue</key><dict/></dict></array>",
         "\"pieceValue\" is DICT"},
    };
    TempFolder folder;
    const std::string path = folder.file("level.plist");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        writeBytes(path, levelDocument(c.entry));
        Level level(path);
        testing::internal::CaptureStdout();
        // Starts as true, so that a call that throws and assigns nothing also fails the
        // EXPECT_FALSE below.
        bool playable = true;
        EXPECT_NO_THROW(playable = level.playable());
        // A getter called after the refusal must not throw either; several rows have their fault
        // inside this very list.
        EXPECT_NO_THROW(level.objectives());
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(playable);
        EXPECT_NE(log.find("Level " + path + ": " + c.named), std::string::npos) << log;
        // A second line, besides the one that names the key: the first tells where the fault is,
        // this one what it means for the file.
        EXPECT_NE(log.find("Level " + path + ": the file holds values of the wrong kind"), std::string::npos)
            << log;
    }
    // The same path with sound contents and a new Level: the refusals above came from the contents
    // and not from the name or the folder.
    writeBytes(path, fixtureText("001.plist"));
    Level sound(path);
    EXPECT_TRUE(sound.playable());
}

// A level that a game would end before its first move is refused with its reason, as a damaged one
// is: won at once without a goal to reach (a target cell on the board is one), lost at once without a
// move to make. A missing file is no level to play.
TEST(LevelFile, ALevelAGameWouldEndBeforeItsFirstMoveIsRefused) {
    // Put into the rows that are about something other than the limit, because a level without
    // moves is refused for that reason whatever else it holds.
    const std::string moves = "<key>movesLimit</key><integer>30</integer>";
    const std::string score =
        "<key>objectives</key><array><dict><key>type</key><string>score</string>"
        "<key>pieceValue</key><integer>0</integer><key>count</key><integer>500</integer>"
        "</dict></array>";
    auto objective = [](const char* type, int count) {
        return std::string("<key>objectives</key><array><dict><key>type</key><string>") + type +
               "</string><key>pieceValue</key><integer>64</integer><key>count</key><integer>" +
               std::to_string(count) + "</integer></dict></array>";
    };
    // The default board has a side of 4, so its coordinates run from 0 to 3: 3,3 is a cell of it,
    // while 4,0 and 0,-1 are not.
    auto target = [](int x, int y, int value = 32) {
        return "<key>targets</key><array><array><integer>" + std::to_string(x) + "</integer><integer>" +
               std::to_string(y) + "</integer><integer>" + std::to_string(value) +
               "</integer></array></array>";
    };
    const char* const noGoal = "it has no goal: no objective and no target cell";
    auto pieces = [](const std::string& records) {
        return "<key>pieces</key><array>" + records + "</array>";
    };
    auto piece = [](int x, int y, long long value) {
        return "<array><integer>" + std::to_string(x) + "</integer><integer>" + std::to_string(y) +
               "</integer><integer>" + std::to_string(value) + "</integer></array>";
    };
    auto spawn = [](long long value) {
        return "<key>spawns</key><array><dict><key>pieceValue</key><integer>" + std::to_string(value) +
               "</integer><key>probability</key><real>1</real></dict></array>";
    };
    // Sets the side to 2 as well, so the board has just four cells and a short list can cover it.
    auto blocked = [](const std::vector<std::pair<int, int>>& cells) {
        std::string records;
        for (const auto& [x, y] : cells) {
            records += "<array><integer>" + std::to_string(x) + "</integer><integer>" + std::to_string(y) +
                       "</integer></array>";
        }
        return "<key>boardSize</key><integer>2</integer><key>blockedCells</key><array>" + records +
               "</array>";
    };
    // An empty reason means that the level can be played; any other text must be matched in full.
    struct Case {
        const char* what;
        std::string entries; // the case "missing" writes no file
        std::string reason;
    };
    // Blocked cells are counted as distinct cells on the board, not as records. Six records with
    // 0,1 twice and 2,1 outside still cover all four cells of the 2 by 2 board. Four records with
    // 2,1 outside cover three, so 1,1 stays free and the level is playable; comparing the number
    // of records with the number of cells would refuse it.
    const Case cases[] = {
        {"an objective and moves", moves + score, ""},
        {"pieces", moves + objective("pieces", 2), ""},
        {"crates", moves + objective("crates", 3), ""},
        {"yin and yang", moves + objective("yinyang", 1), ""},
        {"a target cell to fill", moves + target(1, 1), ""},
        {"a target cell and no objective", moves + target(3, 3), ""},
        {"an empty objective list", moves + "<key>objectives</key><array/>", noGoal},
        {"no objectives", moves, noGoal},
        {"an objective of a type never checked", moves + objective("Pieces", 2), noGoal},
        {"an objective of no type", moves + objective("", 2), noGoal},
        {"an objective met by nothing", moves + objective("pieces", 0), noGoal},
        {"a score goal below nothing", moves + objective("score", -5), noGoal},
        {"a target cell off the board", moves + target(4, 0), noGoal},
        {"a target cell before the board", moves + target(0, -1), noGoal},
        // The board counts a cell of target 0 as no target: it is met at the first look.
        {"a target cell of no value", moves + target(1, 1, 0), noGoal},
        {"a move limit of 0", "<key>movesLimit</key><integer>0</integer>" + score,
         "its move limit is 0, which allows no move"},
        {"a move limit below 0", "<key>movesLimit</key><integer>-3</integer>" + score,
         "its move limit is -3, which allows no move"},
        {"no move limit", score, "its move limit is 0, which allows no move"},
        {"missing", "", "its file is missing"},
        // The board has a piece for every value it plays; a game stored on any other is refused.
        {"the five kinds and numbers from 2 to 8192",
         moves + score +
             pieces(piece(0, 0, -5) + piece(1, 0, -1) + piece(2, 0, 2) + piece(3, 0, 8192) +
                    piece(0, 1, 64)) +
             spawn(4),
         ""},
        {"a piece of 3", moves + score + pieces(piece(0, 0, 2) + piece(1, 0, 3)),
         "a piece of its board has the value 3, which no piece has"},
        {"a piece of 0", moves + score + pieces(piece(0, 0, 0)),
         "a piece of its board has the value 0, which no piece has"},
        {"a piece of 16384", moves + score + pieces(piece(0, 0, 16384)),
         "a piece of its board has the value 16384, which no piece has"},
        {"a piece of -6", moves + score + pieces(piece(0, 0, -6)),
         "a piece of its board has the value -6, which no piece has"},
        {"a spawn of 1048576", moves + score + spawn(1048576),
         "its spawn table holds the value 1048576, which no piece has"},
        {"a spawn of 3", moves + score + spawn(3), "its spawn table holds the value 3, which no piece has"},
        {"every cell blocked", moves + score + blocked({{0, 0}, {1, 0}, {0, 1}, {1, 1}}),
         "every cell of its board is blocked"},
        {"every cell blocked, one twice and one off the board",
         moves + score + blocked({{0, 0}, {1, 0}, {0, 1}, {0, 1}, {2, 1}, {1, 1}}),
         "every cell of its board is blocked"},
        {"a cell left free", moves + score + blocked({{0, 0}, {1, 0}, {0, 1}, {2, 1}}), ""},
        {"a piece on a blocked cell",
         moves + score + blocked({{0, 1}}) + pieces(piece(1, 1, 2) + piece(0, 1, 4)),
         "a piece of its board stands on the blocked cell 0,1"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row has a file name of its own, so the path of the row "missing" is one that no
        // other row has written.
        const std::string path = folder.file(std::string("level ") + c.what + ".plist");
        if (std::string(c.what) != "missing") {
            writeBytes(path, levelDocument(c.entries));
        }
        Level level(path);
        // The lines logged during these calls are caught and dropped: this test compares the
        // reason itself.
        testing::internal::CaptureStdout();
        EXPECT_EQ(level.unplayableReason(), c.reason);
        EXPECT_EQ(level.playable(), c.reason.empty());
        testing::internal::GetCapturedStdout();
        // What the editor asks before a save: the contents alone, whatever the file was.
        EXPECT_EQ(level.contentsProblem(),
                  c.reason == "its file is missing" ? "its move limit is 0, which allows no move" : c.reason);
    }
}

// A level is played with the pieces a game on it can be stored with: the level's reader and the saved
// game's take the same values, and no others.
TEST(LevelFile, ItsPieceValuesAreThoseASavedGameKeeps) {
    struct Case {
        long long value;
        bool known;
    };
    // The known numbers are powers of two from 2 to 8192 and the negative kinds down to -5. 1 is a
    // power of two but no piece, 6 is even but no power, and 16384 is the first power too large.
    // 2147483648 is one more than a 32-bit int holds and must be refused, not wrapped to a
    // negative number.
    const Case cases[] = {
        {-6, false},  {-5, true},   {-3, true},     {-1, true},       {0, false},
        {1, false},   {2, true},    {3, false},     {6, false},       {64, true},
        {4096, true}, {8192, true}, {16384, false}, {1048576, false}, {2147483648LL, false}};
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string path = folder.file("level " + std::to_string(c.value) + ".plist");
        // Everything but the piece is in order, a limit of 30 and a score goal of 500, so the
        // piece's value alone decides whether the level is playable.
        writeBytes(path,
                   levelDocument("<key>movesLimit</key><integer>30</integer><key>objectives</key><array>"
                                 "<dict><key>type</key><string>score</string><key>count</key>"
                                 "<integer>500</integer></dict></array><key>pieces</key><array><array>"
                                 "<integer>1</integer><integer>0</integer><integer>" +
                                 std::to_string(c.value) + "</integer></array></array>"));
        Level level(path);
        testing::internal::CaptureStdout();
        EXPECT_EQ(level.playable(), c.known);
        testing::internal::GetCapturedStdout();

        Value state(Value::DICT);
        // The same piece in the form of a saved game: x, y and value in one string, here on the
        // cell 1,0 that the level file above uses.
        state.set(Value("1,0," + std::to_string(c.value)), "ps");
        // The entries around the state are the same for each row, so that only the piece value can
        // change the answer of checkSavedGame. Both readers are held to the one column "known": a
        // value added to one of them alone fails here.
        Value saved(Value::DICT);
        saved.set(Value(2), "ver");
        saved.set(Value(4), "w");
        saved.set(state, "state");
        std::string problem;
        EXPECT_EQ(Board::checkSavedGame(saved, problem) == Board::SavedGameCheck::Usable, c.known) << problem;
    }
}

// A number written as text in a level file, which the game always writes with numbers, was put in by
// hand: it is read as the number, as the game's other stored values are, and a line names the file
// and the key.
TEST(LevelFile, NumbersWrittenAsTextAreReadWithALineNamingFileAndKey) {
    TempFolder folder;
    const std::string path = folder.file("level.plist");
    // Text stands at three depths: directly in the level, in an objective's DICT and in a piece's
    // array. The spaces in " 30 " must not stop the conversion. The side of 5 makes the piece's y
    // of 4 the last row of the board.
    writeBytes(path, levelDocument("<key>boardSize</key><string>5</string>"
                                   "<key>movesLimit</key><string> 30 </string>"
                                   "<key>objectives</key><array><dict><key>type</key><string>pieces</string>"
                                   "<key>pieceValue</key><integer>64</integer><key>count</key>"
                                   "<string>2</string></dict></array>"
                                   "<key>pieces</key><array><array><integer>1</integer><string>4</string>"
                                   "<integer>8</integer></array></array>"));
    Level level(path);
    testing::internal::CaptureStdout();
    // The first query, so the whole file is read inside the capture. Unlike a value of the wrong
    // kind, a number written as text leaves the level playable.
    EXPECT_TRUE(level.playable());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(level.boardSize(), 5u);
    EXPECT_EQ(level.movesLimit(), 30);
    EXPECT_EQ(level.objectiveCount(64), 2);
    ASSERT_EQ(level.pieces().size(), 1u);
    EXPECT_EQ(level.pieces()[0].y, 4);
    // The log quotes the text as it stands, spaces included, then the number taken from it. The
    // line break at the end of each expected piece keeps "read as 5" from matching a longer number
    // such as 50.
    for (const char* line :
         {"\"boardSize\" is STRING '5', read as 5\n", "\"movesLimit\" is STRING ' 30 ', read as 30\n",
          "\"count\" is STRING '2', read as 2\n", "\"element 1\" is STRING '4', read as 4\n"}) {
        EXPECT_NE(log.find("Level " + path + ": " + line), std::string::npos) << line << log;
    }
    // The line about a file with values of the wrong kind must be absent: a converted number is
    // reported but does not count as one.
    EXPECT_EQ(log.find("wrong kind"), std::string::npos) << log;

    // Out of range as text as it is as a number: the board keeps its side.
    writeBytes(path, levelDocument("<key>boardSize</key><string>17</string>"));
    // A new Level on the rewritten file: the conversion comes first, then the text's 17 meets the
    // same range check as a number would.
    Level tooLarge(path);
    testing::internal::CaptureStdout();
    EXPECT_EQ(tooLarge.boardSize(), 4u);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("board size 17 is outside 2 to 16"),
              std::string::npos);
}

// A file that is there but is no level (cut short, emptied, another kind of document) is refused as
// one with a value of the wrong kind is: played, its missing goals would be won at once. Only a missing
// file is a level still to be made.
TEST(LevelFile, AFileThatIsThereButIsNoLevelIsRefused) {
    const std::string shipped = fixtureText("001.plist");
    struct Case {
        const char* what;
        std::string contents;
    };
    // The last two rows are well-formed property lists whose root is an array or a number. Parsing
    // alone would accept them, so the read also has to ask for a DICT at the root.
    const Case cases[] = {
        {"cut short", shipped.substr(0, 200)},
        {"empty", ""},
        {"not a property list", "level 5, to be written"},
        {"an array", plistDocument("<array><integer>4</integer></array>")},
        {"a number", plistDocument("<integer>4</integer>")},
    };
    TempFolder folder;
    const std::string path = folder.file("level.plist");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.contents);
        Level level(path);
        testing::internal::CaptureStdout();
        const bool playable = level.playable();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(playable);
        // Nothing is taken from such a file, not even from the part of the cut one that comes
        // before the break.
        EXPECT_TRUE(level.objectives().empty());
        EXPECT_NE(log.find("Level " + path + ": the file cannot be read as a level"), std::string::npos)
            << log;
    }
    // A folder where the file should be cannot be read either.
    const std::string folderPath = folder.file("folder.plist");
    // The path exists, so a mere check for existence would pass; it is opening it as a file that
    // gives no level.
    std::filesystem::create_directory(folderPath);
    Level inFolder(folderPath);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(inFolder.playable());
    testing::internal::GetCapturedStdout();
}

TEST(LevelFile, ASpawnTableWithoutAPositiveSumIsIgnored) {
    // Entries as pieceValue:probability; an ignored table leaves the level with none, so every spawn
    // is a 2.
    struct Case {
        const char* spawns;
        size_t kept;
    };
    // A null probability leaves the key out altogether, which is a different case from writing 0.
    auto entry = [](int value, const char* probability) {
        std::string text = "<dict><key>pieceValue</key><integer>" + std::to_string(value) + "</integer>";
        if (probability) {
            text += std::string("<key>probability</key><real>") + probability + "</real>";
        }
        return text + "</dict>";
    };
    // Each row holds the entries, the number of them kept, and a text that is not empty when a log
    // line is expected. The table is judged by its sum: 0 and 0.5 keep both entries, the zero one
    // included, while -1 and 0.5 add up to -0.5 and drop both. A missing probability reads as 0,
    // not as the default 1. An empty table has nothing to ignore and is not reported.
    const std::string cases[][3] = {
        {entry(2, "0.9") + entry(4, "0.1"), "2", ""},
        {entry(2, "0") + entry(4, "0.5"), "2", ""},
        {entry(4, "0.000001"), "1", ""},
        {"", "0", ""},
        {entry(2, "0"), "0", "logged"},
        {entry(2, "0") + entry(4, "0"), "0", "logged"},
        {entry(2, "-1") + entry(4, "0.5"), "0", "logged"},
        {entry(4, nullptr), "0", "logged"},
    };
    TempFolder folder;
    std::string path = folder.file("level.plist");
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        writeBytes(path, levelDocument("<key>spawns</key><array>" + c[0] + "</array>"));
        Level level(path);
        testing::internal::CaptureStdout();
        EXPECT_EQ(level.spawns().size(), std::stoul(c[1]));
        std::string log = testing::internal::GetCapturedStdout();
        // The line must appear exactly when a table that had entries was dropped; a log at each
        // read of a good or empty table fails too.
        EXPECT_EQ(log.find("Level " + path + ": spawn table") != std::string::npos, !c[2].empty()) << log;
    }
}

TEST(LevelFile, ReadsNothingUntilAskedAndThenOnlyOnce) {
    TempFolder folder;
    std::string path = folder.file("data-levels-004.plist");
    // Made while the path names no file. The data being nil afterwards shows that the constructor
    // only keeps the path.
    Level level(path);
    EXPECT_TRUE(level.data.isNil());

    // Made after the level: the constructor has not looked for it.
    writeBytes(path, levelDocument("  <key>movesLimit</key>\n  <integer>12</integer>\n"));
    // A setter does not cause the read; the nil check after it would fail if it did. movesLimit()
    // is the first call that needs the file.
    level.setBoardSize(7);
    EXPECT_TRUE(level.data.isNil());
    EXPECT_EQ(level.movesLimit(), 12);
    EXPECT_FALSE(level.data.isNil());

    writeBytes(
        path,
        levelDocument("  <key>movesLimit</key>\n  <integer>40</integer>\n"
                      "  <key>pieces</key>\n  <array>\n    <array>\n      <integer>0</integer>\n"
                      "      <integer>0</integer>\n      <integer>2</integer>\n    </array>\n  </array>\n"));
    // The file now says 40 and has a piece. The 12 and the empty list show that the second file
    // was not opened, for the value asked before or for one asked for the first time.
    EXPECT_EQ(level.movesLimit(), 12);
    EXPECT_TRUE(level.pieces().empty());
    // The file had no "boardSize": the size set before the read stays.
    EXPECT_EQ(level.boardSize(), 7u);
}

TEST(LevelFile, AFileThatCannotBeReadIsTriedOnceAndTheFailureRemembered) {
    // A board asks its level for the spawn table at every spawn: a missing file must not be looked
    // for, and reported, each time.
    struct Case {
        const char* what;
        const char* contents; // null: no file
    };
    const Case cases[] = {{"missing", nullptr}, {"not a property list", "level 5, to be written"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each row, so that the row without a file does not find the one written at
        // the end of the row before.
        TempFolder folder;
        std::string path = folder.file("level.plist");
        if (c.contents) {
            writeBytes(path, c.contents);
        }
        Level level(path);
        testing::internal::CaptureStdout();
        // The first query tries the file and reports the failure; the captures are split here so
        // that its line is not mixed with those of later queries.
        level.spawns();
        std::string first = testing::internal::GetCapturedStdout();
        EXPECT_NE(first.find("level.plist"), std::string::npos) << first;

        // Written afterwards: the level keeps to what it found at its first read.
        writeBytes(path, levelDocument("  <key>movesLimit</key>\n  <integer>12</integer>\n"));
        testing::internal::CaptureStdout();
        // Different getters, several times over: the remembered failure belongs to the level as a
        // whole, not to the list that was asked for first.
        for (int i = 0; i < 3; ++i) {
            level.spawns();
            level.pieces();
            level.objectiveCount(8);
        }
        // Still 0 although the file now says 12, so the empty log below comes from not reading
        // again and not from a read that succeeded.
        EXPECT_EQ(level.movesLimit(), 0);
        EXPECT_EQ(level.boardSize(), 4u);
        std::string later = testing::internal::GetCapturedStdout();
        EXPECT_EQ(later, "");
    }
}

TEST(LevelFile, LevelIdIsTheNumberBehindTwelveCharacters) {
    struct Case {
        const char* path;
        const char* id;
    };
    // "data/levels/" is twelve characters long, and at most three characters behind it are read.
    // So 123456 gives 123, and " 42" gives 42 because its space takes one of the three places.
    // Reading stops at the first character that is no digit, so 1a2 gives 1, and leading zeros
    // vanish because the id is made from the number.
    const Case cases[] = {
        {"data/levels/007.plist", "7"}, {"data/levels/010.plist", "10"},     {"data/levels/1a2.plist", "1"},
        {"data/levels/12.plist", "12"}, {"data/levels/123456.plist", "123"}, {"data/levels/ 42.plist", "42"},
        {"data/levels/-5.plist", "-5"},
    };
    for (const Case& c : cases) {
        // A temporary is enough and the files need not exist: the id is ready once the constructor
        // has run.
        EXPECT_EQ(Level(c.path).id, c.id) << c.path;
    }
}

TEST(LevelFile, APathWithoutANumberGivesIdZeroWithALogLine) {
    // The first three paths are shorter than twelve characters ("level.plist" and "data/levels"
    // have eleven), so there is no position to read from. "data/levels/" has exactly twelve with
    // nothing behind them, and x01 does not start with a number.
    for (const char* path : {"", "level.plist", "data/levels", "data/levels/", "data/levels/x01.plist"}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStdout();
        std::string id;
        // The Level is made inside the check, since it is the constructor that works out the id
        // and must not throw on a path that is too short.
        EXPECT_NO_THROW(id = Level(path).id);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(id, "0");
        EXPECT_NE(log.find(std::string("Level ") + path + ":"), std::string::npos) << log;
    }
}

// ---- Writing -----------------------------------------------------------------------------------------

TEST(LevelFile, AnUnchangedLevelIsWrittenBackByteForByte) {
    TempFolder folder;
    std::string path = folder.file("level.plist");
    writeBytes(path, fixtureText("001.plist"));
    Level level(path);
    // Asks for the read directly, with no getter involved, so that the save has the file's
    // contents to write. The comparison also needs the fixture to be laid out just as the writer
    // lays out a document.
    level.load();
    level.save();
    EXPECT_EQ(readBytes(path), fixtureText("001.plist"));
}

TEST(LevelFile, EditsAreWrittenAndTheFilesOtherKeysKept) {
    TempFolder folder;
    std::string path = folder.file("level.plist");
    writeBytes(path, fixtureText("001.plist"));
    {
        Level level(path);
        // Read first, so that the edits below are made on the file's own lists: the erase, for
        // one, needs the objectives to be there.
        level.load();
        level.setMovesLimit(30);
        level.setBoardSize(6);
        level.setSpawn(true);
        // The list getters return references into the level, so clearing, adding and erasing
        // through them changes what save() writes; there is no setter to call afterwards.
        level.blockedCells().clear();
        PieceState piece;
        piece.x = 5;
        piece.y = 5;
        piece.value = 128;
        piece.iced = true;
        level.pieces().push_back(piece);
        // Removes the first objective, the score goal of 1000. That is why the level read back
        // answers 0 for the score and still 2 for pieces of 64.
        level.objectives().erase(level.objectives().begin());
        level.spawns().clear();
        level.save();
    }
    std::string written = readBytes(path);
    // The keys in byte order, the ones the level does not know among them.
    std::vector<size_t> at;
    // "spawn" is looked up with its closing tag because "spawns" begins with the same letters and
    // could be found in its place. "author" and "hint" are keys that the level has no field for.
    for (const char* key : {"author", "blockedCells", "boardSize", "hint", "movesLimit", "objectives",
                            "pieces", "spawn</key>", "spawns", "targets"}) {
        at.push_back(written.find(std::string("<key>") + key));
        EXPECT_NE(at.back(), std::string::npos) << key;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    EXPECT_NE(written.find("<string>join the 8s</string>"), std::string::npos);
    // The line break and the closing tag are nine characters together, so this also states that no
    // line break follows the tag at the end of the file.
    EXPECT_EQ(written.substr(written.size() - 9), "\n</plist>");

    // A second Level, because the first would answer from its memory; what it tells comes from the
    // written file.
    Level again(path);
    EXPECT_EQ(again.movesLimit(), 30);
    EXPECT_EQ(again.boardSize(), 6u);
    EXPECT_TRUE(again.spawn);
    EXPECT_TRUE(again.blockedCells().empty());
    ASSERT_EQ(again.pieces().size(), 4u);
    EXPECT_EQ(again.pieces()[3].value, 128);
    EXPECT_TRUE(again.pieces()[3].iced);
    EXPECT_EQ(again.scoreObjective(), 0);
    EXPECT_EQ(again.objectiveCount(64), 2);
    EXPECT_TRUE(again.spawns().empty());
    // The unknown keys come back with their values, a nested one too, so the save writes the edits
    // into the data it read and does not build the document from the known fields alone.
    EXPECT_EQ(again.data.get("author"), Value("level team"));
    EXPECT_EQ(again.data.get("hint").get("delay"), Value(1.5));
}

TEST(LevelFile, ANewLevelKeepsItsEditsAndSavesThem) {
    // The editor opens a level whose file is not there yet, or cannot be read as a level: what it sets
    // survives later queries, and the save writes it.
    struct Case {
        const char* what;
        const char* contents; // null: no file
    };
    // The last row parses without an error but has an array at its root, so there is no DICT into
    // which the save could put its keys; it needs a new one, as the missing file does.
    const Case cases[] = {
        {"missing", nullptr},
        {"not a property list", "level 5, to be written"},
        {"empty", ""},
        {"an array at the root", "<?xml version=\"1.0\"?><plist><array><integer>1</integer></array></plist>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        std::string path = folder.file("level.plist");
        if (c.contents) {
            writeBytes(path, c.contents);
        }
        {
            Level level(path);
            // This query makes the one attempt to read. The edits come after it and the same
            // getters are called again, so a second attempt, or a reset to the defaults, would
            // show as a lost edit.
            EXPECT_EQ(level.movesLimit(), 0);
            EXPECT_EQ(level.boardSize(), 4u);
            level.setMovesLimit(30);
            level.setBoardSize(6);
            level.setSpawn(false);
            CellPosition cell;
            cell.x = 2;
            cell.y = 3;
            level.blockedCells().push_back(cell);
            EXPECT_EQ(level.movesLimit(), 30);
            EXPECT_EQ(level.boardSize(), 6u);
            ASSERT_EQ(level.blockedCells().size(), 1u);
            level.save();
            // The save leaves the level in memory as it was: the value is not reset or lost when
            // it is written.
            EXPECT_EQ(level.movesLimit(), 30);
        }
        // Read from the disk by a new Level. For three of the rows this also shows that the
        // unreadable contents were replaced by a document that can be read.
        Level saved(path);
        EXPECT_EQ(saved.movesLimit(), 30);
        EXPECT_EQ(saved.boardSize(), 6u);
        EXPECT_FALSE(saved.spawn);
        ASSERT_EQ(saved.blockedCells().size(), 1u);
        EXPECT_EQ(saved.blockedCells()[0].y, 3);
    }
}

TEST(LevelFile, AFailedWriteIsLoggedAndLeavesNothingBehind) {
    TempFolder folder;
    // The folder in this path is not there, so the file cannot be created. The save has to report
    // that without throwing, since an exception would end the test as a failure.
    std::string path = folder.file("no such folder/level.plist");
    Level level(path);
    level.setMovesLimit(5);
    testing::internal::CaptureStdout();
    level.save();
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("level.plist"), std::string::npos) << log;
    // Nothing stands at the path afterwards, neither an empty file nor a part of one.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// ---- The player's results ------------------------------------------------------------------------------

class LevelResults : public tarn_test::ProfileTest {};

TEST_F(LevelResults, AreKeptPerPlayerAndOnlyGrow) {
    // Only the path matters here: its id, 3, is the key under which the result is kept in each
    // player's "levelResults".
    Level level("data/levels/003.plist");
    tarn::UserManager& users = start();
    // No player yet: nothing is answered or kept.
    EXPECT_FALSE(level.isCompleted());
    // Without a selected player there is nowhere to keep the result, so the call must do nothing;
    // the users file not being there shows that no save took place.
    level.setResult(10);
    EXPECT_FALSE(std::filesystem::exists(usersFile()));

    // Adding a player also selects it, and the pointers taken here depend on that. The second
    // player is therefore the selected one when the results are set below.
    users.addUser("Ann");
    tarn::User* ann = users.getSelectedUser();
    users.addUser("Bo");
    tarn::User* bo = users.getSelectedUser();
    EXPECT_FALSE(level.isCompleted());

    level.setResult(400);
    EXPECT_TRUE(level.isCompleted());
    EXPECT_EQ(bo->getValue("levelResults").get("3"), Value(400));
    // The number is already in the file, without any call to save: setResult writes the profile
    // itself.
    EXPECT_NE(fileText().find("<integer>400</integer>"), std::string::npos) << fileText();
    users.selectUser(ann);
    EXPECT_FALSE(level.isCompleted());
    // A result of 0 is a win too.
    level.setResult(0);
    // Completion is decided by the entry being there and not by its being above zero; a test such
    // as "result > 0" would lose this win.
    EXPECT_TRUE(level.isCompleted());
    EXPECT_EQ(ann->getValue("levelResults").get("3"), Value(0));
    users.selectUser(bo);

    // "stored" is the value expected in the profile after the step, and "saved" whether the step
    // wrote the users file.
    struct Step {
        int64_t result;
        int64_t stored;
        bool saved;
    };
    // The player starts from 400. 500 is higher, so it is kept and saved; 500 again and then 450
    // change nothing and cause no write. 3000000000 is above the 32-bit maximum of 2147483647 and
    // has to come back whole, so the result must stay in 64 bits all the way.
    const Step steps[] = {
        {500, 500, true}, {500, 500, false}, {450, 500, false}, {3000000000LL, 3000000000LL, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.result);
        // Marks the file, so that a save shows as the mark's disappearance.
        writeBytes(usersFile(), "unsaved");
        level.setResult(step.result);
        EXPECT_EQ(bo->getValue("levelResults").get("3").asLongLong(), step.stored);
        EXPECT_EQ(fileText() != "unsaved", step.saved);
    }
    // The first player's 0 is unchanged after the steps made for the second one: each player has a
    // table of its own.
    EXPECT_EQ(ann->getValue("levelResults").get("3"), Value(0));
}

// A negative number of moves is no win, whatever put it in the profile; every other entry is one.
TEST_F(LevelResults, ANegativeResultIsNoWin) {
    Level level("data/levels/003.plist");
    tarn::UserManager& users = start();
    users.addUser("Ann");
    tarn::User* ann = users.getSelectedUser();
    struct Case {
        Value stored;
        bool won;
    };
    // Cut to 32 bits, -3000000000 would become 1294967296 and pass for a win, so the sign must be
    // judged on the full number. The text "12" counts as a win, and the nil value stands for a
    // level without an entry.
    const Case cases[] = {{Value(-1), false}, {Value(-3000000000LL), false}, {Value(0), true},
                          {Value(12), true},  {Value("12"), true},           {Value(), false}};
    Value results(Value::DICT);
    size_t expectedWins = 0;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.stored.toString());
        // Put straight into the profile and not through setResult, so that the entry can be a
        // negative number or a text. The reference leads into the player's own data, and assigning
        // a new DICT to it clears the entry of the row before.
        tarn::Value& own = ann->getOrCreate("levelResults", Value::DICT);
        own = Value(Value::DICT);
        if (c.stored.notNil()) {
            own.set(c.stored, "3");
        }
        // The level, which looks up its entry for the selected player, and the static check, which
        // is given the bare value, have to agree on each row.
        EXPECT_EQ(level.isCompleted(), c.won);
        EXPECT_EQ(Level::isWon(c.stored), c.won);
        if (c.stored.notNil()) {
            // Each stored value gets a key of its own, its row number, so the table that wonCount
            // receives holds five entries of which three are wins: 0, 12 and the text "12".
            results.set(c.stored, std::to_string(i));
            expectedWins += c.won ? 1 : 0;
        }
    }
    EXPECT_EQ(Level::wonCount(results), expectedWins);
}

} // namespace
