#pragma once

// The six build switches: process-wide flags that the program entry assigns before anything reads
// them (the application's constructor may clear showSplash again). They choose this build's
// features; nothing reads them from a file or the command line.
extern bool multipleUsers;
extern bool livesEnabled;
extern bool portalsVersion;
extern bool analyticsEnabled;
extern bool showSplash;
extern bool showConnectScene;

// Gives the switches this build's values, showSplash last; showConnectScene keeps its false. The
// board keeps a copy of livesEnabled of its own (the board knows nothing of the screens), which is
// set here too, so that both always agree.
void assignBuildSwitches();
