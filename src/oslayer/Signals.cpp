/*
 * Queries a signal's action, then installs another through a second sigaction call if allowed.
 */
#include "oslayer/Signals.h"

#include <csignal>

namespace oslayer {

bool replaceDefaultSignalAction(int signal, void (*action)(int), int flags) {
    struct sigaction current {};
    // With SA_SIGINFO set the handler is in sa_sigaction, so sa_handler is not read.
    if (::sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
        current.sa_handler != SIG_DFL) {
        return false;
    }
    struct sigaction replacement {};
    replacement.sa_handler = action;
    sigemptyset(&replacement.sa_mask);
    replacement.sa_flags = flags;
    return ::sigaction(signal, &replacement, nullptr) == 0;
}

} // namespace oslayer
