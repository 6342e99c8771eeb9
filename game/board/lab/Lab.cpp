#include "board/lab/Lab.h"

#include "board/Cell.h"
#include "board/Episode.h"
#include "board/Level.h"
#include "board/Piece.h"

#include "actions/ActionManager.h"
#include "core/Application.h"
#include "core/Config.h"
#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/Scheduler.h"
#include "core/Value.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"
#include "services/Achievements.h"
#include "services/UserManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace level_lab {

namespace {

// Each frame runs the actions in their own sub-steps of 1/120 s, so the frame length changes no
// outcome; three frames per move keep the other passes cheap.
constexpr float kFrame = 0.1f;
constexpr float kSettle = 0.3f;

} // namespace

EndCounter& EndCounter::ofProcess() {
    static EndCounter* const counter = [] {
        auto* made = new EndCounter();
        tarn::AnalyticsClient::instance()->addListener(made);
        return made;
    }();
    return *counter;
}

long long source(const char* name) {
    return tarn::getDataSource(name)->value.asLongLong();
}

Lab::Lab(const std::string& levelFile) {
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    cache.setRenderer(&renderer);
    tarn::BaseRender::setCurrent(&renderer);
    board_tools::StageAtlases::ofProcess().load();
    tarn::Config::instance().load();
    // No player: a win records no result and saves nothing.
    players = std::make_unique<tarn::UserManager>();
    achievements = std::make_unique<tarn::Achievements>("data/achievements.plist");
    tarn::setApplication(&app);
    scene = std::make_shared<tarn::Scene>(&app);
    app.setScene(scene);
    for (Episode* episode : allEpisodes()) {
        for (Level* shipped : episode->levels) {
            if (shipped->path == levelFile) {
                level = shipped;
            }
        }
    }
    if (!level) {
        ownLevel = std::make_unique<Level>(levelFile);
        level = ownLevel.get();
    }
    level->load();
    board = std::make_shared<Board>(level);
    board->setSize(glm::vec2(kSide, kSide));
    scene->addChild(board);
    // The board stays on the staged scene, but without a current application it plays no effects
    // and looks up no HUD: the rules alone, many times faster.
    tarn::setApplication(nullptr);
    settle();
    start = census();
}

Lab::~Lab() {
    board_tools::takeDownStage(board, scene, achievements, players);
}

void Lab::newGame(const uint32_t* seed) {
    board->random.engine = seed ? std::mt19937(*seed) : BoardRandom().engine;
    board->startGame();
    resetScene();
    winsBefore = ends.wins;
    settle();
}

bool Lab::move(char direction) {
    if (board->inputLocked || board->isGameOver()) {
        return false;
    }
    // The board counts every move that moved something; its undo history, which the lab leaves to
    // the board (it keeps positions of its own), stops growing at its bound.
    const int64_t before = board->getMovesMade();
    board_tools::moveByStep(*board, direction);
    if (board->getMovesMade() == before) {
        return false;
    }
    settle();
    return true;
}

bool Lab::canMove(char direction) const {
    switch (direction) {
    case 'L':
        return board->canMoveLeft();
    case 'R':
        return board->canMoveRight();
    case 'U':
        return board->canMoveUp();
    default:
        return board->canMoveDown();
    }
}

Position Lab::save() {
    Position position;
    position.snapshot = board->makeSnapshot();
    position.brokenCrates = source("broken_crates");
    position.yinyang = source("yinyang");
    position.movesMade = board->getMovesMade();
    position.addedMoves = board->getAddedMoves();
    position.engine = board->random.engine;
    return position;
}

void Lab::restore(const Position& position) {
    tarn::getDataSource("broken_crates")->setValue(tarn::Value(position.brokenCrates));
    tarn::getDataSource("yinyang")->setValue(tarn::Value(position.yinyang));
    board->random.engine = position.engine;
    board->restorePosition(position.snapshot, position.movesMade, position.addedMoves);
    resetScene();
    winsBefore = ends.wins;
}

Census Lab::census() const {
    Census c;
    for (Cell* cell : board->cells) {
        c.targets += cell->hasTarget() ? 1 : 0;
        if (!cell->piece) {
            continue;
        }
        const Piece& piece = *cell->piece;
        c.crated += piece.crated;
        c.locked += piece.locked;
        c.iced += piece.iced;
        c.locks += piece.value == Piece::kLock;
        c.keys += piece.value == Piece::kKey;
        c.yin += piece.value == Piece::kYin;
        c.yang += piece.value == Piece::kYang;
    }
    return c;
}

int Lab::freeCells() const {
    int count = 0;
    for (Cell* cell : board->cells) {
        count += cell->isFree() ? 1 : 0;
    }
    return count;
}

long long Lab::towards(const Level::Objective& objective) const {
    if (objective.type == "pieces") {
        auto made = board->getMadePieces().find(objective.pieceValue);
        return made == board->getMadePieces().end() ? 0 : made->second;
    }
    if (objective.type == "score") {
        return source("score");
    }
    if (objective.type == "crates") {
        return source("broken_crates");
    }
    if (objective.type == "yinyang") {
        return source("yinyang");
    }
    return 0;
}

double Lab::progress() const {
    double total = 0.0;
    for (const Level::Objective& objective : level->objectives()) {
        if (objective.count <= 0) {
            continue;
        }
        total += std::min(1.0, static_cast<double>(towards(objective)) / objective.count);
    }
    return total + (start.targets - census().targets);
}

double Lab::promise() const {
    double total = progress();
    for (const Level::Objective& objective : level->objectives()) {
        if (objective.type == "pieces" && objective.count > 0) {
            auto made = board->getMadePieces().find(objective.pieceValue);
            if (made != board->getMadePieces().end() && made->second >= objective.count) {
                continue;
            }
            // The mass of the pieces that could still grow into the value.
            double mass = 0.0;
            for (Cell* cell : board->cells) {
                if (cell->piece && cell->piece->value > 0 && cell->piece->value < objective.pieceValue) {
                    mass += static_cast<double>(cell->piece->value) * cell->piece->value;
                }
            }
            const double v = objective.pieceValue;
            total += 0.9 * std::min(1.0, std::sqrt(mass) / v) / objective.count;
        }
    }
    // Each open target: the best piece not above its value, the nearer the better.
    for (Cell* target : board->cells) {
        if (!target->hasTarget()) {
            continue;
        }
        double best = 0.0;
        for (Cell* cell : board->cells) {
            if (cell->piece && cell->piece->value > 0 && cell->piece->value <= target->target()) {
                const int distance = std::abs(static_cast<int>(cell->x) - static_cast<int>(target->x)) +
                                     std::abs(static_cast<int>(cell->y) - static_cast<int>(target->y));
                best = std::max(best,
                                static_cast<double>(cell->piece->value) / target->target() / (1 + distance));
            }
        }
        total += 0.5 * best;
    }
    // A lock opened counts in full; one still shut by how near its key is.
    const int opened = std::max(0, start.locks - census().locks);
    total += 0.2 * pairCloseness(Piece::kYin, Piece::kYang) + 0.5 * opened +
             (opened ? 0.0 : 0.5 * pairCloseness(Piece::kKey, Piece::kLock));
    return total + 1e-6 * static_cast<double>(source("score")) + 1e-3 * freeCells();
}

std::string Lab::key() const {
    std::string text;
    for (Cell* cell : board->cells) {
        if (cell->piece) {
            const Piece& p = *cell->piece;
            text +=
                std::to_string(p.value) + (p.locked ? "l" : "") + (p.crated ? "c" : "") + (p.iced ? "i" : "");
        }
        text += cell->hasTarget() ? "@," : ",";
    }
    // Two equal boards on the way to a score or to a count of made pieces are different positions
    // while they differ in what they have towards it, or a search that merges them would prove
    // nothing.
    for (const Level::Objective& objective : level->objectives()) {
        if (objective.type == "pieces" || objective.type == "score") {
            text += std::to_string(std::min<long long>(towards(objective), objective.count)) + ";";
        }
    }
    // The spawns to come differ with the engine's state, so two equal boards of different states
    // are different positions: the next draw tells them apart.
    std::mt19937 engine = board->random.engine;
    return text + std::to_string(source("broken_crates")) + "/" + std::to_string(source("yinyang")) + "/" +
           std::to_string(engine());
}

void Lab::strike(Cell* cell) {
    if (!board->sparedByHammer(cell)) {
        cell->hit();
    }
}

double Lab::pairCloseness(int a, int b) const {
    int best = 1000;
    for (Cell* one : board->cells) {
        if (!one->piece || one->piece->value != a) {
            continue;
        }
        for (Cell* other : board->cells) {
            if (other->piece && other->piece->value == b) {
                const int d = std::abs(static_cast<int>(one->x) - static_cast<int>(other->x)) +
                              std::abs(static_cast<int>(one->y) - static_cast<int>(other->y));
                best = std::min(best, d);
            }
        }
    }
    return best >= 1000 ? 0.0 : 1.0 / best;
}

void Lab::settle() {
    float left = kSettle;
    while (left > 1e-6f) {
        const float dt = std::min(left, kFrame);
        tarn::Scheduler::instance().update(dt);
        tarn::ActionManager::instance()->update(dt);
        tarn::EventManager::instance().dispatch();
        left -= dt;
    }
}

void Lab::resetScene() {
    while (!scene->getStateStack().empty()) {
        scene->popState();
    }
    scene->setState("default", 0.0f);
}

} // namespace level_lab
