#include "board/Board.h"

#include "board/Cell.h"
#include "board/Episode.h"
#include "board/Level.h"
#include "board/Piece.h"
#include "core/DataSource.h"
#include "core/Log.h"
#include "core/StoredValue.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using tarn::Value;

namespace {

// The saved game is read back from the player's profile, which may have been damaged or written by
// something else: every entry is checked for the kind that reading it needs before anything is
// restored, since reading a wrong kind throws and would fail every start of the game.

bool isNumber(const Value& value) {
    return value.getKind() == Value::INTEGER || value.getKind() == Value::REAL;
}

// The saved game's layout. Version 2 writes the snapshots' pieces and made pieces as texts; version 1
// wrote them as lists, and a game of either is read (the readers take both forms). A build that knows
// only version 1 keeps a game of version 2 without resuming it. (Version 1 was also written with the
// texts for a while, which builds that read only the lists then dropped.)
constexpr long long kSavedGameVersion = 2;
constexpr long long kOldestSavedGameVersion = 1;

// The counters of a game (moves, score, crates) are never negative and stay far below the ends of
// 64 bits, so a restored game can go on adding to them: 2^53, the largest whole number a double holds
// exactly.
constexpr long long kLargestCounter = 1LL << 53;

bool isAbsentOrCounter(const Value& value) {
    return value.isNil() || tarn::storedInteger(value, 0, kLargestCounter).has_value();
}

// An ARRAY whose first count elements are whole numbers that fit an int, as the records keep them.
bool isRecord(const Value& value, size_t count) {
    if (value.getKind() != Value::ARRAY || value.size() < count) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (!isNumber(value.at(i)) || !tarn::storedInteger(value.at(i), INT_MIN, INT_MAX)) {
            return false;
        }
    }
    return true;
}

bool isFlag(const Value& value) {
    switch (value.getKind()) {
    case Value::NIL:
    case Value::BOOL:
    case Value::INTEGER:
    case Value::REAL:
    case Value::STRING:
        return true;
    default:
        return false;
    }
}

bool isPieceRecord(const Value& value, std::string& problem) {
    if (!isRecord(value, 3)) {
        problem = "a piece is not an array of three numbers";
        return false;
    }
    if (!Piece::isKnownValue(value.at(2).asLongLong())) {
        problem = "unknown piece value " + value.at(2).toString();
        return false;
    }
    if (value.size() > 3) {
        const Value& flags = value.at(3);
        if (flags.getKind() != Value::DICT || !isFlag(flags.get("locked")) || !isFlag(flags.get("crated")) ||
            !isFlag(flags.get("frozen"))) {
            problem = "a piece's flags are not a dictionary of flags";
            return false;
        }
    }
    return true;
}

// A whole decimal number that fits a long, as the made-piece keys are written.
bool isNumberKey(const std::string& key) {
    if (key.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(key.c_str(), &end, 10);
    return *end == '\0' && errno == 0 && number >= INT_MIN && number <= INT_MAX;
}

// The pieces of a snapshot as text: one record a piece, separated by spaces, each "x,y,value" followed
// by a letter for each flag set ("l" locked, "c" crated, "f" frozen), as in "0,0,2 3,1,64 2,2,-2l".
// A running game is stored after every move with twenty snapshots in its history, and the list of
// arrays it replaces took some 170 bytes and four values a piece; older profiles hold that list, and
// both are read.
std::string piecesText(const std::vector<PieceState>& pieces) {
    std::string text;
    text.reserve(pieces.size() * 8);
    char record[48];
    for (const PieceState& piece : pieces) {
        if (piece.value == 0) {
            continue;
        }
        const int length = std::snprintf(record, sizeof record, "%s%d,%d,%d%s%s%s", text.empty() ? "" : " ",
                                         piece.x, piece.y, piece.value, piece.locked ? "l" : "",
                                         piece.crated ? "c" : "", piece.iced ? "f" : "");
        text.append(record, static_cast<size_t>(length));
    }
    return text;
}

// A whole decimal number from cursor that fits an int; the cursor moves past it.
bool readInt(const char*& cursor, int& number) {
    if (!(*cursor == '-' || (*cursor >= '0' && *cursor <= '9'))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long read = std::strtol(cursor, &end, 10);
    if (end == cursor || errno != 0 || read < INT_MIN || read > INT_MAX) {
        return false;
    }
    number = static_cast<int>(read);
    cursor = end;
    return true;
}

// Reads the text piecesText writes; otherwise problem says what is wrong and pieces are left as read
// so far.
bool readPiecesText(const std::string& text, std::vector<PieceState>& pieces, std::string& problem) {
    const char* cursor = text.c_str();
    while (*cursor != '\0') {
        const char* const start = cursor;
        PieceState piece;
        bool whole = readInt(cursor, piece.x) && *cursor++ == ',' && readInt(cursor, piece.y) &&
                     *cursor++ == ',' && readInt(cursor, piece.value);
        for (; whole && *cursor != ' ' && *cursor != '\0'; ++cursor) {
            bool& flag = *cursor == 'l' ? piece.locked : *cursor == 'c' ? piece.crated : piece.iced;
            whole = (*cursor == 'l' || *cursor == 'c' || *cursor == 'f') && !flag;
            flag = true;
        }
        if (!whole) {
            problem =
                "piece \"" + std::string(start, std::strcspn(start, " ")) + "\" is not x,y,value and flags";
            return false;
        }
        if (!Piece::isKnownValue(piece.value)) {
            problem = "unknown piece value " + std::to_string(piece.value);
            return false;
        }
        pieces.push_back(piece);
        if (*cursor == ' ') {
            ++cursor;
            if (*cursor == '\0') {
                problem = "the pieces end in a space";
                return false;
            }
        }
    }
    return true;
}

// The made pieces as text: "value:count" pairs in order of value, separated by spaces ("2:989 4:493").
// Like the pieces, a list that every snapshot of the history carries, some 55 bytes a pair as a
// dictionary.
std::string madeText(const std::map<int, int>& made) {
    std::string text;
    char pair[32];
    for (const auto& [value, count] : made) {
        const int length = std::snprintf(pair, sizeof pair, "%s%d:%d", text.empty() ? "" : " ", value, count);
        text.append(pair, static_cast<size_t>(length));
    }
    return text;
}

// Reads the text madeText writes; otherwise problem says what is wrong.
bool readMadeText(const std::string& text, std::map<int, int>& made, std::string& problem) {
    const char* cursor = text.c_str();
    while (*cursor != '\0') {
        const char* const start = cursor;
        int value = 0;
        int count = 0;
        if (!(readInt(cursor, value) && *cursor++ == ':' && readInt(cursor, count) &&
              (*cursor == '\0' || (*cursor == ' ' && *++cursor != '\0')))) {
            problem = "made pieces entry \"" + std::string(start, std::strcspn(start, " ")) +
                      "\" is not a value and a count";
            return false;
        }
        made[value] = count;
    }
    return true;
}

// A snapshot's "ps" in either form: the text, or the list of piece arrays that older profiles hold;
// absent is no pieces. Otherwise problem says what is wrong.
bool readPieces(const Value& ps, std::vector<PieceState>& pieces, std::string& problem) {
    if (ps.getKind() == Value::STRING) {
        return readPiecesText(ps.toString(), pieces, problem);
    }
    if (ps.notNil() && ps.getKind() != Value::ARRAY) {
        problem = "\"ps\" is neither pieces as text nor a list of them";
        return false;
    }
    for (size_t i = 0; i < ps.size(); ++i) {
        if (!isPieceRecord(ps.at(i), problem)) {
            return false;
        }
        PieceState piece;
        piece.loadFromValue(ps.at(i));
        pieces.push_back(piece);
    }
    return true;
}

// A snapshot's "ds" in either form: the text, or the dictionary keyed by value that older profiles
// hold; absent is none made. Otherwise problem says what is wrong.
bool readMade(const Value& ds, std::map<int, int>& made, std::string& problem) {
    if (ds.getKind() == Value::STRING) {
        return readMadeText(ds.toString(), made, problem);
    }
    if (ds.notNil() && ds.getKind() != Value::DICT) {
        problem = "\"ds\" is neither made pieces as text nor a dictionary of them";
        return false;
    }
    for (const std::string& key : ds.keys()) {
        if (!isNumberKey(key) || !isNumber(ds.get(key)) ||
            !tarn::storedInteger(ds.get(key), INT_MIN, INT_MAX)) {
            problem = "made pieces entry \"" + key + "\" is not a value and a count";
            return false;
        }
        made[static_cast<int>(std::strtol(key.c_str(), nullptr, 10))] = ds.get(key).asInt();
    }
    return true;
}

bool isSide(const Value& value) {
    return tarn::storedInteger(value, Level::kSmallestBoardSize, Level::kLargestBoardSize).has_value();
}

// The longest record piecesText writes on a board of at most 16 columns, "15,15,8192lcf", with the
// space before the next.
constexpr size_t kLongestPieceRecord = 14;
// The made pieces are counted by the amount each score addition adds: twice a piece's value (4 to
// 16384), a hammered piece's value (2 to 8192), the five bonuses of the configuration and the
// developer's 100, with a 0 for each value a "pieces" objective asks for. No game counts more than a
// few dozen values.
constexpr size_t kMostMadeValues = 64;
// "-2147483648:2147483647" and a space.
constexpr size_t kLongestMadeEntry = 23;
// A move merges at most half of the cells' pieces, and a merge counts at most six made pieces: the
// merge, the chain it breaks and a crate or ice on each of its four neighbours, three a cell. A fourth
// a cell covers the hammer's blows between two moves (each takes a piece off the board and counts
// it), and one move more the blows before the first move.
constexpr int64_t kMadePerCellAndMove = 4;

// What the snapshots of a saved game are checked against: the board they would be put on, as far as
// it is known.
struct BoardShape {
    unsigned side = Level::kLargestBoardSize;
    // By cell index x + y × side; empty when the blocked cells are not known.
    std::vector<bool> blocked;
    // The most pieces the game's moves can have made, every value together.
    int64_t mostMade = 0;

    size_t cells() const { return static_cast<size_t>(side) * side; }
};

BoardShape shapeOf(Level& level) {
    BoardShape shape;
    shape.side = level.boardSize();
    shape.blocked.assign(shape.cells(), false);
    for (const CellPosition& cell : level.blockedCells()) {
        if (cell.x >= 0 && cell.y >= 0 && static_cast<unsigned>(cell.x) < shape.side &&
            static_cast<unsigned>(cell.y) < shape.side) {
            shape.blocked[static_cast<size_t>(cell.x) + static_cast<size_t>(cell.y) * shape.side] = true;
        }
    }
    return shape;
}

int64_t mostMadeIn(int64_t moves, size_t cells) {
    const int64_t perMove = kMadePerCellAndMove * static_cast<int64_t>(cells);
    return moves >= INT64_MAX / perMove - 1 ? INT64_MAX : perMove * (moves + 1);
}

// Whether "ps" holds no more pieces than the board has cells, told before a single one is read: a
// text of millions of records would otherwise be read, and restored, at every start.
bool piecesFit(const Value& ps, const BoardShape& shape, std::string& problem) {
    const size_t cells = shape.cells();
    if (ps.getKind() == Value::STRING && ps.toString().size() > cells * kLongestPieceRecord) {
        problem = "the pieces' text of " + std::to_string(ps.toString().size()) +
                  " bytes is longer than a board of " + std::to_string(cells) + " cells holds";
        return false;
    }
    if (ps.getKind() == Value::ARRAY && ps.size() > cells) {
        problem = std::to_string(ps.size()) + " pieces are more than a board of " + std::to_string(cells) +
                  " cells holds";
        return false;
    }
    return true;
}

// Each piece on a cell of the board that is not blocked, one a cell.
bool piecesStand(const std::vector<PieceState>& pieces, const BoardShape& shape, std::string& problem) {
    std::vector<bool> taken(shape.cells(), false);
    for (const PieceState& piece : pieces) {
        const std::string cell = std::to_string(piece.x) + "," + std::to_string(piece.y);
        if (piece.x < 0 || piece.y < 0 || static_cast<unsigned>(piece.x) >= shape.side ||
            static_cast<unsigned>(piece.y) >= shape.side) {
            problem = "a piece at " + cell + " is off a board of side " + std::to_string(shape.side);
            return false;
        }
        const size_t index = static_cast<size_t>(piece.x) + static_cast<size_t>(piece.y) * shape.side;
        if (taken[index]) {
            problem = "two pieces are on the cell " + cell;
            return false;
        }
        taken[index] = true;
        if (!shape.blocked.empty() && shape.blocked[index]) {
            problem = "a piece is on the blocked cell " + cell;
            return false;
        }
    }
    return true;
}

// Whether "ds" holds no more values than a game counts, told before it is read.
bool madeFits(const Value& ds, std::string& problem) {
    const size_t length = ds.getKind() == Value::STRING ? ds.toString().size() : 0;
    if (length > kMostMadeValues * kLongestMadeEntry ||
        (ds.getKind() == Value::DICT && ds.keys().size() > kMostMadeValues)) {
        problem =
            "the made pieces are more than the " + std::to_string(kMostMadeValues) + " values a game counts";
        return false;
    }
    return true;
}

// Every count from 0, and all of them together no more than the game's moves can have made.
bool madeCounts(const std::map<int, int>& made, const BoardShape& shape, std::string& problem) {
    if (made.size() > kMostMadeValues) {
        problem =
            "the made pieces are more than the " + std::to_string(kMostMadeValues) + " values a game counts";
        return false;
    }
    int64_t sum = 0;
    for (const auto& [value, count] : made) {
        if (count < 0) {
            problem = "the made pieces of " + std::to_string(value) + " are counted " + std::to_string(count);
            return false;
        }
        sum += count;
    }
    if (sum > shape.mostMade) {
        problem = std::to_string(sum) + " made pieces are more than its moves can have made (" +
                  std::to_string(shape.mostMade) + ")";
        return false;
    }
    return true;
}

// Whether the snapshot can be read and put on the board: the lists and counts of the kinds the
// reading takes, piece values a board knows, each piece alone on a free cell of the board, the made
// pieces within what the moves allow.
bool isSoundSnapshot(const Value& value, const BoardShape& shape, std::string& problem) {
    problem.clear();
    if (value.getKind() != Value::DICT) {
        problem = "not a dictionary";
        return false;
    }
    BoardSnapshot::Contents read;
    if (!piecesFit(value.get("ps"), shape, problem) || !readPieces(value.get("ps"), read.pieces, problem) ||
        !piecesStand(read.pieces, shape, problem) || !madeFits(value.get("ds"), problem) ||
        !readMade(value.get("ds"), read.madePieces, problem) ||
        !madeCounts(read.madePieces, shape, problem)) {
        return false;
    }
    const Value& ts = value.get("ts");
    if (ts.notNil() && ts.getKind() != Value::ARRAY) {
        problem = "\"ts\" is not an array";
        return false;
    }
    for (size_t i = 0; i < ts.size(); ++i) {
        if (!isRecord(ts.at(i), 3)) {
            problem = "a target is not an array of three numbers";
            return false;
        }
    }
    for (const char* key : {"score", "broken_crates", "yinyang"}) {
        if (!isAbsentOrCounter(value.get(key))) {
            problem = std::string("\"") + key + "\" is not a count from 0 to 2^53";
            return false;
        }
    }
    return true;
}

// A board without a piece takes no move, and so no new piece comes either.
bool holdsAPiece(const Value& snapshot) {
    const Value& ps = snapshot.get("ps");
    return ps.getKind() == Value::STRING ? !ps.toString().empty() : ps.size() != 0;
}

bool isSoundGame(const Value& saved, BoardShape shape, std::string& problem) {
    for (const char* side : {"w", "h"}) {
        if (saved.get(side).notNil() && !isSide(saved.get(side))) {
            problem = std::string("\"") + side + "\" is not a board side";
            return false;
        }
    }
    const Value& levelId = saved.get("level_id");
    if (levelId.notNil() && levelId.getKind() != Value::STRING && levelId.getKind() != Value::INTEGER) {
        problem = "\"level_id\" is neither text nor a number";
        return false;
    }
    const Value& episodeId = saved.get("episode_id");
    if (episodeId.notNil() && !tarn::storedInteger(episodeId).has_value()) {
        problem = "\"episode_id\" is not a number";
        return false;
    }
    for (const char* key : {"movesMade", "addedMoves", "score", "broken_crates", "yinyang"}) {
        if (!isAbsentOrCounter(saved.get(key))) {
            problem = std::string("\"") + key + "\" is not a count from 0 to 2^53";
            return false;
        }
    }
    const Value& playTime = saved.get("playTime");
    // Seconds, kept as a float: over 30 years is no time a game was played.
    const double seconds = tarn::storedReal(playTime).value_or(-1.0);
    if (playTime.notNil() && !(seconds >= 0.0 && seconds <= 1e9)) {
        problem = "\"playTime\" is not a time";
        return false;
    }
    // Every snapshot, the history's too, is held to the moves of the whole game: none was taken later.
    shape.mostMade = mostMadeIn(tarn::storedInteger(saved.get("movesMade")).value_or(0), shape.cells());
    if (saved.get("state").getKind() != Value::DICT) {
        problem = "\"state\" is not a dictionary";
        return false;
    }
    if (!isSoundSnapshot(saved.get("state"), shape, problem)) {
        problem = "state: " + problem;
        return false;
    }
    const Value& history = saved.get("history");
    if (history.notNil()) {
        if (history.getKind() != Value::ARRAY) {
            problem = "\"history\" is not an array";
            return false;
        }
        for (size_t i = 0; i < history.size(); ++i) {
            // Each is the board before a move that moved a piece: an undo never brings back a board
            // without one.
            if (isSoundSnapshot(history.at(i), shape, problem) && !holdsAPiece(history.at(i))) {
                problem = "the board holds no piece";
            }
            if (!problem.empty()) {
                problem = "history " + std::to_string(i) + ": " + problem;
                return false;
            }
        }
    }
    return true;
}

} // namespace

// ---- Snapshots
// ---------------------------------------------------------------------------------------------

Value BoardSnapshot::saveToValue() const {
    Value dict(Value::DICT);
    Value ts(Value::ARRAY);
    for (const TargetState& target : contents.targets) {
        ts.push(target.saveToValue());
    }
    dict.set(Value(piecesText(contents.pieces)), "ps");
    dict.set(Value(madeText(contents.madePieces)), "ds");
    dict.set(std::move(ts), "ts");
    dict.set(Value(static_cast<long long>(contents.score)), "score");
    if (contents.brokenCrates) {
        dict.set(Value(static_cast<long long>(*contents.brokenCrates)), "broken_crates");
    }
    if (contents.yinyang) {
        dict.set(Value(static_cast<long long>(*contents.yinyang)), "yinyang");
    }
    return dict;
}

const Value& BoardSnapshot::dictionary() const {
    if (!savedForm) {
        savedForm = std::make_shared<const Value>(saveToValue());
    }
    return *savedForm;
}

BoardSnapshot BoardSnapshot::loadFromValue(const Value& value) {
    Contents snapshot;
    std::string unused;
    readPieces(value.get("ps"), snapshot.pieces, unused);
    readMade(value.get("ds"), snapshot.madePieces, unused);
    const Value& ts = value.get("ts");
    for (size_t i = 0; i < ts.size(); ++i) {
        TargetState target;
        target.loadFromValue(ts.at(i));
        snapshot.targets.push_back(target);
    }
    snapshot.score = value.get("score").asLongLong();
    if (value.get("broken_crates").notNil()) {
        snapshot.brokenCrates = value.get("broken_crates").asLongLong();
    }
    if (value.get("yinyang").notNil()) {
        snapshot.yinyang = value.get("yinyang").asLongLong();
    }
    return BoardSnapshot(std::move(snapshot));
}

// ---- The saved game
// ----------------------------------------------------------------------------------------

Value Board::saveToValue() {
    Value saved(Value::DICT);
    saved.set(Value(kSavedGameVersion), "ver");
    saved.set(Value(width), "w");
    saved.set(Value(height), "h");
    if (level) {
        saved.set(Value(level->id), "level_id");
        saved.set(Value(level->episode ? level->episode->number : 0), "episode_id");
    }
    const BoardSnapshot state = makeSnapshot();
    saved.set(state.saveToValue(), "state");
    Value past(Value::ARRAY);
    for (const BoardSnapshot& snapshot : history) {
        past.push(snapshot.dictionary());
    }
    saved.set(std::move(past), "history");
    saved.set(Value(static_cast<long long>(movesMade)), "movesMade");
    saved.set(Value(static_cast<long long>(addedMoves)), "addedMoves");
    saved.set(Value(static_cast<double>(playTime)), "playTime");
    // The board's counts as its state records them: a pair still sliding together is joined there.
    saved.set(Value(static_cast<long long>(state.getScore())), "score");
    saved.set(Value(static_cast<long long>(state.getBrokenCrates().value_or(0))), "broken_crates");
    saved.set(Value(static_cast<long long>(state.getYinyang().value_or(0))), "yinyang");
    return saved;
}

bool Board::trimSavedGame(Value& saved) {
    if (saved.getKind() != Value::DICT) {
        return false;
    }
    Value& past = saved.get("history");
    if (past.getKind() != Value::ARRAY || past.size() <= kHistoryLimit) {
        return false;
    }
    Value kept(Value::ARRAY);
    for (std::size_t i = past.size() - kHistoryLimit; i < past.size(); ++i) {
        kept.push(std::move(past.at(i)));
    }
    past = std::move(kept);
    return true;
}

namespace {

// The layout of the version, and the version a game of another one has. Otherwise the caller goes on
// with the check.
std::optional<Board::SavedGameCheck> checkLayout(const Value& saved, std::string& problem) {
    problem.clear();
    if (saved.getKind() != Value::DICT) {
        problem = "it is " + saved.kindName() + ", not a dictionary";
        return Board::SavedGameCheck::Unusable;
    }
    // Another version may lay its entries out otherwise: they are not judged here.
    const std::optional<long long> version = tarn::storedInteger(saved.get("ver"));
    if (!version || *version < kOldestSavedGameVersion || *version > kSavedGameVersion) {
        problem = "it is of version \"" + saved.get("ver").toString() + "\", which this game does not read";
        return Board::SavedGameCheck::OtherVersion;
    }
    return std::nullopt;
}

Board::SavedGameCheck checkOnShape(const Value& saved, const BoardShape& shape, std::string& problem) {
    return isSoundGame(saved, shape, problem) ? Board::SavedGameCheck::Usable
                                              : Board::SavedGameCheck::Unusable;
}

} // namespace

Board::SavedGameCheck Board::checkSavedGame(const Value& saved, std::string& problem, Level* onLevel) {
    if (const std::optional<SavedGameCheck> layout = checkLayout(saved, problem)) {
        return *layout;
    }
    BoardShape shape;
    if (onLevel) {
        shape = shapeOf(*onLevel);
    } else if (isSide(saved.get("w"))) {
        shape.side = static_cast<unsigned>(saved.get("w").asLongLong());
    } else if (saved.get("w").isNil() && (saved.get("level_id").isNil() || saved.get("episode_id").isNil())) {
        // Only a level or a side tells where the game is played.
        problem = "it names neither a level (\"level_id\" and \"episode_id\") nor a board side (\"w\")";
        return SavedGameCheck::Unusable;
    }
    return checkOnShape(saved, shape, problem);
}

bool Board::loadFromValue(const Value& saved, std::string* refusal) {
    tarn::log("Board::loadFromValue");
    setup();
    std::string problem;
    auto refuse = [&](const std::string& why) {
        if (refusal) {
            *refusal = why;
        }
        return false;
    };
    // A damaged game is dropped before it is compared with the level, so that one stored on another
    // level is dropped too; then it is judged on this very board: its side and its blocked cells.
    SavedGameCheck check = checkSavedGame(saved, problem);
    if (check == SavedGameCheck::OtherVersion) {
        return refuse(problem);
    }
    if (check == SavedGameCheck::Usable && level && saved.get("level_id").toString() != level->id) {
        tarn::log("Board::loadFromValue error: level_id does not match");
        return refuse("it was stored on another level");
    }
    if (check == SavedGameCheck::Usable) {
        BoardShape shape;
        shape.side = width;
        shape.blocked.assign(shape.cells(), false);
        for (const Cell* cell : cells) {
            shape.blocked[cell->x + cell->y * width] = cell->blocked;
        }
        check = checkOnShape(saved, shape, problem);
    }
    if (check == SavedGameCheck::Unusable) {
        tarn::log("Board::loadFromValue error: %s", problem.c_str());
        dropUnusableSave(saved, problem);
        return refuse(problem);
    }
    // Read from a copy from here on: restoring may win the game, and the win removes the player's
    // "save", which saved may be.
    const Value game = saved;
    // The moves before the board, so that a game its restore wins records and rewards its own.
    movesMade = game.get("movesMade").asLongLong();
    addedMoves = game.get("addedMoves").asLongLong();
    updateMoves();
    restoreSnapshot(BoardSnapshot::loadFromValue(game.get("state")));
    // The last pieces may have vanished in the merges of the move under way when the game was stored.
    // That move would have placed a new piece, and one is placed below; on a level without new pieces
    // no move can ever be made on the board, unless the restore has just won the game.
    if (isEmpty() && !gameOver && level && !level->spawn) {
        problem = "its board holds no piece, and no new piece comes on this level";
        tarn::log("Board::loadFromValue error: %s", problem.c_str());
        dropUnusableSave(saved, problem);
        startGame();
        return refuse(problem);
    }
    const Value& past = game.get("history");
    for (std::size_t i = 0; i < past.size(); ++i) {
        history.push_back(BoardSnapshot::loadFromValue(past.at(i)));
    }
    // A game saved before the history had a bound may hold thousands of snapshots: the latest are kept.
    limitHistory();
    playTime = game.get("playTime").asFloat();
    setScore(game.get("score").asLongLong());
    setBrokenCrates(game.get("broken_crates").asLongLong());
    setYinyang(game.get("yinyang").asLongLong());
    if (isEmpty() && !gameOver) {
        tarn::log("Board::loadFromValue: the saved board holds no piece; a new piece is placed");
        spawnPiece();
    }
    return true;
}

void Board::dropUnusableSave(const Value& saved, const std::string& problem) {
    tarn::log("Saved game: %s; the saved game is dropped", problem.c_str());
    tarn::UserManager* players = tarn::UserManager::instance();
    tarn::User* user = players->getSelectedUser();
    // The player's own "save", or a copy of it, as the game screen resumes from (compared as written:
    // the value type compares no lists or dictionaries).
    const Value* own = user ? &user->getValue("save") : nullptr;
    if (own && (own == &saved || (own->getKind() == saved.getKind() && own->toPlist() == saved.toPlist()))) {
        user->removeValue("save");
        players->save();
    }
}

unsigned Board::savedSide(const Value& saved) {
    const Value& side = saved.getKind() == Value::DICT ? saved.get("w") : Value::sharedNil();
    if (!isSide(side)) {
        tarn::log("Board: the saved game's side \"%s\" is not one of %u to %u; it is not resumed",
                  side.toString().c_str(), Level::kSmallestBoardSize, Level::kLargestBoardSize);
        return 0;
    }
    return static_cast<unsigned>(side.asLongLong());
}
