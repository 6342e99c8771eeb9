#include "board/Level.h"

#include "board/Episode.h"
#include "board/Piece.h"
#include "core/ByteBuffer.h"
#include "core/Log.h"
#include "core/StoredValue.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>

namespace {

const char* const kDocumentHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                    "<plist version=\"1.0\">\n";
const char* const kDocumentEnd = "</plist>";

// The level number stands at characters 13 to 15 of the path ("data/levels/007.plist" is level 7).
std::string idFromPath(const std::string& path) {
    const size_t numberStart = 12;
    std::string digits = path.size() > numberStart ? path.substr(numberStart, 3) : std::string();
    char* end = nullptr;
    long number = std::strtol(digits.c_str(), &end, 10);
    if (end == digits.c_str()) {
        tarn::log("Level %s: no level number at characters 13 to 15 of the path; its id is 0", path.c_str());
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%ld", number);
    return text;
}

template <typename Record>
void appendRecords(const tarn::Value& array, const char* key, std::vector<Record>& records,
                   tarn::StoredReader& reader) {
    const tarn::Value& list = reader.array(array, key);
    for (size_t i = 0; i < list.size(); ++i) {
        Record record;
        record.loadFromValue(list.at(i), reader);
        records.push_back(record);
    }
}

template <typename Record> tarn::Value recordArray(const std::vector<Record>& records) {
    tarn::Value array(tarn::Value::ARRAY);
    for (const Record& record : records) {
        array.push(record.saveToValue());
    }
    return array;
}

tarn::User* selectedUser() {
    return tarn::UserManager::instance()->getSelectedUser();
}

} // namespace

void Level::Objective::loadFromValue(const tarn::Value& value, tarn::StoredReader& reader) {
    const tarn::Value& dict = reader.dict(value, "objective");
    type = reader.text(tarn::entryOf(dict, "type"), "type");
    pieceValue = static_cast<int>(
        reader.integer(tarn::entryOf(dict, "pieceValue"), "pieceValue", 0, INT_MIN, INT_MAX));
    count = static_cast<int>(reader.integer(tarn::entryOf(dict, "count"), "count", 0, INT_MIN, INT_MAX));
}

void Level::Objective::loadFromValue(const tarn::Value& value) {
    tarn::StoredReader quiet("objective", false);
    loadFromValue(value, quiet);
}

tarn::Value Level::Objective::saveToValue() const {
    tarn::Value dict(tarn::Value::DICT);
    dict.set(tarn::Value(type), "type");
    dict.set(tarn::Value(pieceValue), "pieceValue");
    dict.set(tarn::Value(count), "count");
    return dict;
}

void Level::SpawnEntry::loadFromValue(const tarn::Value& value, tarn::StoredReader& reader) {
    const tarn::Value& dict = reader.dict(value, "spawn entry");
    pieceValue = static_cast<int>(
        reader.integer(tarn::entryOf(dict, "pieceValue"), "pieceValue", 0, INT_MIN, INT_MAX));
    // Kept as a float: a number beyond its range is refused rather than converted.
    probability = static_cast<float>(
        reader.real(tarn::entryOf(dict, "probability"), "probability", 0.0, -FLT_MAX, FLT_MAX));
}

void Level::SpawnEntry::loadFromValue(const tarn::Value& value) {
    tarn::StoredReader quiet("spawn entry", false);
    loadFromValue(value, quiet);
}

tarn::Value Level::SpawnEntry::saveToValue() const {
    tarn::Value dict(tarn::Value::DICT);
    dict.set(tarn::Value(pieceValue), "pieceValue");
    dict.set(tarn::Value(static_cast<double>(probability)), "probability");
    return dict;
}

Level::Level(const std::string& path) : path(path), id(idFromPath(path)) {}

std::unique_ptr<Level> Level::editableCopy() {
    load();
    return std::unique_ptr<Level>(new Level(*this));
}

void Level::adopt(const Level& saved) {
    if (&saved != this) {
        *this = saved;
    }
}

void Level::load() {
    // Tried once only, whatever came of it: the board asks for the spawn table at every spawn, and a
    // missing file would otherwise be looked for, and reported, each time.
    if (readTried) {
        return;
    }
    readTried = true;
    tarn::ByteBuffer::ReadStatus status = tarn::ByteBuffer::ReadStatus::Missing;
    tarn::Value file = tarn::Value::fromPlistFile(path, status);
    if (file.getKind() != tarn::Value::DICT) {
        // A missing file is a new level: the editor makes it from what it sets, and its save writes
        // that. A file that is there but is no level (cut short, unreadable, another kind) is refused:
        // played, its missing goals would be won at once. The reader has said why.
        if (status == tarn::ByteBuffer::ReadStatus::Missing) {
            return;
        }
        if (file.notNil()) {
            tarn::log("Level %s: the file holds %s, not a dictionary", path.c_str(), file.kindName().c_str());
        }
        damaged = true;
        tarn::log("Level %s: the file cannot be read as a level; the level is not played", path.c_str());
        return;
    }
    data = file;
    // Every entry is read as the kind it must be; one of another kind is logged, and the level is
    // then refused (playable() is false) rather than played with made-up contents.
    tarn::StoredReader reader("Level " + path);
    reader.noteNumbersInText();
    limit = reader.integer(data.get("movesLimit"), "movesLimit", 0, INT_MIN, INT_MAX);
    spawn = reader.flag(data.get("spawn"), "spawn", spawn);
    const tarn::Value& boardSize = data.get("boardSize");
    if (boardSize.notNil()) {
        // A board of no cells, or of more than anyone can play, would break the board's arithmetic
        // (the side is unsigned): such a size is refused and the board keeps its side. Checked on all
        // 64 bits so that a huge number cannot wrap into range.
        const long long size = reader.integer(boardSize, "boardSize", side);
        if (size >= kSmallestBoardSize && size <= kLargestBoardSize) {
            side = static_cast<unsigned>(size);
        } else {
            tarn::log("Level %s: board size %lld is outside %u to %u; the board keeps %u", path.c_str(), size,
                      kSmallestBoardSize, kLargestBoardSize, side);
        }
    }
    appendRecords(data.get("blockedCells"), "blockedCells", blocked, reader);
    appendRecords(data.get("pieces"), "pieces", initialPieces, reader);
    appendRecords(data.get("targets"), "targets", targetCells, reader);
    appendRecords(data.get("objectives"), "objectives", goals, reader);
    appendRecords(data.get("spawns"), "spawns", spawnTable, reader);
    damaged = reader.foundDamage();
    if (damaged) {
        tarn::log("Level %s: the file holds values of the wrong kind; the level is not played", path.c_str());
    }
    // The board scales the probabilities to a sum of 1, which a sum of 0 or less cannot give: such a
    // table is dropped, and the board then spawns 2s as it does without one.
    double sum = 0.0;
    for (const SpawnEntry& entry : spawnTable) {
        sum += entry.probability;
    }
    if (!spawnTable.empty() && !(sum > 0.0)) {
        tarn::log("Level %s: spawn table probabilities add up to %g; the table is ignored", path.c_str(),
                  sum);
        spawnTable.clear();
    }
}

std::string Level::unplayableReason() {
    load();
    if (damaged) {
        return "its file cannot be read as a level";
    }
    if (data.isNil()) {
        return "its file is missing";
    }
    return contentsProblem();
}

std::string Level::contentsProblem() {
    load();
    if (limit < 1) {
        return "its move limit is " + std::to_string(limit) + ", which allows no move";
    }
    // An objective of another type is never checked, so it would count as met at the first look.
    static const char* const kCheckedTypes[] = {"pieces", "score", "crates", "yinyang"};
    const bool objectiveToMeet = std::any_of(goals.begin(), goals.end(), [](const Objective& goal) {
        return goal.count > 0 && std::any_of(std::begin(kCheckedTypes), std::end(kCheckedTypes),
                                             [&goal](const char* type) { return goal.type == type; });
    });
    // A target off the board, or of no value (the board counts it as no target), is skipped, as if
    // it were filled.
    const bool cellToFill =
        std::any_of(targetCells.begin(), targetCells.end(), [this](const TargetState& cell) {
            return cell.value > 0 && cell.x >= 0 && cell.y >= 0 && static_cast<unsigned>(cell.x) < side &&
                   static_cast<unsigned>(cell.y) < side;
        });
    if (!objectiveToMeet && !cellToFill) {
        return "it has no goal: no objective and no target cell";
    }
    return boardProblem();
}

std::string Level::boardProblem() {
    // A piece the board has no kind for would be played, but no game on the level could be stored
    // and resumed: the saved game is refused as damaged.
    for (const PieceState& piece : initialPieces) {
        if (!Piece::isKnownValue(piece.value)) {
            return "a piece of its board has the value " + std::to_string(piece.value) +
                   ", which no piece has";
        }
    }
    for (const SpawnEntry& entry : spawnTable) {
        if (!Piece::isKnownValue(entry.pieceValue)) {
            return "its spawn table holds the value " + std::to_string(entry.pieceValue) +
                   ", which no piece has";
        }
    }
    auto onBoard = [this](const CellPosition& cell) {
        return cell.x >= 0 && cell.y >= 0 && static_cast<unsigned>(cell.x) < side &&
               static_cast<unsigned>(cell.y) < side;
    };
    std::vector<bool> blockedCell(static_cast<size_t>(side) * side, false);
    for (const CellPosition& cell : blocked) {
        if (onBoard(cell)) {
            blockedCell[static_cast<size_t>(cell.x) + static_cast<size_t>(cell.y) * side] = true;
        }
    }
    if (std::all_of(blockedCell.begin(), blockedCell.end(), [](bool each) { return each; })) {
        return "every cell of its board is blocked";
    }
    // The board would put the piece on the blocked cell, where it never moves, and a stored game with
    // a piece there is refused.
    for (const PieceState& piece : initialPieces) {
        if (onBoard(piece) &&
            blockedCell[static_cast<size_t>(piece.x) + static_cast<size_t>(piece.y) * side]) {
            return "a piece of its board stands on the blocked cell " + std::to_string(piece.x) + "," +
                   std::to_string(piece.y);
        }
    }
    return "";
}

int64_t Level::movesLimit() {
    load();
    return limit;
}

unsigned Level::boardSize() {
    load();
    return side;
}

std::vector<CellPosition>& Level::blockedCells() {
    load();
    return blocked;
}

std::vector<PieceState>& Level::pieces() {
    load();
    return initialPieces;
}

std::vector<TargetState>& Level::targets() {
    load();
    return targetCells;
}

std::vector<Level::Objective>& Level::objectives() {
    load();
    return goals;
}

std::vector<Level::SpawnEntry>& Level::spawns() {
    load();
    return spawnTable;
}

int Level::objectiveCount(int pieceValue) {
    load();
    for (const Objective& goal : goals) {
        if (goal.type == "pieces" && goal.pieceValue == pieceValue) {
            return goal.count;
        }
    }
    return 0;
}

int Level::firstObjectiveCount(const std::string& type) {
    load();
    for (const Objective& goal : goals) {
        if (goal.type == type) {
            return goal.count;
        }
    }
    return 0;
}

int Level::scoreObjective() {
    return firstObjectiveCount("score");
}

int Level::cratesObjective() {
    return firstObjectiveCount("crates");
}

int Level::yinyangObjective() {
    return firstObjectiveCount("yinyang");
}

void Level::setMovesLimit(int64_t newLimit) {
    limit = newLimit;
}

void Level::setBoardSize(unsigned size) {
    side = size;
}

void Level::setSpawn(bool on) {
    spawn = on;
}

void Level::setBackground(const std::string& file) {
    ownBackground = file;
}

std::string Level::background() const {
    if (!ownBackground.empty()) {
        return ownBackground;
    }
    return episode ? episode->background() : std::string();
}

bool Level::isCompleted() const {
    tarn::User* user = selectedUser();
    if (!user) {
        return false;
    }
    return isWon(user->getOrCreate("levelResults", tarn::Value::DICT).get(id));
}

bool Level::isWon(const tarn::Value& result) {
    // A win stores the moves it took, never fewer than none: a negative count is no win (a hand-made
    // or damaged profile), while any other entry counts, as it always has.
    const std::optional<long long> moves = tarn::storedInteger(result);
    return result.notNil() && !(moves && *moves < 0);
}

size_t Level::wonCount(const tarn::Value& results) {
    size_t won = 0;
    for (const std::string& key : results.keys()) {
        won += isWon(results.get(key)) ? 1 : 0;
    }
    return won;
}

void Level::setResult(int64_t result) {
    tarn::User* user = selectedUser();
    if (!user) {
        return;
    }
    tarn::Value& results = user->getOrCreate("levelResults", tarn::Value::DICT);
    const tarn::Value& stored = results.get(id);
    if (stored.notNil() && stored.asLongLong() >= result) {
        return;
    }
    results.set(tarn::Value(static_cast<long long>(result)), id);
    tarn::UserManager::instance()->save();
}

tarn::Value Level::records() const {
    tarn::Value dict(tarn::Value::DICT);
    dict.set(recordArray(blocked), "blockedCells");
    dict.set(recordArray(initialPieces), "pieces");
    dict.set(recordArray(targetCells), "targets");
    dict.set(recordArray(goals), "objectives");
    dict.set(recordArray(spawnTable), "spawns");
    dict.set(tarn::Value(static_cast<long long>(limit)), "movesLimit");
    dict.set(tarn::Value(side), "boardSize");
    dict.set(tarn::Value(spawn), "spawn");
    return dict;
}

bool Level::save(std::string* failure) {
    // A level whose file was never read (a new one) starts a dictionary of its own.
    if (data.getKind() != tarn::Value::DICT) {
        data = tarn::Value(tarn::Value::DICT);
    }
    const tarn::Value contents = records();
    for (const std::string& key : contents.keys()) {
        data.set(contents.get(key), key);
    }

    std::string text = kDocumentHeader + data.toPlist() + kDocumentEnd;
    // Replaced whole or not at all, so that a failed save never costs the level; the writer logs
    // a failure.
    return tarn::ByteBuffer(text.data(), text.size()).writeFile(path, failure);
}
