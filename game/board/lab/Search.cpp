/*
 * Plays move lists on one shared Lab to find wins or show that a level has none. Two kinds of
 * search do the work: a beam that goes depth by depth and keeps a limited number of positions, and
 * a depth-first search that tries every list over the given keys. Both step the same Lab forward
 * and restore saved positions to go back, so a caller's position is lost and each check starts its
 * own game first. The widening searches repeat the beam with more room, and the mash and hammer
 * checks rest on the depth-first search.
 */
#include "board/lab/Search.h"

#include "board/Cell.h"
#include "board/Level.h"
#include "board/Piece.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <vector>

namespace level_lab {

namespace {

struct Node {
    Position position;
    std::string moves;
    double promise = 0.0;
};

} // namespace

std::string beamSearch(Lab& lab, Start start, size_t width, int maxMoves, bool* exhaustive) {
    if (exhaustive) {
        *exhaustive = true;
    }
    lab.newGame(start.engineSeed());
    std::vector<Node> beam{{lab.save(), "", 0.0}};
    for (int depth = 0; depth < maxMoves && !beam.empty(); ++depth) {
        std::vector<Node> next;
        // Fresh for each depth: nodes of one depth have equally long lists, so of two lists that
        // reach the same key the first can stand for both.
        std::unordered_set<std::string> seen;
        for (const Node& node : beam) {
            for (char d : kDirections) {
                // The previous direction has moved the lab, so each try starts again from the
                // node's own position.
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
        // One drop at any depth clears the flag for the whole search. Finished games and repeated
        // keys are left out without clearing it.
        if (kept < order.size() && exhaustive) {
            *exhaustive = false;
        }
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(),
                          [&next](size_t a, size_t b) { return next[a].promise > next[b].promise; });
        beam.clear();
        for (size_t i = 0; i < kept; ++i) {
            // Each index occurs once in the order, so no node is moved from twice.
            beam.push_back(std::move(next[order[i]]));
        }
    }
    return "";
}

ShortestWin shortestWin(Lab& lab, size_t firstWidth, size_t maxWidth, int maxMoves) {
    ShortestWin result;
    // With a first width of 100 and a maximum of 1000, the widths run 100, 300, 900, 1000.
    for (size_t width = firstWidth;; width = std::min(width * 3, maxWidth)) {
        result.width = width;
        // After a win of 12 moves the next search may use only 11, so whatever it finds is
        // shorter. After a win of one move the bound is 0: no search runs, the flag stays true and
        // the win counts as proved.
        const int bound = result.moves.empty() ? maxMoves : static_cast<int>(result.moves.size()) - 1;
        bool exhaustive = true;
        const std::string found =
            bound > 0 ? beamSearch(lab, Start{}, width, bound, &exhaustive) : std::string();
        result.falling = !found.empty();
        if (!found.empty()) {
            result.moves = found;
        }
        // A search that never had to drop a position saw every list up to its bound: nothing shorter
        // than what it found (or than the bound, when it found nothing) exists.
        if (exhaustive) {
            result.proved = !result.moves.empty();
            result.falling = false;
            return result;
        }
        if (width >= maxWidth) {
            return result;
        }
    }
}

// Unlike the search for the shortest win, this keeps the full move bound at each width and stops
// at the first win.
Widened winFromSpawns(Lab& lab, Start start, size_t firstWidth, size_t maxWidth, int maxMoves) {
    Widened result;
    for (size_t width = firstWidth;; width = std::min(width * 3, maxWidth)) {
        result.width = width;
        bool exhaustive = true;
        result.moves = beamSearch(lab, start, width, maxMoves, &exhaustive);
        result.proved = exhaustive;
        if (!result.moves.empty() || exhaustive || width >= maxWidth) {
            return result;
        }
    }
}

// A step that the lab refuses fails the list, as does any step left after the game is over. An
// empty list passes only if the fresh game is already won.
bool replays(Lab& lab, const std::string& moves) {
    lab.newGame(nullptr);
    for (size_t i = 0; i < moves.size(); ++i) {
        if (lab.over() || !lab.move(moves[i])) {
            return false;
        }
    }
    return lab.won();
}

// Depth-first, so the win found is the first in key order and not necessarily the shortest. On
// success the list stays in moves and the lab stays at the win; on failure moves is as the caller
// passed it.
bool mashWins(Lab& lab, const std::string& keys, int limit, std::string& moves,
              std::unordered_set<std::string>& seen) {
    if (lab.won()) {
        return true;
    }
    // The move count is part of the key because the same position has more left to try when
    // reached earlier: with a limit of 10, after 3 moves it has 7 left, after 5 only 5.
    if (lab.over() || lab.board->getMovesMade() >= limit ||
        !seen.insert(lab.key() + "#" + std::to_string(lab.board->getMovesMade())).second) {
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
        // Starting at a gives the four single keys and the six pairs once each, since the order of
        // two keys does not matter.
        for (size_t b = a; b < 4; ++b) {
            std::string keys{kDirections[a]};
            if (b != a) {
                keys += kDirections[b];
            }
            lab.newGame(nullptr);
            std::string moves;
            // A position that fails with one pair of keys may win with another, so nothing seen is
            // carried over.
            std::unordered_set<std::string> seen;
            if (mashWins(lab, keys, limit, moves, seen)) {
                return "won by " + moves;
            }
        }
    }
    return "never";
}

std::string hammerCheck(Lab& lab) {
    Level& level = *lab.level;
    std::set<int> spawned;
    if (level.spawn) {
        for (const Level::SpawnEntry& entry : level.spawns()) {
            // An entry with probability zero never brings its piece back, so it does not count as
            // a supply.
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
            // The last strike and search left the board changed. The cell pointers are used across
            // restores, so a restore has to keep the same cells.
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
                // One piece that cannot be spared settles the answer, so at most one is named.
                break;
            }
        }
    }
    if (risks.empty()) {
        return "no";
    }
    std::string text = "yes (";
    for (size_t i = 0; i < risks.size(); ++i) {
        // Yin and key together give "yes (yin, key)".
        text += (i ? ", " : "") + risks[i];
    }
    return text + ")";
}

} // namespace level_lab
