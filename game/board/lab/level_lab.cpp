// level_lab: the level laboratory. Plays one level file headless on the game's own Board (its real
// rules, actions and configuration, each move settled by the game's frames; the game decides every win
// and loss, the move limit included) and reports:
//  - the win rates of simple players over many games, each from two starts (below): "random" moves in
//    any direction that moves something; "greedy" makes the move that does most for the objectives,
//    then for the score, then leaves the most free cells (ties broken at random), judging each move on
//    the board it leaves before the new piece appears, as a player must (the variant that judges after
//    the spawn, which no player can see beforehand, is printed with --variants); "two keys" presses one
//    of two keys at random, for each pair of keys (the pair that wins most is reported);
//  - for the greedy player's wins, how often each mechanic on the level was used (crates broken, the
//    lock opened, chains broken, ice melted, yin and yang joined, targets filled), and after how many
//    moves it won when it plays on past the limit (so a limit can be read off: "greedy at limit N");
//  - the shortest winning move list from the game's own start, by a beam search made wider (three
//    times each time) until the shortest win stops falling;
//  - the share of spawn sequences that can still be won within the limit (a win found by a narrower
//    search from each sequence proves it, so the share is a lower bound);
//  - for a level without new pieces, whether mashing one or two keys wins it;
//  - whether one hammer strike can leave the objectives out of reach for good.
//
// Spawns follow from the moves: every board draws from a Mersenne Twister with a fixed seed (see
// BoardRandom), so every entry of a level from the map starts the same sequence and a move list found
// from that start replays exactly, spawn for spawn (a restart inside the game continues the sequence,
// so lists are for a fresh entry). Each game is therefore played from the game's own start and again
// from other spawns, with the board's engine seeded by the run's --seed plus the game's index, so that
// the rates say both how the level plays on a first attempt and how it plays for anyone. Run it from
// the repository root (the data folder is read from there).
//
//   level_lab LEVEL.plist [--games N] [--seed S] [--beam W] [--max-beam W] [--sequences N]
//             [--sequence-beam W] [--limit N] [--players LIST] [--variants] [--write-moves] [--row]
//
// --beam and --max-beam bound the widths of the shortest-win search; --sequences and --sequence-beam
// the spawn sequences tried and the width searched in each; --players plays only the players named
// ("random,greedy,two-keys", the default). --limit plays the level as if its move
// limit were N (for choosing a limit). --row prints one line of the table that "make levels-report"
// builds; --write-moves writes the winning list beside the level ("NNN.moves", one step a line),
// checked by replaying it from a fresh start first. The exit status is 1 when no winning list within
// the limit was found or it does not replay.

#include "board/Board.h"
#include "board/Cell.h"
#include "board/Episode.h"
#include "board/Level.h"
#include "board/Piece.h"
#include "board/lab/HeadlessTool.h"

#include "actions/ActionManager.h"
#include "core/Application.h"
#include "core/Config.h"
#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/Scheduler.h"
#include "core/Value.h"
#include "render/HeadlessRender.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"
#include "services/Achievements.h"
#include "services/AnalyticsClient.h"
#include "services/UserManager.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

// Each frame runs the actions in their own sub-steps of 1/120 s, so the frame length changes no
// outcome; three frames per move keep the other passes cheap.
constexpr float kFrame = 0.1f;
constexpr float kSettle = 0.3f;
constexpr float kSide = 1000.0f;
const char kDirections[] = {'L', 'R', 'U', 'D'};

// Counts the game's ends as the board reports them.
class EndCounter : public tarn::AnalyticsListener {
public:
    void trackEvent(const std::string&) override {}
    void trackEvent(const std::string& name, const std::map<std::string, tarn::Value>&) override {
        if (name == "winLevel") {
            ++wins;
        }
    }
    long wins = 0;
};

long long source(const char* name) {
    return tarn::getDataSource(name)->value.asLongLong();
}

// Everything a move changes, so that a game can be taken back to a settled position: the board's
// own snapshot plus what it leaves out (the counters, the moves and the random engine).
struct Position {
    BoardSnapshot snapshot;
    long long brokenCrates = 0;
    long long yinyang = 0;
    int64_t movesMade = 0;
    int64_t addedMoves = 0;
    std::mt19937 engine;
};

// What is on the board that the mechanics act on.
struct Census {
    int crated = 0;
    int locked = 0;
    int iced = 0;
    int locks = 0;
    int targets = 0;
    int yin = 0;
    int yang = 0;
    int keys = 0;
};

// The level on a board of its own, on a scene of the application's, driven frame by frame.
class Lab {
public:
    explicit Lab(const std::string& levelFile) {
        tarn::ResourceCache& cache = tarn::ResourceCache::instance();
        cache.setRenderer(&renderer);
        tarn::BaseRender::setCurrent(&renderer);
        cache.loadAtlas("theme_flat.xml");
        cache.loadAtlas("effects.xml");
        tarn::Config::instance().load();
        tarn::AnalyticsClient::instance()->addListener(&ends);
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

    ~Lab() {
        board->exitStage();
        scene->removeAllChildren();
        board.reset();
        scene.reset();
        tarn::setApplication(nullptr);
        achievements.reset();
        players.reset();
        tarn::BaseRender::setCurrent(nullptr);
        tarn::ResourceCache::instance().setRenderer(nullptr);
    }

    // A new game as entering the level starts it: the game's own spawns, or those of the seed.
    void newGame(const uint32_t* seed) {
        board->random.engine = seed ? std::mt19937(*seed) : BoardRandom().engine;
        board->startGame();
        board->history.clear();
        resetScene();
        winsBefore = ends.wins;
        settle();
    }

    // One step as a player makes it: the move, then the frames until it has settled. False when the
    // move was refused or moved nothing.
    bool move(char direction) {
        if (board->inputLocked || board->gameOver) {
            return false;
        }
        const size_t before = board->history.size();
        board_tools::moveByStep(*board, direction);
        if (board->history.size() == before) {
            return false;
        }
        settle();
        // The history is the undo's; the lab keeps its own positions.
        board->history.clear();
        return true;
    }

    bool canMove(char direction) const {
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

    bool over() const { return board->gameOver; }
    bool won() const { return ends.wins > winsBefore; }

    Position save() {
        Position position;
        position.snapshot = board->makeSnapshot();
        position.brokenCrates = source("broken_crates");
        position.yinyang = source("yinyang");
        position.movesMade = board->movesMade;
        position.addedMoves = board->addedMoves;
        position.engine = board->random.engine;
        return position;
    }

    void restore(const Position& position) {
        tarn::getDataSource("broken_crates")->setValue(tarn::Value(position.brokenCrates));
        tarn::getDataSource("yinyang")->setValue(tarn::Value(position.yinyang));
        board->movesMade = position.movesMade;
        board->addedMoves = position.addedMoves;
        board->gameOver = false;
        board->inputLocked = false;
        board->random.engine = position.engine;
        board->restoreSnapshot(position.snapshot);
        board->updateMoves();
        resetScene();
        winsBefore = ends.wins;
    }

    Census census() const {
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

    int freeCells() const {
        int count = 0;
        for (Cell* cell : board->cells) {
            count += cell->isFree() ? 1 : 0;
        }
        return count;
    }

    // How far the game is towards its objectives: each objective and target counts up to 1.
    double progress() const {
        double total = 0.0;
        for (const Level::Objective& objective : level->objectives()) {
            if (objective.count <= 0) {
                continue;
            }
            double have = 0.0;
            if (objective.type == "pieces") {
                auto made = board->madePieces.find(objective.pieceValue);
                have = made == board->madePieces.end() ? 0 : made->second;
            } else if (objective.type == "score") {
                have = static_cast<double>(source("score"));
            } else if (objective.type == "crates") {
                have = static_cast<double>(source("broken_crates"));
            } else if (objective.type == "yinyang") {
                have = static_cast<double>(source("yinyang"));
            }
            total += std::min(1.0, have / objective.count);
        }
        return total + (start.targets - census().targets);
    }

    // The beam's guide: progress, plus how close the board is to the next step of each objective.
    double promise() const {
        double total = progress();
        for (const Level::Objective& objective : level->objectives()) {
            if (objective.type == "pieces" && objective.count > 0) {
                auto made = board->madePieces.find(objective.pieceValue);
                if (made != board->madePieces.end() && made->second >= objective.count) {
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
                    best = std::max(best, static_cast<double>(cell->piece->value) / target->target() /
                                              (1 + distance));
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

    std::string key() const {
        std::string text;
        for (Cell* cell : board->cells) {
            if (cell->piece) {
                const Piece& p = *cell->piece;
                text += std::to_string(p.value) + (p.locked ? "l" : "") + (p.crated ? "c" : "") +
                        (p.iced ? "i" : "");
            }
            text += cell->hasTarget() ? "@," : ",";
        }
        // The spawns to come differ with the engine's state, so two equal boards of different states
        // are different positions: the next draw tells them apart.
        std::mt19937 engine = board->random.engine;
        return text + std::to_string(source("broken_crates")) + "/" + std::to_string(source("yinyang")) +
               "/" + std::to_string(engine());
    }

    // The hammer's blow on the piece of a cell, as the hammer gives it: a piece the board spares
    // (a yin or a yang that an open goal still needs) is not struck.
    void strike(Cell* cell) {
        if (!board->sparedByHammer(cell)) {
            cell->hit();
        }
    }

    Level* level = nullptr;
    std::shared_ptr<Board> board;
    Census start;

private:
    // 1 when the nearest two pieces of the kinds sit side by side, falling with their distance.
    double pairCloseness(int a, int b) const {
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

    void settle() {
        float left = kSettle;
        while (left > 1e-6f) {
            const float dt = std::min(left, kFrame);
            tarn::Scheduler::instance().update(dt);
            tarn::ActionManager::instance()->update(dt);
            tarn::EventManager::instance().dispatch();
            left -= dt;
        }
    }

    // The end states the board sets on the scene go; the effects it played run out on their own.
    void resetScene() {
        while (!scene->getStateStack().empty()) {
            scene->popState();
        }
        scene->setState("default", 0.0f);
    }

    tarn::HeadlessRender renderer;
    board_tools::SquareApp app{kSide};
    // Never destroyed: the analytics client keeps its listeners for the process's life.
    EndCounter& ends = *new EndCounter();
    long winsBefore = 0;
    std::unique_ptr<tarn::UserManager> players;
    std::unique_ptr<tarn::Achievements> achievements;
    std::shared_ptr<tarn::Scene> scene;
    std::unique_ptr<Level> ownLevel;
};

// ---- The players ------------------------------------------------------------------------------------

// Where a game's spawns come from: the game's own start, which every entry from the map gives (the
// board's fixed seed), or the engine seeded with a number of the game's, as a restart inside the game
// continues the sequence somewhere else.
struct Start {
    bool fixed = true;
    uint32_t seed = 0;
    const uint32_t* engineSeed() const { return fixed ? nullptr : &seed; }
};

struct GameResult {
    // Won within the level's own limit, as the game decides it.
    bool won = false;
    // The moves counted when a win came, given moves on top of the limit once it ran out; -1 when the
    // game never came to a win.
    int winMoves = -1;
    Census end;
    long long brokenCrates = 0;
    long long yinyang = 0;
};

std::vector<char> movingDirections(Lab& lab) {
    std::vector<char> directions;
    for (char d : kDirections) {
        if (lab.canMove(d)) {
            directions.push_back(d);
        }
    }
    return directions;
}

// Whether the game is over because the moves ran out (not won, not stuck).
bool lostByLimit(Lab& lab) {
    const Board& board = *lab.board;
    return board.gameOver && !lab.won() && lab.level->movesLimit() + board.addedMoves - board.movesMade <= 0;
}

GameResult finish(Lab& lab, bool lostAtLimit) {
    GameResult result;
    result.won = lab.won() && !lostAtLimit;
    result.winMoves = lab.won() ? static_cast<int>(lab.board->movesMade) : -1;
    result.end = lab.census();
    result.brokenCrates = source("broken_crates");
    result.yinyang = source("yinyang");
    return result;
}

GameResult playRandom(Lab& lab, Start start, uint32_t choiceSeed) {
    std::mt19937 choices(choiceSeed ^ 0x9e3779b9u);
    lab.newGame(start.engineSeed());
    while (!lab.over()) {
        std::vector<char> directions = movingDirections(lab);
        if (directions.empty()) {
            break;
        }
        lab.move(directions[std::uniform_int_distribution<size_t>(0, directions.size() - 1)(choices)]);
    }
    return finish(lab, false);
}

// Presses one of two keys at random each time, as someone does who does not look at the board; a
// key that moves nothing is pressed in vain. The game ends, or neither key moves any more.
bool playTwoKeys(Lab& lab, Start start, uint32_t choiceSeed, const std::string& keys) {
    std::mt19937 choices(choiceSeed ^ 0x27d4eb2fu);
    lab.newGame(start.engineSeed());
    while (!lab.over()) {
        std::vector<char> moving;
        for (char key : keys) {
            if (lab.canMove(key)) {
                moving.push_back(key);
            }
        }
        if (moving.empty()) {
            break;
        }
        const char pressed = keys[std::uniform_int_distribution<size_t>(0, keys.size() - 1)(choices)];
        lab.move(pressed);
    }
    return lab.won();
}

// The greedy player makes the move that does most for the objectives, then for the score, then leaves
// the most free cells (ties broken at random). It judges each move as a player can: on the board the
// move leaves before the new piece appears. The variant that `seesSpawn` names judges the board after
// the spawn, which no player can know beforehand.
//
// It plays under the level's limit and the game's own verdict; when the moves run out it takes more
// (as the second chance gives them) and plays on, so that one game also tells how many moves a win
// needed (moveCap stops a game that never ends).
GameResult playGreedy(Lab& lab, Start start, uint32_t choiceSeed, bool seesSpawn, int moveCap) {
    std::mt19937 choices(choiceSeed ^ 0x85ebca6bu);
    lab.newGame(start.engineSeed());
    Level& level = *lab.level;
    const bool spawns = level.spawn;
    bool lostAtLimit = false;
    int moves = 0;
    while (moves < moveCap) {
        if (lab.over()) {
            if (!lostByLimit(lab)) {
                break;
            }
            lostAtLimit = true;
            lab.board->addMoves(1000000);
        }
        const Position here = lab.save();
        std::vector<char> best;
        double bestProgress = -1.0;
        long long bestScore = 0;
        int bestFree = 0;
        for (char d : movingDirections(lab)) {
            if (!seesSpawn) {
                level.setSpawn(false);
            }
            lab.move(d);
            level.setSpawn(spawns);
            const double progress = lab.won() ? 1e9 : lab.progress();
            const long long score = source("score");
            const int free = lab.freeCells();
            lab.restore(here);
            const bool better = progress > bestProgress + 1e-9 ||
                                (std::fabs(progress - bestProgress) <= 1e-9 &&
                                 (score > bestScore || (score == bestScore && free > bestFree)));
            const bool tie =
                std::fabs(progress - bestProgress) <= 1e-9 && score == bestScore && free == bestFree;
            if (better) {
                best = {d};
                bestProgress = progress;
                bestScore = score;
                bestFree = free;
            } else if (tie) {
                best.push_back(d);
            }
        }
        if (best.empty()) {
            break;
        }
        lab.move(best[std::uniform_int_distribution<size_t>(0, best.size() - 1)(choices)]);
        ++moves;
    }
    return finish(lab, lostAtLimit);
}

// ---- The beam search ----------------------------------------------------------------------------------

struct Node {
    Position position;
    std::string moves;
    double promise = 0.0;
};

// A short winning list from the start, within maxMoves; empty when none was found. The beam keeps the
// `width` most promising positions of each depth, so the first win it meets is the shortest it saw.
std::string beamSearch(Lab& lab, Start start, size_t width, int maxMoves) {
    lab.newGame(start.engineSeed());
    std::vector<Node> beam{{lab.save(), "", 0.0}};
    for (int depth = 0; depth < maxMoves && !beam.empty(); ++depth) {
        std::vector<Node> next;
        std::unordered_set<std::string> seen;
        for (const Node& node : beam) {
            for (char d : kDirections) {
                lab.restore(node.position);
                if (!lab.move(d)) {
                    continue;
                }
                if (lab.won()) {
                    return node.moves + d;
                }
                if (lab.over() || !seen.insert(lab.key()).second) {
                    continue;
                }
                next.push_back({lab.save(), node.moves + d, lab.promise()});
            }
        }
        // The best `width` by promise; the positions are large, so indices are ordered, not nodes.
        std::vector<size_t> order(next.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        const size_t kept = std::min(width, order.size());
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(),
                          [&next](size_t a, size_t b) { return next[a].promise > next[b].promise; });
        beam.clear();
        for (size_t i = 0; i < kept; ++i) {
            beam.push_back(std::move(next[order[i]]));
        }
    }
    return "";
}

// The shortest win from the game's own start, searched ever wider (each width three times the last)
// until two wider searches in a row find nothing shorter, or maxWidth is passed. `width` receives the
// width of the last search; `settled` whether the length stopped falling.
std::string shortestWin(Lab& lab, size_t firstWidth, size_t maxWidth, int maxMoves, size_t& width,
                        bool& settled) {
    std::string best;
    settled = false;
    int unchanged = 0;
    for (width = firstWidth;; width *= 3) {
        const int bound = best.empty() ? maxMoves : static_cast<int>(best.size()) - 1;
        const std::string found = bound > 0 ? beamSearch(lab, Start{}, width, bound) : std::string();
        if (!found.empty()) {
            best = found;
            unchanged = 0;
        } else if (!best.empty()) {
            ++unchanged;
        }
        if (!best.empty() && (unchanged >= 2 || best.size() <= 1)) {
            settled = true;
            return best;
        }
        if (width >= maxWidth) {
            return best;
        }
    }
}

// Replays the list from a fresh start, as the game and the CI test do: true when its last step wins
// and no step before it ends the game.
bool replays(Lab& lab, const std::string& moves) {
    lab.newGame(nullptr);
    for (size_t i = 0; i < moves.size(); ++i) {
        if (lab.over() || !lab.move(moves[i])) {
            return false;
        }
    }
    return lab.won();
}

// ---- Mashing and the hammer ------------------------------------------------------------------------------

// A level without new pieces: the first list of at most `limit` moves over one or two keys that wins.
bool mashWins(Lab& lab, const std::string& keys, int limit, std::string& moves,
              std::unordered_set<std::string>& seen) {
    if (lab.won()) {
        return true;
    }
    if (lab.over() || lab.board->movesMade >= limit ||
        !seen.insert(lab.key() + "#" + std::to_string(lab.board->movesMade)).second) {
        return false;
    }
    const Position here = lab.save();
    for (char d : keys) {
        if (!lab.move(d)) {
            continue;
        }
        moves.push_back(d);
        if (mashWins(lab, keys, limit, moves, seen)) {
            return true;
        }
        moves.pop_back();
        lab.restore(here);
    }
    return false;
}

std::string mashCheck(Lab& lab) {
    const int limit = static_cast<int>(lab.level->movesLimit());
    for (size_t a = 0; a < 4; ++a) {
        for (size_t b = a; b < 4; ++b) {
            std::string keys{kDirections[a]};
            if (b != a) {
                keys += kDirections[b];
            }
            lab.newGame(nullptr);
            std::string moves;
            std::unordered_set<std::string> seen;
            if (mashWins(lab, keys, limit, moves, seen)) {
                return "won by " + moves;
            }
        }
    }
    return "never";
}

// Whether one strike can put the objectives out of reach for good: it removes the last piece of a
// kind that an objective needs and that no spawn brings back (yin or yang for a yin-yang objective;
// the key of a lock that closes off a target), or, on a level without new pieces, any piece at all
// that a winning list needs.
std::string hammerCheck(Lab& lab) {
    Level& level = *lab.level;
    std::set<int> spawned;
    if (level.spawn) {
        for (const Level::SpawnEntry& entry : level.spawns()) {
            if (entry.probability > 0.0f) {
                spawned.insert(entry.pieceValue);
            }
        }
    }
    std::vector<std::string> risks;
    const Census start = lab.start;
    if (level.yinyangObjective() > 0) {
        // The hammer spares a yin or a yang while the goal needs one, so only a kind that no spawn
        // brings back and that the board would let the hammer take is a risk.
        lab.newGame(nullptr);
        for (const int kind : {Piece::kYin, Piece::kYang}) {
            const bool struckAway =
                std::any_of(lab.board->cells.begin(), lab.board->cells.end(), [&](Cell* cell) {
                    return cell->piece && cell->piece->value == kind && !lab.board->sparedByHammer(cell);
                });
            if (!spawned.count(kind) && struckAway) {
                risks.push_back(kind == Piece::kYin ? "yin" : "yang");
            }
        }
    }
    if (start.locks > 0 && start.targets > 0 && !spawned.count(Piece::kKey)) {
        risks.push_back("key");
    }
    if (!level.spawn) {
        // Strike each piece of the start in turn, then search again for a win.
        lab.newGame(nullptr);
        const Position fresh = lab.save();
        for (Cell* cell : lab.board->cells) {
            lab.restore(fresh);
            if (!cell->piece) {
                continue;
            }
            lab.strike(cell);
            const Position struck = lab.save();
            bool winnable = false;
            // Any list within the limit; these levels are small enough for a full search.
            std::string moves;
            std::unordered_set<std::string> seen;
            winnable = mashWins(lab, "LRUD", static_cast<int>(level.movesLimit()), moves, seen);
            lab.restore(struck);
            if (!winnable) {
                risks.push_back("the piece at " + std::to_string(cell->x) + "," + std::to_string(cell->y));
                break;
            }
        }
    }
    if (risks.empty()) {
        return "no";
    }
    std::string text = "yes (";
    for (size_t i = 0; i < risks.size(); ++i) {
        text += (i ? ", " : "") + risks[i];
    }
    return text + ")";
}

// ---- The report -------------------------------------------------------------------------------------------

std::string objectivesText(Level& level) {
    std::string text;
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " + ") + part; };
    for (const Level::Objective& o : level.objectives()) {
        if (o.type == "pieces") {
            add(std::to_string(o.count) + "× " + std::to_string(o.pieceValue));
        } else if (o.type == "score") {
            add("score " + std::to_string(o.count));
        } else if (o.type == "crates") {
            add(std::to_string(o.count) + " crates");
        } else if (o.type == "yinyang") {
            add(std::to_string(o.count) + " yin-yang");
        }
    }
    std::map<int, int> targets;
    for (const TargetState& t : level.targets()) {
        ++targets[t.value];
    }
    for (const auto& [value, count] : targets) {
        add((count > 1 ? std::to_string(count) + "× " : std::string()) + "target " + std::to_string(value));
    }
    if (!level.blockedCells().empty()) {
        add(std::to_string(level.blockedCells().size()) + " blocked");
    }
    if (!level.spawn) {
        add("no new pieces");
    }
    return text;
}

double percent(long part, long whole) {
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

struct Options {
    std::string levelFile;
    long games = 1000;
    uint32_t seed = 1;
    size_t beam = 300;
    size_t maxBeam = 8100;
    long sequences = 200;
    size_t sequenceBeam = 100;
    int64_t limit = 0;
    bool writeMoves = false;
    bool row = false;
    bool variants = false;
    // The players whose games are played: "random", "greedy" and "two-keys".
    std::set<std::string> players{"random", "greedy", "two-keys"};
};

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: level_lab LEVEL.plist [--games N] [--seed S] [--beam W] [--max-beam W] "
                         "[--sequences N] [--sequence-beam W] [--limit N] [--players LIST] [--variants] "
                         "[--write-moves] [--row]\n");
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
            }
            return argv[++i];
        };
        try {
            if (arg == "--games") {
                options.games = std::stol(value());
            } else if (arg == "--seed") {
                options.seed = static_cast<uint32_t>(std::stoul(value()));
            } else if (arg == "--beam") {
                options.beam = std::stoul(value());
            } else if (arg == "--max-beam") {
                options.maxBeam = std::stoul(value());
            } else if (arg == "--sequences") {
                options.sequences = std::stol(value());
            } else if (arg == "--sequence-beam") {
                options.sequenceBeam = std::stoul(value());
            } else if (arg == "--limit") {
                options.limit = std::stoll(value());
            } else if (arg == "--players") {
                options.players.clear();
                std::string list = value() + ",";
                for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos;
                     at = comma + 1) {
                    const std::string name = list.substr(at, comma - at);
                    if (name != "random" && name != "greedy" && name != "two-keys") {
                        usage();
                    }
                    options.players.insert(name);
                }
            } else if (arg == "--variants") {
                options.variants = true;
            } else if (arg == "--write-moves") {
                options.writeMoves = true;
            } else if (arg == "--row") {
                options.row = true;
            } else if (arg.rfind("--", 0) == 0 || !options.levelFile.empty()) {
                usage();
            } else {
                options.levelFile = arg;
            }
        } catch (const std::exception&) {
            usage();
        }
    }
    if (options.levelFile.empty() || options.games < 1 || options.sequences < 0 || options.beam < 1 ||
        options.sequenceBeam < 1) {
        usage();
    }
    options.maxBeam = std::max(options.maxBeam, options.beam);
    return options;
}

std::string movesFileOf(const std::string& levelFile) {
    std::filesystem::path path(levelFile);
    return path.replace_extension(".moves").string();
}

// Win counts of one player from the game's own start and from other spawns.
struct Rates {
    long fixed = 0;
    long other = 0;
    long& of(const Start& start) { return start.fixed ? fixed : other; }
};

std::string bothStarts(const Rates& rates, long games) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f / %.1f %%", percent(rates.fixed, games),
                  percent(rates.other, games));
    return text;
}

int run(const Options& options, std::FILE* out) {
    Lab lab(options.levelFile);
    Level& level = *lab.level;
    if (options.limit > 0) {
        level.setMovesLimit(options.limit);
    }
    const int64_t limit = level.movesLimit();
    const int searchDepth = static_cast<int>(std::max<int64_t>(limit, 1));

    size_t width = 0;
    bool settled = false;
    const std::string winning = shortestWin(lab, options.beam, options.maxBeam, searchDepth, width, settled);
    const bool verified = !winning.empty() && replays(lab, winning);
    if (options.writeMoves && verified) {
        std::ofstream file(movesFileOf(options.levelFile));
        for (char d : winning) {
            file << d << "\n";
        }
    }

    // The pairs of keys someone may press at random; the pair that wins most is reported.
    std::vector<std::string> pairs;
    for (size_t a = 0; a < 4; ++a) {
        for (size_t b = a + 1; b < 4; ++b) {
            pairs.push_back(std::string{kDirections[a], kDirections[b]});
        }
    }
    Rates randomWins;
    Rates greedyWins;
    Rates peekingWins;
    std::vector<Rates> twoKeyWins(pairs.size());
    std::vector<int> greedyWinMoves;
    long greedyOtherWins = 0;
    std::map<std::string, long> used;
    const Census start = lab.start;
    const int moveCap = static_cast<int>(std::max<int64_t>(limit * 3, 60));
    for (long game = 0; game < options.games; ++game) {
        const uint32_t seed = options.seed + static_cast<uint32_t>(game);
        for (const Start from : {Start{true, 0}, Start{false, seed}}) {
            if (options.players.count("random")) {
                randomWins.of(from) += playRandom(lab, from, seed).won;
            }
            for (size_t p = 0; p < pairs.size() && options.players.count("two-keys"); ++p) {
                twoKeyWins[p].of(from) += playTwoKeys(lab, from, seed, pairs[p]);
            }
            if (!options.players.count("greedy")) {
                continue;
            }
            if (options.variants) {
                peekingWins.of(from) += playGreedy(lab, from, seed, true, moveCap).won;
            }
            const GameResult greedy = playGreedy(lab, from, seed, false, moveCap);
            greedyWins.of(from) += greedy.won;
            if (from.fixed) {
                continue;
            }
            if (greedy.winMoves >= 0) {
                greedyWinMoves.push_back(greedy.winMoves);
            }
            if (!greedy.won) {
                continue;
            }
            ++greedyOtherWins;
            used["crates"] += start.crated > 0 && greedy.brokenCrates > 0;
            used["lock"] += start.locks > 0 && greedy.end.locks < start.locks;
            used["chains"] += start.locked > 0 && greedy.end.locked < start.locked;
            used["ice"] += start.iced > 0 && greedy.end.iced < start.iced;
            used["yin-yang"] += (start.yin > 0 || start.yang > 0) && greedy.yinyang > 0;
            used["targets"] += start.targets > 0 && greedy.end.targets == 0;
        }
    }
    std::sort(greedyWinMoves.begin(), greedyWinMoves.end());

    // Spawn sequences that can still be won: a win found within the limit proves it, so the share is
    // a lower bound (a narrower search finds fewer).
    long winnable = 0;
    for (long sequence = 0; sequence < options.sequences; ++sequence) {
        const Start from{false, options.seed + static_cast<uint32_t>(sequence)};
        winnable += !beamSearch(lab, from, options.sequenceBeam, searchDepth).empty();
    }

    size_t easiest = 0;
    for (size_t p = 1; p < pairs.size(); ++p) {
        if (std::max(twoKeyWins[p].fixed, twoKeyWins[p].other) >
            std::max(twoKeyWins[easiest].fixed, twoKeyWins[easiest].other)) {
            easiest = p;
        }
    }
    const std::string twoKeys = bothStarts(twoKeyWins[easiest], options.games) + " (" +
                                pairs[easiest].substr(0, 1) + "+" + pairs[easiest].substr(1) + ")";

    std::string mechanics;
    auto mechanic = [&](const char* name, bool present) {
        if (present) {
            char part[64];
            std::snprintf(part, sizeof part, "%s%s %.0f %%", mechanics.empty() ? "" : ", ", name,
                          percent(used[name], greedyOtherWins));
            mechanics += part;
        }
    };
    mechanic("crates", start.crated > 0);
    mechanic("lock", start.locks > 0);
    mechanic("chains", start.locked > 0);
    mechanic("ice", start.iced > 0);
    mechanic("yin-yang", start.yin > 0 || start.yang > 0);
    mechanic("targets", start.targets > 0);
    if (mechanics.empty()) {
        mechanics = "-";
    }
    std::string shortest =
        winning.empty() ? "none" : std::to_string(winning.size()) + (verified ? "" : " (does not replay!)");
    shortest += " (width " + std::to_string(width) + (settled ? "" : ", still falling") + ")";
    const std::string hammer = hammerCheck(lab);
    char ratio[32] = "-";
    if (!winning.empty()) {
        std::snprintf(ratio, sizeof ratio, "%.2f",
                      static_cast<double>(limit) / static_cast<double>(winning.size()));
    }
    char sequences[32] = "-";
    if (options.sequences > 0) {
        std::snprintf(sequences, sizeof sequences, "%.1f %%", percent(winnable, options.sequences));
    }

    if (options.row) {
        std::fprintf(out, "| %s %s | %u×%u | %s | %" PRId64 " | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                     std::filesystem::path(options.levelFile).stem().string().c_str(), level.name.c_str(),
                     level.boardSize(), level.boardSize(), objectivesText(level).c_str(), limit,
                     shortest.c_str(), ratio, bothStarts(randomWins, options.games).c_str(),
                     bothStarts(greedyWins, options.games).c_str(), sequences, twoKeys.c_str(),
                     mechanics.c_str(), hammer.c_str());
        return verified ? 0 : 1;
    }
    std::fprintf(out, "level %s \"%s\": %u×%u, %s, limit %" PRId64 "\n", options.levelFile.c_str(),
                 level.name.c_str(), level.boardSize(), level.boardSize(), objectivesText(level).c_str(),
                 limit);
    std::fprintf(out, "shortest win found: %s (limit/shortest %s): %s\n", shortest.c_str(), ratio,
                 winning.c_str());
    std::fprintf(out,
                 "games: %ld per player and start, seeds %u to %u; rates from the game's own start / "
                 "from other spawns\n",
                 options.games, options.seed, options.seed + static_cast<uint32_t>(options.games - 1));
    if (options.players.count("random")) {
        std::fprintf(out, "random wins: %s\n", bothStarts(randomWins, options.games).c_str());
    }
    if (options.players.count("greedy")) {
        std::fprintf(out, "greedy wins: %s\n", bothStarts(greedyWins, options.games).c_str());
    }
    if (options.variants && options.players.count("greedy")) {
        std::fprintf(out, "greedy that sees the spawn before it moves (variant): %s\n",
                     bothStarts(peekingWins, options.games).c_str());
    }
    for (size_t p = 0; p < pairs.size() && options.players.count("two-keys"); ++p) {
        std::fprintf(out, "two keys at random, %c+%c: %s\n", pairs[p][0], pairs[p][1],
                     bothStarts(twoKeyWins[p], options.games).c_str());
    }
    std::fprintf(out, "spawn sequences that can still be won (width %zu): %s of %ld\n", options.sequenceBeam,
                 sequences, options.sequences);
    std::fprintf(out, "mechanics used in the greedy wins: %s\n", mechanics.c_str());
    // Moves counted at the win when the greedy player plays on past the limit (other spawns).
    std::fprintf(out, "greedy at limit N:");
    for (double share : {0.3, 0.5, 0.75, 0.9, 0.95, 0.99}) {
        const size_t index = static_cast<size_t>(share * static_cast<double>(options.games));
        if (index < greedyWinMoves.size()) {
            std::fprintf(out, " %.0f%%@%d", share * 100, greedyWinMoves[index]);
        }
    }
    std::fprintf(out, "\ngreedy wins by moves:");
    for (size_t i = 0; i < greedyWinMoves.size();) {
        size_t j = i;
        while (j < greedyWinMoves.size() && greedyWinMoves[j] == greedyWinMoves[i]) {
            ++j;
        }
        std::fprintf(out, " %d:%zu", greedyWinMoves[i], j - i);
        i = j;
    }
    const std::string mash = level.spawn ? "-" : mashCheck(lab);
    std::fprintf(out, "\nmashing one or two keys: %s\none hammer strike can make it unwinnable: %s\n",
                 mash.c_str(), hammer.c_str());
    return verified ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The engine logs on standard output: the report keeps it to itself.
    std::FILE* out = ::fdopen(::dup(STDOUT_FILENO), "w");
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    board_tools::DataFolder folder("level-lab");
    const int status = run(options, out);
    std::fclose(out);
    return status;
}
