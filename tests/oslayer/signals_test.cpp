/*
 * Checks that oslayer::replaceDefaultSignalAction installs a handler and returns true only while
 * the signal has its default action, and otherwise returns false and leaves the action alone.
 */
#include "oslayer/Signals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// No test raises the signal, so these bodies never run; they only give distinct addresses to
// compare.
void ownHandler(int) {}
void otherHandler(int) {}
void ownInfoHandler(int, siginfo_t*, void*) {}

// Sets SIGUSR1 for one case and puts back what the process had.
class SignalActionTest : public testing::Test {
protected:
    // A null new action makes sigaction only report the current one, so nothing changes before it
    // is saved.
    void SetUp() override { ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &saved), 0); }
    void TearDown() override { ::sigaction(SIGUSR1, &saved, nullptr); }

    static void set(void (*handler)(int)) {
        // Zeroed flags here mean that SA_RESTART, when found later, came from the call under test.
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        ASSERT_EQ(::sigaction(SIGUSR1, &action, nullptr), 0);
    }
    static struct sigaction current() {
        struct sigaction action {};
        ::sigaction(SIGUSR1, nullptr, &action);
        return action;
    }

    struct sigaction saved {};
};

TEST_F(SignalActionTest, OnlyASignalStillAtItsDefaultActionIsReplaced) {
    set(SIG_DFL);
    EXPECT_TRUE(oslayer::replaceDefaultSignalAction(SIGUSR1, otherHandler, SA_RESTART));
    EXPECT_EQ(current().sa_handler, otherHandler);
    EXPECT_NE(current().sa_flags & SA_RESTART, 0);

    set(SIG_DFL);
    EXPECT_TRUE(oslayer::replaceDefaultSignalAction(SIGUSR1, SIG_IGN));
    EXPECT_EQ(current().sa_handler, SIG_IGN);

    // Inherited as ignored (nohup) or handled by the program itself: left as it is.
    for (void (*kept)(int) : {SIG_IGN, ownHandler}) {
        set(kept);
        EXPECT_FALSE(oslayer::replaceDefaultSignalAction(SIGUSR1, otherHandler));
        EXPECT_EQ(current().sa_handler, kept);
    }

    struct sigaction withInfo {};
    withInfo.sa_sigaction = ownInfoHandler;
    // SA_SIGINFO marks sa_sigaction as the member in use; it may share storage with sa_handler.
    withInfo.sa_flags = SA_SIGINFO;
    sigemptyset(&withInfo.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &withInfo, nullptr), 0);
    EXPECT_FALSE(oslayer::replaceDefaultSignalAction(SIGUSR1, otherHandler));
    EXPECT_EQ(current().sa_sigaction, ownInfoHandler);
}

} // namespace
