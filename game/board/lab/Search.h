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
std::string beamSearch(Lab& lab, Start start, size_t width, int maxMoves);

// The shortest win from the game's own start, searched ever wider (each width three times the last)
// until two wider searches in a row find nothing shorter, or maxWidth is passed. `width` receives the
// width of the last search; `settled` whether the length stopped falling.
std::string shortestWin(Lab& lab, size_t firstWidth, size_t maxWidth, int maxMoves, size_t& width,
                        bool& settled);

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
