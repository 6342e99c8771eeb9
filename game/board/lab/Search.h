#pragma once

// The laboratory's searches for winning move lists: the shortest win, the check that a list replays,
// and the checks of mashing keys and of one hammer strike.

#include "board/lab/Lab.h"
#include "board/lab/Players.h"

#include <cstddef>
#include <string>
#include <unordered_set>

namespace level_lab {

// A short winning list from the start, within maxMoves; empty when none was found. The beam keeps the
// `width` most promising positions of each depth, so the first win it meets is the shortest it saw.
// `exhaustive`, when given, tells whether no position was ever dropped: then the search saw every
// list within maxMoves, and what it found is the shortest there is (nothing found: no win exists).
std::string beamSearch(Lab& lab, Start start, size_t width, int maxMoves, bool* exhaustive = nullptr);

// The outcome of the search for the shortest win from the game's own start.
struct ShortestWin {
    std::string moves;
    // The width of the last search.
    size_t width = 0;
    // The last widening still found a shorter win: a wider search may find shorter still.
    bool falling = false;
    // A search saw every list up to the length found: no shorter win exists.
    bool proved = false;
};

// The shortest win from the game's own start, searched ever wider (each width three times the last,
// up to maxWidth) and shortened each time; it stops early only once a search that dropped no
// position proves the length.
ShortestWin shortestWin(Lab& lab, size_t firstWidth, size_t maxWidth, int maxMoves);

// A win from one spawn sequence, searched ever wider until one is found or maxWidth is passed.
struct Widened {
    std::string moves;
    size_t width = 0;
    // The last search dropped no position: when it found nothing, the sequence cannot be won.
    bool proved = false;
};

Widened winFromSpawns(Lab& lab, Start start, size_t firstWidth, size_t maxWidth, int maxMoves);

// Replays the list from a fresh start, as the game and the CI test do: true when its last step wins
// and no step before it ends the game.
bool replays(Lab& lab, const std::string& moves);

// A level without new pieces: the first list of at most `limit` moves over one or two keys that wins.
bool mashWins(Lab& lab, const std::string& keys, int limit, std::string& moves,
              std::unordered_set<std::string>& seen);

// Whether mashing one or two keys wins a level without new pieces: "won by" the list, or "never".
std::string mashCheck(Lab& lab);

// Whether one strike can put the objectives out of reach for good: it removes the last piece of a
// kind that an objective needs and that no spawn brings back (yin or yang for a yin-yang objective;
// the key of a lock that closes off a target), or, on a level without new pieces, any piece at all
// that a winning list needs.
std::string hammerCheck(Lab& lab);

} // namespace level_lab
