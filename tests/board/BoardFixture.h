#pragma once

#include "board/Board.h"
#include "board/Cell.h"
#include "board/Level.h"
#include "board/Piece.h"

#include "actions/ActionManager.h"
#include "core/Application.h"
#include "core/Config.h"
#include "core/DataSource.h"
#include "core/ResourceCache.h"
#include "core/Scheduler.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
// effects played on the scene. Found through the resource cache's search folders; nothing else of
// the data folder is shadowed.
inline void addEffectFixtures() {
    static bool added = false;
    if (added) {
        return;
    }
    added = true;
    const char* source = std::getenv("TARN_SOURCE_DIR");
    std::filesystem::path root = source ? std::filesystem::path(source) : std::filesystem::current_path();
    tarn::ResourceCache::instance().searchPaths.push_back((root / "tests/fixtures/board").string());
}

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
    case Piece::kBad: token = "B"; break;
    case Piece::kLock: token = "L"; break;
    case Piece::kKey: token = "K"; break;
    case Piece::kYin: token = "Y"; break;
    case Piece::kYang: token = "N"; break;
    default: token = std::to_string(piece.value);
    }
    if (piece.locked) token += "l";
    if (piece.crated) token += "c";
    if (piece.iced) token += "i";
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

// A scene with a board on it, driven frame by frame with explicit times. The board plays a level
// that starts empty with spawning off, unless a test asks for an endless board or turns it on.
class BoardFixture : public testing::Test {
protected:
    BoardFixture() {
        addEffectFixtures();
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

    // A level of that side with nothing in it and moves enough for any test; the file is missing, so
    // the level keeps what the test sets.
    Level& emptyLevel(unsigned side, bool spawn) {
        level = std::make_unique<Level>("tests/board/900-missing.plist");
        level->setBoardSize(side);
        level->setSpawn(spawn);
        level->setMovesLimit(1000);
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
        if (kind == "B") value = Piece::kBad;
        else if (kind == "L") value = Piece::kLock;
        else if (kind == "K") value = Piece::kKey;
        else if (kind == "Y") value = Piece::kYin;
        else if (kind == "N") value = Piece::kYang;
        else value = std::stoi(kind);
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
    // application's frame does: the scheduler, then the actions.
    void advance(float seconds, float frame = 1.0f / 60.0f) {
        while (seconds > 1e-6f) {
            const float dt = seconds < frame ? seconds : frame;
            tarn::Scheduler::instance().update(dt);
            tarn::ActionManager::instance()->update(dt);
            seconds -= dt;
        }
    }

    // Long enough for any move to settle.
    void settle() { advance(0.3f); }

    static int64_t counter(const char* name) { return tarn::getDataSource(name)->value.asLongLong(); }

    // Whether an effect of that name is on the scene; each played effect stays there for 5 s.
    int effectsPlayed(const std::string& name) const {
        return static_cast<int>(scene->findChildrenByName(name, false).size());
    }

    BoardApp app;
    std::shared_ptr<tarn::Scene> scene;
    std::unique_ptr<Level> level;
    std::shared_ptr<Board> board;
};

} // namespace board_test
