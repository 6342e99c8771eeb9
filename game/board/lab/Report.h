#pragma once

// The level laboratory's run, which the level_lab program makes of its command line: it plays one
// level file headless on the game's own Board (its real rules, actions and configuration, each move
// settled by the game's frames; the game decides every win and loss, the move limit included) and
// reports:
//  - the win rates of simple players over many games, each from two starts (below): "random" moves in
//    any direction that moves something; "greedy" makes the move that does most for the objectives,
//    then for the score, then leaves the most free cells (ties broken at random), judging each move on
//    the board it leaves before the new piece appears, as a player must (the variant that judges after
//    the spawn, which no player can see beforehand, is printed with --variants); "two keys" presses one
//    of two keys at random, for each pair of keys (the pair that wins most from each start is
//    reported);
//  - for the greedy player's wins, how often each mechanic on the level was used (crates broken, the
//    lock opened, chains broken, ice melted, yin and yang joined, targets filled), and after how many
//    moves it won when it plays on past the limit (so a limit can be read off: "greedy at limit N");
//  - the shortest winning move list from the game's own start, by a beam search made wider (three
//    times each time) up to --max-beam, each search asked for a shorter list than the last; a search
//    that never dropped a position saw every list and proves the length ("proved"), otherwise the
//    report says whether the last widening still found a shorter list ("still falling");
//  - the share of spawn sequences that can still be won within the limit: each sequence is searched
//    wider until it is won (a win proves it), up to --max-beam; one not won by a search that dropped
//    positions makes the share a lower bound ("at least");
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
// the spawn sequences tried and the first width searched in each; --players plays only the players named
// ("random,greedy,two-keys", the default). --limit plays the level as if its move
// limit were N (for choosing a limit). --row prints one line of the table that "make levels-report"
// builds; --write-moves writes the winning list beside the level ("NNN.moves", one step a line),
// checked by replaying it from a fresh start first. The exit status is 1 when no winning list within
// the limit was found or it does not replay.
//
// The laboratory in parts: the level on its board with positions to save and restore (Lab.h), the
// players (Players.h), the searches for winning lists (Search.h); Report.cpp reads the options and
// writes the report, level_lab.cpp is the program's main.

#include <cstdio>
#include <string>
#include <vector>

namespace level_lab {

// Runs the laboratory on the arguments (the command line without the program's name) and writes the
// report to `out`; the usage goes to standard error when an argument is wrong. Returns the program's
// exit status: 0, 1 when no winning list within the limit was found or it does not replay, 2 for a
// wrong argument. The run's players and achievements live in a data folder of its own, removed at the
// end; the engine logs as it always does, on standard output.
int report(const std::vector<std::string>& arguments, std::FILE* out);

} // namespace level_lab
