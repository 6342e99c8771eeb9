/*
 * Plays a scripted board game without a display and tells its state as one JSON line per step. The
 * replay function parses the arguments, builds a Replay, then for each non-blank input line runs
 * step and passes the text from report to the caller's callback. Building the Replay sets up
 * renderer, config, player, achievements, scene and board in that order, and putting the board on
 * the scene starts the game. Each step ends by running frames, so the report reads a settled
 * board. Wins and losses reach the report through a recorder that listens to analytics and is
 * shared by the replays of the process.
 */
#include "BoardReplay.h"

#include "board/Board.h"
#include "board/Cell.h"
#include "board/Level.h"
#include "board/Piece.h"
#include "board/lab/HeadlessTool.h"

#include "core/Application.h"
#include "core/Config.h"
#include "core/DataSource.h"
#include "core/Value.h"
#include "render/HeadlessRender.h"
#include "scene/Node.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"
#include "services/Achievements.h"
#include "services/AnalyticsClient.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace board_replay {

namespace {

// Longest time step handed to the app in one update, in seconds.
constexpr float kFrame = 1.0f / 60.0f;
// Game time run after the board enters the scene and after each accepted step, so that what the
// step set going has frames to play out before the report reads it.
constexpr float kSettle = 0.3f;
// Side given to both the square app and the board, so the two must stay equal for the board to
// fill the stage.
constexpr float kSide = 1000.0f;

// The ids whose completion the moves set, in value order.
const char* const kFirstAchievements[] = {"first128",  "first256",  "first512",
                                          "first1024", "first2048", "first4096"};
// The achievements the board counts.
const char* const kCountedAchievements[] = {"50crates", "secondthoughts", "explosive"};

// The game's ends as the board reports them to analytics, in order.
class EndRecorder : public tarn::AnalyticsListener {
public:
    // The analytics client keeps its listeners for the process's life: one recorder, never destroyed,
    // serves every replay of the process, each starting it empty.
    static EndRecorder& ofProcess() {
        // The static is initialised once, so the listener is registered a single time however many
        // replays run; registering it again would record each end twice.
        static EndRecorder* const recorder = [] {
            auto* made = new EndRecorder();
            tarn::AnalyticsClient::instance()->addListener(made);
            return made;
        }();
        return *recorder;
    }

    // An event without parameters is ignored: the ends looked for here arrive through the other
    // overload.
    void trackEvent(const std::string&) override {}
    // A win adds to both lists and a loss only to ends, so winMoves has one entry per "win" in
    // ends. Other event names are dropped.
    void trackEvent(const std::string& name, const std::map<std::string, tarn::Value>& parameters) override {
        if (name == "winLevel") {
            ends.push_back("win");
            auto moves = parameters.find("moves");
            // A win event without a "moves" parameter still gets an entry, as 0, which keeps the
            // two lists in step.
            winMoves.push_back(moves == parameters.end() ? 0 : moves->second.asLongLong());
        } else if (name == "loseLevel") {
            ends.push_back("lose");
        } else if (name == "loseLevelMovesLimitExpired") {
            ends.push_back("lose_no_turns");
        }
    }
    std::vector<std::string> ends;
    // The moves made when each win was found.
    std::vector<long long> winMoves;
};

// One win as reported: the move count comes from the analytics event, the three rewards from the
// data sources read after the step that won.
struct Win {
    long long movesMade;
    long long winReward;
    long long movesReward;
    long long reward;
};

// The parsed arguments. An empty levelFile or an endless of 0 means not given, and parse lets
// through exactly one of the two. The optional numbers keep "not given" apart from an explicit 0.
struct Options {
    std::string levelFile;
    unsigned endless = 0;
    std::string configFile;
    std::optional<long long> gold;
    std::optional<long long> hammers;
    std::optional<long long> levelResult;
};

// An argument the tool cannot take: the run ends with the problem and the usage told.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Never returns, which lets number end without a return value after calling it. The exception is
// caught in replay.
[[noreturn]] void usage(const std::string& problem) {
    throw UsageError(problem);
}

// Accepts the text only when the conversion used all of it: "12" gives 12, while "12x" uses 2 of 3
// characters and is rejected.
long long number(const std::string& option, const std::string& text) {
    try {
        size_t used = 0;
        const long long value = std::stoll(text, &used);
        if (used == text.size()) {
            return value;
        }
    } catch (const std::exception&) {
    }
    // Reached for trailing characters as well as for text that std::stoll throws on, such as an
    // empty or out-of-range one. It stands outside the try block because the catch there would
    // swallow UsageError too.
    usage(option + " needs a whole number, not \"" + text + "\"");
}

Options parse(const std::vector<std::string>& arguments) {
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Options come in pairs, so this check precedes the name check: a lone last option is told
        // to need a value even if its name is unknown.
        if (i + 1 >= arguments.size()) {
            usage(option + " needs a value");
        }
        // Steps past the value, so the loop's own increment lands on the next option. A repeated
        // option overwrites the earlier value.
        const std::string& value = arguments[++i];
        if (option == "--level") {
            options.levelFile = value;
        } else if (option == "--endless") {
            options.endless = static_cast<unsigned>(number(option, value));
        } else if (option == "--config") {
            options.configFile = value;
        } else if (option == "--gold") {
            options.gold = number(option, value);
        } else if (option == "--hammers") {
            options.hammers = number(option, value);
        } else if (option == "--level-result") {
            options.levelResult = number(option, value);
        } else {
            usage("unknown option " + option);
        }
    }
    // Equal sides mean both or neither were given. With no arguments it compares true with true,
    // with a file and --endless 4 false with false, and both cases are rejected. --endless 0
    // counts as not given.
    if (options.levelFile.empty() == (options.endless == 0)) {
        usage("give either --level FILE or --endless N");
    }
    return options;
}

// Wraps the text in quotes and puts a backslash before each quote or backslash, so a"b comes out
// as "a\"b".
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// A data source as JSON: numbers and booleans as such, NIL as null, anything else as text.
std::string json(const tarn::Value& value) {
    switch (value.getKind()) {
    case tarn::Value::NIL:
        return "null";
    case tarn::Value::INTEGER:
        return std::to_string(value.asLongLong());
    case tarn::Value::BOOL:
        return value.asBool() ? "true" : "false";
    case tarn::Value::REAL: {
        // The stream's default format keeps six significant digits, so 0.12345678 is reported as
        // 0.123457.
        std::ostringstream out;
        out << value.asDouble();
        return out.str();
    }
    default:
        return quoted(value.toString());
    }
}

std::string source(const char* name) {
    return json(tarn::getDataSource(name)->value);
}

// The number itself, for values kept in a Win; source gives the JSON text instead.
long long sourceNumber(const char* name) {
    return tarn::getDataSource(name)->value.asLongLong();
}

// "." empty, "#" blocked (then the piece on it, if any), the value, then L, C, I for locked,
// crated, iced.
std::string token(const Cell& cell) {
    // A blocked cell holding a locked 8 gives "#8L", a free cell with a crated and iced 4 gives
    // "4CI", and a blocked cell without a piece gives just "#".
    std::string text = cell.blocked ? "#" : "";
    if (!cell.piece) {
        return text.empty() ? "." : text;
    }
    const Piece& piece = *cell.piece;
    text += std::to_string(piece.value);
    if (piece.locked)
        text += "L";
    if (piece.crated)
        text += "C";
    if (piece.iced)
        text += "I";
    return text;
}

// The scene's "objectives" node with one entry per objective of the level and one per target, named
// as the board looks them up, their counts published.
void addObjectiveEntries(tarn::Scene& scene, Level* level) {
    auto objectives = std::make_shared<tarn::Node>();
    objectives->setName("objectives");
    scene.addChild(objectives);
    // An endless game has no level: the node exists but stays empty.
    if (!level) {
        return;
    }
    auto add = [&](const std::string& name) {
        auto entry = std::make_shared<tarn::Node>();
        entry->setName(name);
        objectives->addChild(entry);
        // Captured after the name is set and the entry hangs under its parent, so the default
        // state is that of the finished entry.
        entry->captureDefaultState(true);
    };
    for (const Level::Objective& objective : level->objectives()) {
        std::string name;
        if (objective.type == "pieces") {
            name = "obj_value_" + std::to_string(objective.pieceValue);
        } else if (objective.type == "score") {
            name = "obj_score";
        } else if (objective.type == "crates") {
            name = "obj_broken_crates";
        } else if (objective.type == "yinyang") {
            name = "obj_yinyang";
        } else {
            // An objective of another type gets neither an entry nor a published count.
            continue;
        }
        add(name);
        // The count is published as text, under the same name as the node.
        tarn::getDataSource(name)->setValue(tarn::Value(std::to_string(objective.count)));
    }
    for (const TargetState& target : level->targets()) {
        add("obj_target_" + std::to_string(target.value));
    }
}

class Replay {
public:
    Replay(const Options& options, const std::string& dataFolder) {
        // The recorder outlives each replay, so the ends of an earlier one must be dropped before
        // this game can report its own.
        recorder.ends.clear();
        recorder.winMoves.clear();
        tarn::ResourceCache& cache = tarn::ResourceCache::instance();
        cache.setRenderer(&renderer);
        tarn::BaseRender::setCurrent(&renderer);
        board_tools::StageAtlases::ofProcess().load();
        if (options.configFile.empty()) {
            tarn::Config::instance().load();
        } else {
            tarn::Config::instance().load(options.configFile);
        }

        // The achievement definitions are written to a file because Achievements is built from a
        // path. The stream is a temporary, closed at the end of its statement, so the text is on
        // file before it is read below. The IDs must match kCountedAchievements, whose counts the
        // report looks up.
        const std::string definitions = dataFolder + "/achievements.plist";
        std::ofstream(definitions) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
  <dict><key>ID</key><string>50crates</string><key>count</key><integer>50</integer></dict>
  <dict><key>ID</key><string>secondthoughts</string><key>count</key><integer>10</integer></dict>
  <dict><key>ID</key><string>explosive</string><key>count</key><integer>100</integer></dict>
</array></plist>)";
        players = std::make_unique<tarn::UserManager>();
        achievements = std::make_unique<tarn::Achievements>(definitions);
        players->addUser("Replay");
        tarn::User& player = *players->getSelectedUser();
        // Both balances are set even when no option was given, so the game starts from 0 rather
        // than from whatever a new user holds.
        player.getResourceCounter("gold").setAmount(options.gold.value_or(0));
        player.getResourceCounter("hammer").setAmount(options.hammers.value_or(0));

        tarn::setApplication(&app);
        scene = std::make_shared<tarn::Scene>(&app);
        app.setScene(scene);
        if (!options.levelFile.empty()) {
            level = std::make_unique<Level>(options.levelFile);
            // Stored under the level's id before the board is built; report reads the result back
            // with the same key.
            if (options.levelResult) {
                player.getOrCreate("levelResults", tarn::Value::DICT)
                    .set(tarn::Value(*options.levelResult), level->id);
            }
            board = std::make_shared<Board>(level.get());
        } else {
            board = std::make_shared<Board>(options.endless);
        }
        // The entries must be in the scene before the board is added, since adding it starts the
        // game and the board looks them up by name.
        addObjectiveEntries(*scene, level.get());
        board->setSize(glm::vec2(kSide, kSide));
        // On the stage, the board starts its game.
        scene->addChild(board);
        advance(kSettle);
    }

    // Runs before the members are destroyed. Among these, board is declared after level and so
    // goes first, which matters because the board was built with a raw pointer to the level.
    ~Replay() { board_tools::takeDownStage(board, scene, achievements, players); }

    // Runs one step and its frames; false for a line that is no step.
    bool step(const std::string& line, std::string& outcome) {
        // Each branch sets the outcome and falls through to the shared end. A malformed line
        // returns false early, without settling or recording, and replay then stops.
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "L" || command == "R" || command == "U" || command == "D") {
            outcome = move(command[0]);
        } else if (command == "undo") {
            outcome = board->undo() ? "undone" : "refused";
        } else if (command == "hammer") {
            unsigned x = 0;
            unsigned y = 0;
            // Two readable coordinates that name an existing cell are required, so hammer can use
            // the cell without a null check.
            if (!(in >> x >> y) || !board->cellAt(x, y)) {
                return false;
            }
            outcome = hammer(x, y);
        } else if (command == "hammerOff") {
            // Read before the mode is cleared, to tell a real switch-off from one that changed
            // nothing.
            outcome = board->hammerMode ? "off" : "noop";
            board->setHammerMode(false);
        } else if (command == "addMoves") {
            long long moves = 0;
            // Moves can be added only in a level game; in an endless one the line counts as no
            // step.
            if (!(in >> moves) || !level) {
                return false;
            }
            board->addMoves(moves);
            outcome = "added";
        } else if (command == "checkEnd") {
            board->checkEnd();
            outcome = "checked";
        } else if (command == "wait") {
            float seconds = 0.0f;
            if (!(in >> seconds) || seconds < 0.0f) {
                return false;
            }
            // The settling time below comes on top: "wait 1" runs 1.3 seconds in all.
            advance(seconds);
            outcome = "noop";
        } else {
            return false;
        }
        advance(kSettle);
        // Must follow the frames, so that a win found during them is recorded before the report
        // and before a later one can replace the published rewards.
        recordWins();
        return true;
    }

    // Reads the state without advancing the game. Ends and wins are cumulative: each line repeats
    // those of the earlier steps. Rows run from y 0 upwards, with the cells of a row parted by
    // spaces.
    std::string report(const std::string& line, const std::string& outcome) {
        std::ostringstream out;
        out << "{\"step\":" << quoted(line) << ",\"outcome\":" << quoted(outcome) << ",\"board\":[";
        for (unsigned y = 0; y < board->height; ++y) {
            out << (y ? "," : "") << "\"";
            for (unsigned x = 0; x < board->width; ++x) {
                out << (x ? " " : "") << token(*board->cellAt(x, y));
            }
            out << "\"";
        }
        out << "],\"targets\":[";
        bool first = true;
        for (Cell* cell : board->cells) {
            if (cell->hasTarget()) {
                out << (first ? "" : ",") << "[" << cell->x << "," << cell->y << "," << cell->target() << "]";
                first = false;
            }
        }
        out << "],\"score\":" << source("score") << ",\"madePieces\":{";
        first = true;
        for (const auto& [value, count] : board->getMadePieces()) {
            out << (first ? "" : ",") << "\"" << value << "\":" << count;
            first = false;
        }
        out << "},\"brokenCrates\":" << source("broken_crates") << ",\"yinyang\":" << source("yinyang")
            << ",\"movesMade\":" << board->getMovesMade() << ",\"addedMoves\":" << board->getAddedMoves()
            << ",\"movesLeft\":" << (level ? source("movesLeft") : "null")
            << ",\"historySize\":" << board->getHistory().size()
            << ",\"gameOver\":" << flag(board->isGameOver())
            << ",\"inputLocked\":" << flag(board->inputLocked)
            << ",\"hammerMode\":" << flag(board->hammerMode) << ",\"ends\":[";
        for (size_t i = 0; i < recorder.ends.size(); ++i) {
            out << (i ? "," : "") << quoted(recorder.ends[i]);
        }
        out << "],\"wins\":[";
        for (size_t i = 0; i < wins.size(); ++i) {
            const Win& win = wins[i];
            out << (i ? "," : "") << "{\"movesMade\":" << win.movesMade << ",\"winReward\":" << win.winReward
                << ",\"movesReward\":" << win.movesReward << ",\"reward\":" << win.reward << "}";
        }
        tarn::User& player = *players->getSelectedUser();
        out << "],\"levelResult\":";
        if (level) {
            out << json(player.getOrCreate("levelResults", tarn::Value::DICT).get(level->id));
        } else {
            out << "null";
        }
        out << ",\"gold\":" << player.getResourceCounter("gold").getAmount()
            << ",\"hammers\":" << player.getResourceCounter("hammer").getAmount() << ",\"achievements\":{";
        first = true;
        for (const char* id : kFirstAchievements) {
            out << (first ? "" : ",") << "\"" << id
                << "\":" << achievements->getAchievement(id)->getCompletion();
            first = false;
        }
        // The comma is written without a check because the list above is never empty.
        for (const char* id : kCountedAchievements) {
            out << ",\"" << id << "\":" << achievements->getAchievement(id)->getCount();
        }
        out << "}}";
        return out.str();
    }

private:
    static const char* flag(bool on) { return on ? "true" : "false"; }

    std::string move(char direction) {
        // Judged before the move, as the move itself may end the game or lock input. The direction
        // is still sent to the board, so a refusal is exercised on the board and any change it
        // made would show in the report.
        if (board->inputLocked || board->isGameOver() || board->outOfMoves() || board->hammerMode) {
            board_tools::moveByStep(*board, direction);
            return "refused";
        }
        const int64_t before = board->getMovesMade();
        board_tools::moveByStep(*board, direction);
        // Only a move that changed the board is counted.
        return board->getMovesMade() > before ? "moved" : "nomove";
    }

    // Hammer mode on when it is off, then a click on the cell's button through the scene's routing,
    // delivered by the next frame.
    std::string hammer(unsigned x, unsigned y) {
        if (!board->hammerMode) {
            board->setHammerMode(true);
            // The board may decline the mode; no click is sent then.
            if (!board->hammerMode) {
                return "denied";
            }
            // The buttons' matrices for the hit test.
            scene->render();
        }
        Cell* cell = board->cellAt(x, y);
        // Read before the click, since a strike may take the piece away.
        const bool filled = static_cast<bool>(cell->piece);
        const glm::vec2 point = glm::vec2(cell->getWorldCenter());
        scene->pointerDown(point);
        scene->pointerUp(point);
        app.update(kFrame);
        if (!filled) {
            return "empty";
        }
        // The mode tells the result: still on after the click means the piece was spared, switched
        // off means it was struck.
        return board->hammerMode ? "spared" : "struck";
    }

    // The frames of the game for that long, each at most 1/60 s.
    void advance(float seconds) {
        // For 0.02 s this runs one frame of 1/60 s and one of about 0.0033 s. The small threshold
        // stops float rounding left from the subtractions from adding a nearly empty frame.
        while (seconds > 1e-6f) {
            const float dt = seconds < kFrame ? seconds : kFrame;
            app.update(dt);
            seconds -= dt;
        }
    }

    // A win publishes its rewards as it is found: a step finds at most one, as the game is over then.
    void recordWins() {
        // The size of wins is the index of the first win not yet copied: with one copied and two
        // recorded, entry 1 is taken next. With nothing new the loop does not run.
        while (wins.size() < recorder.winMoves.size()) {
            wins.push_back({recorder.winMoves[wins.size()], sourceNumber("winReward"),
                            sourceNumber("movesReward"), sourceNumber("reward")});
        }
    }

    tarn::HeadlessRender renderer;
    board_tools::SquareApp app{kSide};
    EndRecorder& recorder = EndRecorder::ofProcess();
    std::unique_ptr<tarn::UserManager> players;
    std::unique_ptr<tarn::Achievements> achievements;
    std::shared_ptr<tarn::Scene> scene;
    std::unique_ptr<Level> level;
    std::shared_ptr<Board> board;
    std::vector<Win> wins;
};

} // namespace

int replay(const std::vector<std::string>& arguments, std::istream& steps,
           const std::function<void(const std::string&)>& line, std::ostream& errors) {
    Options options;
    try {
        // Bad arguments end here with status 2, before any of the game is set up.
        options = parse(arguments);
    } catch (const UsageError& problem) {
        errors << "board_replay: " << problem.what()
               << "\nusage: board_replay (--level FILE | --endless N) [--config FILE] [--gold N] "
                  "[--hammers N] [--level-result N] < steps\n";
        return 2;
    }
    // Declared before the replay and so destroyed after it: the folder outlasts the objects built
    // from its files.
    board_tools::DataFolder folder("board-replay");
    Replay replay(options, folder.path);
    std::string step;
    while (std::getline(steps, step)) {
        // Blank lines are skipped and produce no report, so reports match the non-blank lines one
        // to one.
        if (step.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        // Drops the carriage return of a Windows line ending and trailing spaces, because the line
        // is echoed in the report: "L \r" is reported as "L".
        while (!step.empty() && (step.back() == '\r' || step.back() == ' ')) {
            step.pop_back();
        }
        std::string outcome;
        if (!replay.step(step, outcome)) {
            errors << "board_replay: not a step: " << step << "\n";
            // The first bad line stops the run; reports of the steps before it have already been
            // handed out.
            return 2;
        }
        line(replay.report(step, outcome));
    }
    return 0;
}

} // namespace board_replay
