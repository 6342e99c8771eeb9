#pragma once

// The board's rules played headless from a script of steps: the whole run of the board_replay tool,
// which the tool's main gives its command line and standard streams, and the board tests their
// scripts in their own process. Run from the repository root (the data folder is read from there).
//
//   board_replay (--level FILE | --endless N) [--config FILE] [--gold N] [--hammers N] [--level-result N]
//
// Steps, one per line: L R U D, undo, hammer X Y, hammerOff, addMoves N, checkEnd, wait S. After each
// step the frames run on for 0.3 s (after "wait S", for S seconds first), each at most 1/60 s, so
// that the next step starts on a settled board. The outcomes: a move is "refused" (input locked, game
// over, the level's moves used up or hammer mode; the board is given it all the same, as a key would
// give it), "nomove" or "moved"; undo "undone" or "refused"; hammer "denied" (no hammer),
// "struck", "spared" (a piece an open goal still needs) or "empty" (nothing struck; with "spared"
// hammer mode stays on); hammerOff "off" or "noop"; addMoves "added"; checkEnd "checked"; wait "noop". "ends"
// and "wins" hold every end of the game since the start, in order. The profile, the achievements and the
// leaderboards live in a data folder of the run's own, removed at the end.

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace board_replay {

// Plays the steps, one a line (blank lines skipped), on the board the arguments describe (the command
// line without the program's name), and hands each step's JSON line to `line` as soon as it is made.
// An argument it cannot take or a line that is no step is told on `errors` and ends the run. Returns
// the tool's exit status: 0, or 2 after a bad argument or step. The engine logs as it always does,
// on standard output.
int replay(const std::vector<std::string>& arguments, std::istream& steps,
           const std::function<void(const std::string&)>& line, std::ostream& errors);

} // namespace board_replay
