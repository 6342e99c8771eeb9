// The signals that end a session (a closed terminal, a logout, SIGQUIT, SIGTERM, SIGINT) end the game
// the way closing its window does: the exit hook runs, the players are saved and the process exits
// normally. The game runs in a program of its own, one for each signal, all of them at once; each says
// when its first frame ran, and its signal is sent only then.
#include "core/TempFolder.h"
#include "core/Value.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One child: its players' folder, the signal it is sent, its output pipe (closed once read to its
// end), what it printed and how it ended.
struct SignalRun {
    int which = 0;
    tarn_test::TempFolder home;
    pid_t child = -1;
    int out = -1;
    bool signalled = false;
    std::string output;
    int status = 0;
};

// Starts the program with its output on a pipe and the players' data in the run's folder.
void start(SignalRun& run) {
    // Close-on-exec: the children started after this one keep none of its pipe.
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    std::fflush(stdout);
    run.child = ::fork();
    if (run.child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("XDG_DATA_HOME", run.home.path.c_str(), 1);
        ::execl(RUN_LOOP_SIGNAL_CHILD, RUN_LOOP_SIGNAL_CHILD, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    run.out = out[0];
}

// Reads every child's output as it comes; each gets its signal once its first frame ran. Returns when
// every pipe is at its end, that is when every child has ended.
void signalEachAtItsFirstFrame(std::vector<std::unique_ptr<SignalRun>>& runs) {
    for (;;) {
        std::vector<pollfd> open;
        std::vector<SignalRun*> owners;
        for (const auto& run : runs) {
            if (run->out >= 0) {
                open.push_back({run->out, POLLIN, 0});
                owners.push_back(run.get());
            }
        }
        if (open.empty()) {
            return;
        }
        // No deadline: a child that never ends is the test's own timeout's to catch.
        if (::poll(open.data(), open.size(), -1) < 0) {
            ASSERT_EQ(errno, EINTR);
            continue;
        }
        for (size_t i = 0; i < open.size(); ++i) {
            if (open[i].revents == 0) {
                continue;
            }
            SignalRun& run = *owners[i];
            char chunk[4096];
            const ssize_t got = ::read(run.out, chunk, sizeof(chunk));
            if (got < 0) {
                continue;
            }
            if (got == 0) {
                ::close(run.out);
                run.out = -1;
                continue;
            }
            run.output.append(chunk, static_cast<size_t>(got));
            if (!run.signalled && run.output.find("ready\n") != std::string::npos) {
                run.signalled = true;
                ::kill(run.child, run.which);
            }
        }
    }
}

TEST(RunLoopSignalTest, SessionEndingSignalsEndTheGameAsClosingDoes) {
    std::vector<std::unique_ptr<SignalRun>> runs;
    for (int which : {SIGHUP, SIGQUIT, SIGTERM, SIGINT}) {
        runs.push_back(std::make_unique<SignalRun>());
        runs.back()->which = which;
        start(*runs.back());
    }
    signalEachAtItsFirstFrame(runs);
    for (const auto& run : runs) {
        SCOPED_TRACE(strsignal(run->which));
        ASSERT_EQ(::waitpid(run->child, &run->status, 0), run->child);
        ASSERT_TRUE(run->signalled) << "the game never reached its first frame\n" << run->output;
        ASSERT_TRUE(WIFEXITED(run->status)) << "ended by signal " << WTERMSIG(run->status) << "\n"
                                            << run->output;
        EXPECT_EQ(WEXITSTATUS(run->status), 0) << run->output;
        EXPECT_NE(run->output.find("exit\n"), std::string::npos) << run->output;
        EXPECT_NE(run->output.find("returned\n"), std::string::npos) << run->output;
        const tarn::Value stored = tarn::Value::fromPlistFile(run->home.file("Signalled/users.xml"));
        EXPECT_EQ(stored.get("users").at(0).get("save"), tarn::Value("stored at exit")) << run->output;
    }
}

} // namespace
