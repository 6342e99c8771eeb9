/*
 * Starts every switch at false; one call then sets this build's values, livesEnabled before the
 * board's copy is taken.
 */
#include "screens/BuildSwitches.h"

#include "board/Board.h"

bool multipleUsers = false;
bool livesEnabled = false;
bool portalsVersion = false;
bool analyticsEnabled = false;
bool showSplash = false;
bool showConnectScene = false;

void assignBuildSwitches() {
    multipleUsers = true;
    livesEnabled = false;
    portalsVersion = true;
    analyticsEnabled = false;
    showSplash = true;
    Board::livesEnabled = livesEnabled;
}
