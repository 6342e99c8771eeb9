#pragma once

// The laboratory's players: each plays one game of the level on the laboratory's board, from the
// game's own start or from other spawns, and the game decides whether it was won.

#include "board/lab/Lab.h"

#include <cstdint>
#include <string>

namespace level_lab {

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

// The directions that move something on the board as it stands.
std::vector<char> movingDirections(Lab& lab);

// Moves at random in any direction that moves something.
GameResult playRandom(Lab& lab, Start start, uint32_t choiceSeed);

// Presses one of two keys at random each time, as someone does who does not look at the board; a
// key that moves nothing is pressed in vain. The game ends, or neither key moves any more.
bool playTwoKeys(Lab& lab, Start start, uint32_t choiceSeed, const std::string& keys);

// The greedy player makes the move that does most for the objectives, then for the score, then leaves
// the most free cells (ties broken at random). It judges each move as a player can: on the board the
// move leaves before the new piece appears. The variant that `seesSpawn` names judges the board after
// the spawn, which no player can know beforehand.
//
// It plays under the level's limit and the game's own verdict; when the moves run out it takes more
// (as the second chance gives them) and plays on, so that one game also tells how many moves a win
// needed (moveCap stops a game that never ends).
GameResult playGreedy(Lab& lab, Start start, uint32_t choiceSeed, bool seesSpawn, int moveCap);

} // namespace level_lab
