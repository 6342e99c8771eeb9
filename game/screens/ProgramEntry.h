#pragma once

#include <iosfwd>

// What the command line asked for.
enum class CommandLineRequest {
    Run,
    // The help was printed; the process ends with status 0.
    Exit,
};

// Reads the options "-d" and "-h"/"--help", writing what they print to out. An option the parser
// refuses is reported there and the rest of the line ignored: the game starts as without options.
CommandLineRequest readCommandLine(int argc, const char* const* argv, std::ostream& out);

// The whole program: logs the start, assigns the build switches, reads the command line (ending the
// process after the help), makes the application and runs it until the player quits. Returns the
// process's status: 1, at once and with a line on standard error, when another game holds the data
// folder.
int runProgram(int argc, const char* const* argv);
