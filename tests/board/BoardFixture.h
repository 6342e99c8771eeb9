#pragma once

#include "board/Board.h"
#include "board/Cell.h"
#include "board/Level.h"
#include "board/Piece.h"

#include "actions/ActionManager.h"
#include "core/Application.h"
#include "core/Config.h"
#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/Scheduler.h"
#include "core/TempFolder.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"
#include "services/Achievements.h"
#include "services/AnalyticsClient.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace board_test {

// An application that only answers its design size: the board plays its effects on its scene.
class BoardApp : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1000.0f, 1000.0f}; }
    void setup() override {}
};

// The board's effect files, each an empty effect named after its file, so that a test sees which
// effects played on the scene. Found through the resource cache's search folders while this lives;
// nothing else of the data folder is shadowed. The shipped effects an earlier test read (a replay or
// a laboratory run in this process) are forgotten first, so that they cannot stand in for these.
// Afterwards the folder is gone from the search and the effects read from it are forgotten: the
// tests after it see the shipped effects.
class EffectFixtures {
public:
    EffectFixtures() {
        tarn::ResourceCache::instance().clearXmlCache();
        tarn::ResourceCache::instance().searchPaths.push_back(folder());
    }
    ~EffectFixtures() {
        std::vector<std::string>& paths = tarn::ResourceCache::instance().searchPaths;
        const auto added = std::find(paths.rbegin(), paths.rend(), folder());
        if (added != paths.rend()) {
            paths.erase(std::next(added).base());
        }
        tarn::ResourceCache::instance().clearXmlCache();
    }
    EffectFixtures(const EffectFixtures&) = delete;
    EffectFixtures& operator=(const EffectFixtures&) = delete;

private:
    static std::string folder() {
        const char* source = std::getenv("TARN_SOURCE_DIR");
        std::filesystem::path root = source ? std::filesystem::path(source) : std::filesystem::current_path();
        return (root / "tests/fixtures/board").string();
    }
};

// The board's tests play by the rules alone: the configuration they read has no bonus scores,
// rewards or other tuning of the shipped game, so a changed tuning does not change a rule's outcome.
// A test about a configured value loads a configuration of its own.
inline void loadRulesOnlyConfig() {
    const char* source = std::getenv("TARN_SOURCE_DIR");
    std::filesystem::path root = source ? std::filesystem::path(source) : std::filesystem::current_path();
    tarn::Config::instance().load((root / "tests/fixtures/board/config.plist").string());
}

// One piece or cell written as a token: "_" empty, "X" blocked, a number, "B" bad, "L" lock,
// "K" key, "Y" yin, "N" yang; a number or kind may be followed by the overlays "l" (locked),
// "c" (crated) and "i" (iced), e.g. "8lc".
inline std::string tokenOf(const Cell& cell) {
    if (cell.blocked) {
        return "X";
    }
    if (!cell.piece) {
        return "_";
    }
    const Piece& piece = *cell.piece;
    std::string token;
    switch (piece.value) {
    case Piece::kBad:
        token = "B";
        break;
    case Piece::kLock:
        token = "L";
        break;
    case Piece::kKey:
        token = "K";
        break;
    case Piece::kYin:
        token = "Y";
        break;
    case Piece::kYang:
        token = "N";
        break;
    default:
        token = std::to_string(piece.value);
    }
    if (piece.locked)
        token += "l";
    if (piece.crated)
        token += "c";
    if (piece.iced)
        token += "i";
    return token;
}

inline std::vector<std::string> splitTokens(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;) {
        tokens.push_back(token);
    }
    return tokens;
}

inline Level::Objective objective(const char* type, int pieceValue, int count) {
    Level::Objective goal;
    goal.type = type;
    goal.pieceValue = pieceValue;
    goal.count = count;
    return goal;
}

// A scene with a board on it, driven frame by frame with explicit times. The board plays a level
// that starts empty with spawning off, unless a test asks for an endless board or turns it on.
class BoardFixture : public testing::Test {
protected:
    BoardFixture() {
        loadRulesOnlyConfig();
        tarn::setApplication(&app);
        scene = std::make_shared<tarn::Scene>(&app);
        app.setScene(scene);
    }

    ~BoardFixture() override {
        retire();
        scene.reset();
        tarn::setApplication(nullptr);
        tarn::Config::instance().load();
    }

    // A level of that side with nothing in it, moves enough for any test and a goal no test reaches
    // (a level without goals is won at its first test); the file is missing, so the level keeps what
    // the test sets.
    Level& emptyLevel(unsigned side, bool spawn) {
        level = std::make_unique<Level>("tests/board/900-missing.plist");
        level->setBoardSize(side);
        level->setSpawn(spawn);
        level->setMovesLimit(1000);
        Level::Objective unreachable;
        unreachable.type = "score";
        unreachable.count = std::numeric_limits<int>::max();
        level->objectives().push_back(unreachable);
        return *level;
    }

    // Takes the board off the stage, which stops its actions, and off the scene with the effects it
    // played; a board that only left its parent would settle its last move on its own.
    void retire() {
        if (board) {
            board->exitStage();
            scene->removeChild(board);
            board.reset();
        }
        scene->removeAllChildren();
    }

    // Puts the board on the scene (retiring the one there), which starts its game.
    Board& enter(std::shared_ptr<Board> newBoard) {
        retire();
        board = std::move(newBoard);
        scene->addChild(board);
        return *board;
    }

    Board& levelBoard(unsigned side, bool spawn = false) {
        return enter(std::make_shared<Board>(&emptyLevel(side, spawn)));
    }

    // Replaces the board's pieces with the rows, top row first, each a line of tokens (see tokenOf).
    void lay(const std::vector<std::string>& rows) {
        for (Cell* cell : board->cells) {
            cell->setPiece(nullptr);
            cell->setBlocked(false);
        }
        for (unsigned y = 0; y < rows.size(); ++y) {
            std::vector<std::string> tokens = splitTokens(rows[y]);
            for (unsigned x = 0; x < tokens.size(); ++x) {
                put(x, y, tokens[x]);
            }
        }
    }

    void put(unsigned x, unsigned y, const std::string& token) {
        Cell* cell = board->cellAt(x, y);
        ASSERT_NE(cell, nullptr) << x << ", " << y;
        if (token == "X") {
            cell->setBlocked(true);
            return;
        }
        if (token == "_") {
            return;
        }
        size_t flags = token.find_first_of("lci");
        const std::string kind = token.substr(0, flags);
        int value = 0;
        if (kind == "B")
            value = Piece::kBad;
        else if (kind == "L")
            value = Piece::kLock;
        else if (kind == "K")
            value = Piece::kKey;
        else if (kind == "Y")
            value = Piece::kYin;
        else if (kind == "N")
            value = Piece::kYang;
        else
            value = std::stoi(kind);
        std::shared_ptr<Piece> piece = board->createPiece(value);
        cell->setPiece(piece);
        const std::string overlays = flags == std::string::npos ? "" : token.substr(flags);
        piece->setLocked(overlays.find('l') != std::string::npos);
        piece->setCrated(overlays.find('c') != std::string::npos);
        piece->setIced(overlays.find('i') != std::string::npos);
    }

    std::vector<std::string> rows() const {
        std::vector<std::string> result;
        for (unsigned y = 0; y < board->height; ++y) {
            std::string row;
            for (unsigned x = 0; x < board->width; ++x) {
                row += (x ? " " : "") + tokenOf(*board->cellAt(x, y));
            }
            result.push_back(row);
        }
        return result;
    }

    int pieceCount() const {
        int count = 0;
        for (Cell* cell : board->cells) {
            count += cell->piece ? 1 : 0;
        }
        return count;
    }

    // Runs frames of the given length (the last one shorter) for that many seconds, as the
    // application's frame does: the scheduler, the actions, then the queued events. Undelivered, the
    // events of a long game would pile up, and every node leaving the scene searches the queue for its own.
    void advance(float seconds, float frame = 1.0f / 60.0f) {
        while (seconds > 1e-6f) {
            const float dt = seconds < frame ? seconds : frame;
            tarn::Scheduler::instance().update(dt);
            tarn::ActionManager::instance()->update(dt);
            tarn::EventManager::instance().dispatch();
            seconds -= dt;
        }
    }

    // Long enough for any move to settle.
    void settle() { advance(0.3f); }

    static int64_t counter(const char* name) { return tarn::getDataSource(name)->value.asLongLong(); }

    // The pieces of that value the game has made; 0 for a value it never made.
    int madeCount(int value) const {
        const std::map<int, int>& made = board->getMadePieces();
        const auto found = made.find(value);
        return found == made.end() ? 0 : found->second;
    }

    // The board's own game as it stands, stored with these move counters and resumed: the way a game
    // comes to counts its play did not make here (a game stored earlier, on a level whose move limit
    // has changed since).
    void resumeWithMoves(int64_t made, int64_t added = 0) {
        tarn::Value saved = board->saveToValue();
        saved.set(tarn::Value(static_cast<long long>(made)), "movesMade");
        saved.set(tarn::Value(static_cast<long long>(added)), "addedMoves");
        ASSERT_TRUE(board->loadFromValue(saved));
        ASSERT_EQ(board->getMovesMade(), made);
    }

    // Whether an effect of that name is on the scene; each played effect stays there for 5 s.
    int effectsPlayed(const std::string& name) const {
        return static_cast<int>(scene->findChildrenByName(name, false).size());
    }

    // First, so that it goes last.
    EffectFixtures effectFixtures;
    BoardApp app;
    std::shared_ptr<tarn::Scene> scene;
    std::unique_ptr<Level> level;
    std::shared_ptr<Board> board;
};

// Every analytics event the game tracks in this process, for tests to read and clear. The client is
// the process-wide one and keeps its listeners for ever, so the recorder does too.
class EventRecorder : public tarn::AnalyticsListener {
public:
    struct Tracked {
        std::string name;
        std::map<std::string, tarn::Value> parameters;
    };

    static EventRecorder& instance() {
        static EventRecorder* recorder = [] {
            auto* made = new EventRecorder();
            tarn::AnalyticsClient::instance()->addListener(made);
            return made;
        }();
        return *recorder;
    }

    void trackEvent(const std::string& name) override { events.push_back({name, {}}); }
    void trackEvent(const std::string& name, const std::map<std::string, tarn::Value>& parameters) override {
        events.push_back({name, parameters});
    }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const Tracked& event : events) {
            result.push_back(event.name);
        }
        return result;
    }

    std::vector<Tracked> events;
};

// A board whose game reaches a selected player: the profile, the achievements and the rewards of the
// configuration live in a folder of the test's own, and the analytics events are recorded. The
// achievements defined are "50crates" (50), "1kscore" (1000), "secondthoughts" (10) and the level
// progress ones; any other id gets an empty record, which still keeps its completion and count.
class PlayerBoardFixture : public BoardFixture {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_DATA_HOME");
        previousDataHome = previous ? previous : "";
        ::setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
        const std::string definitions = folder.file("achievements.plist");
        tarn_test::writeBytes(definitions, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
  <dict><key>ID</key><string>50crates</string><key>count</key><integer>50</integer></dict>
  <dict><key>ID</key><string>1kscore</string><key>count</key><integer>1000</integer></dict>
  <dict><key>ID</key><string>secondthoughts</string><key>count</key><integer>10</integer></dict>
</array></plist>)");
        const std::string config = folder.file("config.plist");
        tarn_test::writeBytes(config, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>rewards</key><dict>
    <key>win</key><integer>50</integer><key>rewin</key><integer>10</integer><key>move</key><integer>5</integer>
  </dict>
</dict></plist>)");
        tarn::Config::instance().load(config);
        achievements = std::make_unique<tarn::Achievements>(definitions);
        players = std::make_unique<tarn::UserManager>();
        players->addUser("Ann");
        EventRecorder::instance().events.clear();
    }

    void TearDown() override {
        retire();
        achievements.reset();
        players.reset();
        tarn::Config::instance().load();
        ::setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
    }

    tarn::User& player() { return *players->getSelectedUser(); }

    // Reads the profile file again, as the next start of the game does.
    void restartPlayers() {
        players.reset();
        players = std::make_unique<tarn::UserManager>();
    }

    int64_t count(const char* id) { return achievements->getAchievement(id)->getCount(); }
    float completion(const char* id) { return achievements->getAchievement(id)->getCompletion(); }

    // The HUD's "objectives" node on the scene with one entry of each name. The scene's own state
    // switches (win, lose) stop there, so an entry shows the state the board gave it.
    void addObjectiveEntries(const std::vector<std::string>& names) {
        auto objectives = std::make_shared<tarn::Node>();
        objectives->setName("objectives");
        objectives->setStateStop(true);
        for (const std::string& name : names) {
            auto entry = std::make_shared<tarn::Node>();
            entry->setName(name);
            objectives->addChild(entry);
        }
        scene->addChild(objectives);
    }

    std::string entryState(const std::string& name) const {
        std::shared_ptr<tarn::Node> objectives = scene->findNode("objectives");
        std::shared_ptr<tarn::Node> entry = objectives ? objectives->findChild(name, false) : nullptr;
        return entry ? entry->getActiveState() : "(none)";
    }

    static std::string text(const char* source) { return tarn::getDataSource(source)->value.toString(); }

    tarn_test::TempFolder folder;
    std::string previousDataHome;
    std::unique_ptr<tarn::Achievements> achievements;
    std::unique_ptr<tarn::UserManager> players;
};

} // namespace board_test
