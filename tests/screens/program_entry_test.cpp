/*
 * Checks how the program entry reads its command line and sets its build switches. A table of
 * argument lists goes through readCommandLine, which answers Run or Exit and writes its messages
 * to a stream the test can search. The help option is also run through runProgram to see the
 * process end, and the last test compares the global switches with fixed values.
 */
#include "board/Board.h"
#include "screens/BuildSwitches.h"
#include "screens/ProgramEntry.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// One row of the table; the arguments leave out the program's name, which the loop puts in front.
struct CommandLineCase {
    std::vector<const char*> arguments;
    CommandLineRequest request;
    // Texts the output must hold, and texts it must not.
    std::vector<std::string> shown;
    std::vector<std::string> absent;
};

TEST(ProgramEntry, ReadsTheOptionsAndGoesOnAfterABadOne) {
    // Arguments long enough to overflow the stack inside the option parser's regular expressions.
    const std::string dash = "-" + std::string(40000, 'x');
    const std::string dashes = "--" + std::string(40000, 'x');
    const std::string drop = "-d" + std::string(100000, 'd');
    // 1024 characters with the dash: its row still expects a parsing error but forbids "longer
    // than", so this length must get past the length check.
    const std::string longest = "-" + std::string(1023, 'x');
    // The rows keep only the pointers from c_str(), so the long strings above must outlive the
    // table.
    const CommandLineCase cases[] = {
        {{}, CommandLineRequest::Run, {}, {"Dropping users", "error", "Usage"}},
        {{"-d"}, CommandLineRequest::Run, {"Dropping users\n"}, {"error", "Usage"}},
        {{"-h"}, CommandLineRequest::Exit, {"Usage", "Delete users", "Help", "--help"}, {"Dropping users"}},
        {{"--help"}, CommandLineRequest::Exit, {"Usage"}, {}},
        // The help goes first, whatever else is on the line.
        {{"-d", "-h"}, CommandLineRequest::Exit, {"Usage"}, {"Dropping users"}},
        {{"-x"}, CommandLineRequest::Run, {"error parsing options: "}, {"Usage"}},
        // A bad option spoils the whole line: "-d" is not acted on either.
        {{"-x", "-d"}, CommandLineRequest::Run, {"error parsing options: "}, {"Dropping users"}},
        {{dash.c_str()}, CommandLineRequest::Run, {"error parsing options: argument 1 is longer"}, {"Usage"}},
        {{"-d", dashes.c_str()},
         CommandLineRequest::Run,
         {"error parsing options: argument 2"},
         {"Dropping users"}},
        {{drop.c_str(), "-h"},
         CommandLineRequest::Run,
         {"error parsing options: "},
         {"Usage", "Dropping users"}},
        {{longest.c_str()}, CommandLineRequest::Run, {"error parsing options: "}, {"longer than"}},
    };
    for (const CommandLineCase& c : cases) {
        // With the name at index 0, the argument numbers in messages equal argv indices: for "-d"
        // and the long option, the second is "argument 2".
        std::vector<const char*> argv = {"tallytown"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string line;
        for (const char* argument : c.arguments) {
            line += std::string(argument) + " ";
        }
        SCOPED_TRACE(line);
        std::ostringstream out;
        // No null pointer follows the last argument here, so the count alone marks the end.
        EXPECT_EQ(readCommandLine(static_cast<int>(argv.size()), argv.data(), out), c.request);
        for (const std::string& text : c.shown) {
            EXPECT_NE(out.str().find(text), std::string::npos) << out.str();
        }
        for (const std::string& text : c.absent) {
            EXPECT_EQ(out.str().find(text), std::string::npos) << out.str();
        }
        if (c.arguments.empty()) {
            EXPECT_EQ(out.str(), "");
        }
    }
}

TEST(ProgramEntryDeathTest, TheHelpEndsTheProcessWithStatusZeroBeforeAnyWindow) {
    const char* argv[] = {"tallytown", "-h"};
    // The call runs in a child process, so its exit does not end the test run; the empty pattern
    // accepts whatever is on stderr.
    EXPECT_EXIT(runProgram(2, argv), testing::ExitedWithCode(0), "");
}

TEST(ProgramEntry, TheBuildSwitchesTakeThisBuildsValuesAndTheBoardFollowsTheLives) {
    // Starts opposite to the expected value, so the final comparison holds only if
    // assignBuildSwitches writes the board's flag too.
    Board::livesEnabled = true;
    showConnectScene = false;
    assignBuildSwitches();
    EXPECT_TRUE(multipleUsers);
    EXPECT_FALSE(livesEnabled);
    EXPECT_TRUE(portalsVersion);
    EXPECT_FALSE(analyticsEnabled);
    EXPECT_TRUE(showSplash);
    EXPECT_FALSE(showConnectScene);
    EXPECT_EQ(Board::livesEnabled, livesEnabled);
}

} // namespace
