#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarn_test {

// Runs the body in a child process as an unprivileged user, so that file permissions hold although
// the tests run as root here; without root it runs in the child as is. Returns the body's result
// (0 to 127), or -1 when the child could not drop its privileges or did not end normally. Standard
// output is flushed on both sides, so that a capture around the call sees the child's lines.
inline int runWithoutPrivileges(const std::function<int()>& body) {
    const uid_t nobody = 65534;
    std::fflush(stdout);
    pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                                 ::setresuid(nobody, nobody, nobody) != 0)) {
            ::_exit(255);
        }
        int result = body();
        std::fflush(stdout);
        ::_exit(result);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) {
        ADD_FAILURE() << "could not run the child without privileges";
        return -1;
    }
    return WEXITSTATUS(status);
}

// The id of a process that has just ended (a child that exits at once, waited for): a process that no
// longer runs, as the writer of a file left behind by a kill.
inline pid_t endedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    EXPECT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace tarn_test
