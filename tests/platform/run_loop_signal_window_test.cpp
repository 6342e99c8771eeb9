// The signals that end a session (a closed terminal, a logout, SIGQUIT, SIGTERM, SIGINT) end the game
// the way closing its window does: the exit hook runs, the players are saved and the process exits
// normally. The game runs in a program of its own, started for each signal; it says when its first
// frame ran, and the signal is sent only then.
#include "core/TempFolder.h"
#include "core/Value.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct SignalRun {
    std::string output;
    int status = 0;
};

// Starts the program with its output on a pipe, waits for its first frame, sends the signal and reads
// what it prints until it ends.
SignalRun runUntilSignalled(const std::string& dataHome, int which) {
    SignalRun run;
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        ::execl(RUN_LOOP_SIGNAL_CHILD, RUN_LOOP_SIGNAL_CHILD, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    bool signalled = false;
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(out[0], chunk, sizeof(chunk))) != 0) {
        if (got < 0) {
            continue;
        }
        run.output.append(chunk, static_cast<size_t>(got));
        if (!signalled && run.output.find("ready\n") != std::string::npos) {
            signalled = true;
            ::kill(child, which);
        }
    }
    ::close(out[0]);
    EXPECT_EQ(::waitpid(child, &run.status, 0), child);
    EXPECT_TRUE(signalled) << "the game never reached its first frame\n" << run.output;
    return run;
}

TEST(RunLoopSignalTest, SessionEndingSignalsEndTheGameAsClosingDoes) {
    for (int which : {SIGHUP, SIGQUIT, SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(which));
        tarn_test::TempFolder home;
        const SignalRun run = runUntilSignalled(home.path, which);
        ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n"
                                           << run.output;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
        EXPECT_NE(run.output.find("exit\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("returned\n"), std::string::npos) << run.output;
        const tarn::Value stored = tarn::Value::fromPlistFile(home.file("Signalled/users.xml"));
        EXPECT_EQ(stored.get("users").at(0).get("save"), tarn::Value("stored at exit")) << run.output;
    }
}

} // namespace
