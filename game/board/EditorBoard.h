#pragma once

#include "board/BaseBoard.h"

class Level;

// The level editor's board: the level's grid without the game's rules. A click on a cell applies
// the editor's current tool, the text of the global data source "clickMode":
//   "remove"       unblocks the cell and empties it (its target stays)
//   "block"        blocks the cell and empties it
//   "lock"         unlocks a locked piece, or locks a piece and takes its ice off
//   "crate"        switches the piece's crate
//   "freeze"       takes the piece's ice off, or ices the piece and unlocks it
//   "target_<n>"   sets the cell's target to n (0 or no number: no target)
//   a piece value  unblocks the cell and puts a new piece of that value in it (0: nothing happens)
// Numbers read as strtol reads them: leading blanks and a sign, digits up to the first other
// character, 0 without digits. The edited board goes back into the level with saveToLevel.
class EditorBoard : public BaseBoard {
public:
    // A board of the level's side. A side the game cannot play is clamped into its range, in the
    // level too, so that the level saved from this board describes the board it shows.
    explicit EditorBoard(Level* level);
    // A board without a level, of that side clamped the same way.
    explicit EditorBoard(unsigned size);

    // Creates the cells and makes each one's mouse-down apply the tool.
    void onSetup() override;

    // Replaces the level's blocked cells, pieces and targets with the board's. Cells keep the order
    // the level listed them in; cells new to a list follow column by column (x outer, y inner).
    void saveToLevel();

    // The side clamped into the sizes the game supports (a log line when it had to be clamped).
    static unsigned supportedSide(unsigned side);

private:
    void applyTool(Cell* cell);
};
