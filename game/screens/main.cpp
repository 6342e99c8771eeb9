// The game's program: the command line, the build switches and the application's run loop.

#include "screens/ProgramEntry.h"

int main(int argc, char** argv) {
    return runProgram(argc, argv);
}
