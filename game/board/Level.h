#pragma once

#include "board/CellPosition.h"
#include "core/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Episode;

// One saga level: the property-list file that describes it, read the first time any of its contents
// is asked for, and the player's result for it. Levels are made by the episode loader and live for
// the whole run. The level editor edits a copy (editableCopy) and writes it with save(); the level
// takes the copy's contents (adopt) only once its file holds them, so a game always plays what the
// file holds.
class Level {
public:
    // A goal of the level: "pieces" (make count pieces of pieceValue), "score" (reach count points),
    // "crates" (break count crates) or "yinyang" (join yin and yang count times).
    struct Objective {
        std::string type = "pieces";
        int pieceValue = 4;
        int count = 1;

        // From {"type", "pieceValue", "count"}; a missing entry reads as "" or 0, and so does one of
        // the wrong kind, which the reader logs.
        void loadFromValue(const tarn::Value& value, tarn::StoredReader& reader);
        void loadFromValue(const tarn::Value& value);
        tarn::Value saveToValue() const;
    };

    // One row of the spawn table. The probabilities of a table need not add up to 1: the board
    // scales them.
    struct SpawnEntry {
        int pieceValue = 2;
        float probability = 1.0f;

        // From {"pieceValue", "probability"}; a missing entry reads as 0, as one of the wrong kind
        // does.
        void loadFromValue(const tarn::Value& value, tarn::StoredReader& reader);
        void loadFromValue(const tarn::Value& value);
        tarn::Value saveToValue() const;
    };

    // The sides a level file may give its board; any other is refused with a log line.
    static constexpr unsigned kSmallestBoardSize = 2;
    static constexpr unsigned kLargestBoardSize = 16;

    // Stores the path (used exactly as given, not through the search folders) and derives the id
    // from the level number at characters 13 to 15 of it. Reads nothing.
    explicit Level(const std::string& path);

    // A copy of the level, loaded first, to be edited apart from it: the same path, id, name,
    // episode, background, file dictionary and records.
    std::unique_ptr<Level> editableCopy();
    // Takes the contents of a copy of this level whose save has written them to the file.
    void adopt(const Level& saved);

    // Reads the file the first time; later calls do nothing, also when that read failed.
    void load();

    // Why no game may start on the level; empty when one may. A file that is missing, that cannot be
    // read as a level (cut short, unreadable, not a dictionary) or that holds values of the wrong kind
    // (logged when it was read) is refused, so that no game starts on made-up contents; so is a level
    // that a game would end before its first move (contentsProblem).
    std::string unplayableReason();
    bool playable() { return unplayableReason().empty(); }
    // What in the level's contents ends a game on it before its first move, or keeps it from being
    // stored: no move allowed; no goal (an objective the board checks, with a count above 0, or a
    // target cell on the board), when the game would be won at once; a piece or a spawn of a value no
    // piece has (Piece::isKnownValue, which the saved game's reader asks too); every cell blocked; a
    // piece on a blocked cell. Empty when there is nothing. The editor asks before it saves.
    std::string contentsProblem();

    // The queries load the level first.
    int64_t movesLimit();
    unsigned boardSize();
    // The lists are the level's own: the editor clears and refills them.
    std::vector<CellPosition>& blockedCells();
    std::vector<PieceState>& pieces();
    std::vector<TargetState>& targets();
    std::vector<Objective>& objectives();
    std::vector<SpawnEntry>& spawns();
    // The count of the first "pieces" objective for that value; 0 when there is none.
    int objectiveCount(int pieceValue);
    // The count of the first objective of type "score", "crates" or "yinyang"; 0 when there is none.
    int scoreObjective();
    int cratesObjective();
    int yinyangObjective();

    // The setters do not load.
    void setMovesLimit(int64_t limit);
    void setBoardSize(unsigned size);
    void setSpawn(bool on);
    void setBackground(const std::string& file);

    // The level's own background, else its episode's.
    std::string background() const;

    // Whether the selected player has won the level (false without a selected player).
    bool isCompleted() const;
    // Whether a stored result is a win: any entry but a negative number of moves.
    static bool isWon(const tarn::Value& result);
    // The wins among a player's "levelResults".
    static size_t wonCount(const tarn::Value& results);
    // Records a win of the selected player when result is greater than the stored one, then saves
    // the players.
    void setResult(int64_t result);

    // The records the level manages, under the keys of its file: what a save writes.
    tarn::Value records() const;
    // Writes the level's records into its file's dictionary, so that keys it does not manage
    // survive, and writes the file. A file that cannot be written stays as it was: false, and
    // failure, when given, receives the reason.
    bool save(std::string* failure = nullptr);

    std::string path;
    // The level number as decimal text: the key of the player's results and of the saved game.
    std::string id;
    std::string name;
    Episode* episode = nullptr;
    // Whether a piece appears after each move; read it after a query has loaded the level.
    bool spawn = true;
    // The parsed file; NIL until it has been read.
    tarn::Value data;

private:
    // Copied only through editableCopy and adopt.
    Level(const Level&) = default;
    Level& operator=(const Level&) = default;

    int firstObjectiveCount(const std::string& type);
    // The part of contentsProblem about the board's pieces, spawns and blocked cells.
    std::string boardProblem();

    // Set by the first load, so that a file that could not be read is not tried again.
    bool readTried = false;
    bool damaged = false;
    std::string ownBackground;
    unsigned side = 4;
    int64_t limit = 0;
    std::vector<CellPosition> blocked;
    std::vector<PieceState> initialPieces;
    std::vector<TargetState> targetCells;
    std::vector<Objective> goals;
    std::vector<SpawnEntry> spawnTable;
};
