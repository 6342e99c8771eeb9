#include "board/Board.h"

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

// The counters of a game (moves, score, crates) are never negative and stay far below the ends of
// 64 bits, so a restored game can go on adding to them: 2^53, the largest whole number a double holds
// exactly.
constexpr long long kLargestCounter = 1LL << 53;

bool isAbsentOrCounter(const Value& value) {
    return value.isNil() || tarn::storedInteger(value, 0, kLargestCounter).has_value();
}

// An ARRAY whose first count elements are numbers.
bool isRecord(const Value& value, size_t count) {
    if (value.getKind() != Value::ARRAY || value.size() < count) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (!isNumber(value.at(i))) {
            return false;
        }
    }
    return true;
}

// The values a board has pieces for: the five special kinds and the numbers 2 to 8192.
bool isKnownPieceValue(long long value) {
    if (value >= Piece::kYang && value <= Piece::kBad) {
        return true;
    }
    return value >= 2 && value <= 8192 && (value & (value - 1)) == 0;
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
    if (!isKnownPieceValue(value.at(2).asLongLong())) {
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
        if (!isKnownPieceValue(piece.value)) {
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
        if (!isNumberKey(key) || !isNumber(ds.get(key))) {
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

bool isWellFormedGame(const Value& saved, std::string& problem) {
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
    if (saved.get("state").getKind() != Value::DICT) {
        problem = "\"state\" is not a dictionary";
        return false;
    }
    if (!BoardSnapshot::isWellFormed(saved.get("state"), problem)) {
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
            if (history.at(i).getKind() != Value::DICT ||
                !BoardSnapshot::isWellFormed(history.at(i), problem)) {
                problem =
                    "history " + std::to_string(i) + ": " + (problem.empty() ? "not a dictionary" : problem);
                return false;
            }
        }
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
    return true;
}

} // namespace

// ---- Snapshots
// ---------------------------------------------------------------------------------------------

Value BoardSnapshot::saveToValue() const {
    Value dict(Value::DICT);
    Value ts(Value::ARRAY);
    for (const TargetState& target : targets) {
        ts.push(target.saveToValue());
    }
    dict.set(Value(piecesText(pieces)), "ps");
    dict.set(Value(madeText(madePieces)), "ds");
    dict.set(std::move(ts), "ts");
    dict.set(Value(static_cast<long long>(score)), "score");
    if (brokenCrates) {
        dict.set(Value(static_cast<long long>(*brokenCrates)), "broken_crates");
    }
    if (yinyang) {
        dict.set(Value(static_cast<long long>(*yinyang)), "yinyang");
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
    BoardSnapshot snapshot;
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
    return snapshot;
}

bool BoardSnapshot::isWellFormed(const Value& value, std::string& problem) {
    problem.clear();
    if (value.getKind() != Value::DICT) {
        problem = "not a dictionary";
        return false;
    }
    BoardSnapshot read;
    if (!readPieces(value.get("ps"), read.pieces, problem) ||
        !readMade(value.get("ds"), read.madePieces, problem)) {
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

// ---- The saved game
// ----------------------------------------------------------------------------------------

Value Board::saveToValue() {
    Value saved(Value::DICT);
    saved.set(Value(1), "ver");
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
    saved.set(Value(static_cast<long long>(state.score)), "score");
    saved.set(Value(static_cast<long long>(state.brokenCrates.value_or(0))), "broken_crates");
    saved.set(Value(static_cast<long long>(state.yinyang.value_or(0))), "yinyang");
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

Board::SavedGameCheck Board::checkSavedGame(const Value& saved, std::string& problem) {
    problem.clear();
    if (saved.getKind() != Value::DICT) {
        problem = "it is " + saved.kindName() + ", not a dictionary";
        return SavedGameCheck::Unusable;
    }
    // Another version may lay its entries out otherwise: they are not judged here.
    if (tarn::storedInteger(saved.get("ver")) != 1) {
        problem = "it is of version \"" + saved.get("ver").toString() + "\", not 1";
        return SavedGameCheck::OtherVersion;
    }
    return isWellFormedGame(saved, problem) ? SavedGameCheck::Usable : SavedGameCheck::Unusable;
}

bool Board::loadFromValue(const Value& saved) {
    tarn::log("Board::loadFromValue");
    setup();
    std::string problem;
    switch (checkSavedGame(saved, problem)) {
    case SavedGameCheck::Usable:
        break;
    case SavedGameCheck::OtherVersion:
        return false;
    case SavedGameCheck::Unusable:
        tarn::log("Board::loadFromValue error: %s", problem.c_str());
        dropUnusableSave(saved, problem);
        return false;
    }
    if (level && saved.get("level_id").toString() != level->id) {
        tarn::log("Board::loadFromValue error: level_id does not match");
        return false;
    }
    restoreSnapshot(BoardSnapshot::loadFromValue(saved.get("state")));
    // A game saved before the history had a bound may hold thousands of snapshots: the last are kept.
    const Value& past = saved.get("history");
    const std::size_t first = past.size() > kHistoryLimit ? past.size() - kHistoryLimit : 0;
    for (std::size_t i = first; i < past.size(); ++i) {
        history.push_back(BoardSnapshot::loadFromValue(past.at(i)));
    }
    limitHistory();
    movesMade = saved.get("movesMade").asLongLong();
    addedMoves = saved.get("addedMoves").asLongLong();
    updateMoves();
    playTime = saved.get("playTime").asFloat();
    setScore(saved.get("score").asLongLong());
    setBrokenCrates(saved.get("broken_crates").asLongLong());
    setYinyang(saved.get("yinyang").asLongLong());
    return true;
}

void Board::dropUnusableSave(const Value& saved, const std::string& problem) {
    tarn::log("Saved game: %s; the saved game is dropped", problem.c_str());
    tarn::UserManager* players = tarn::UserManager::instance();
    tarn::User* user = players->getSelectedUser();
    if (user && &user->getValue("save") == &saved) {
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
