#pragma once

namespace oslayer {

// Installs the action (SIG_IGN or a handler taking the signal's number, with the sa_flags given) for
// the signal only while the signal is still at its default action: one inherited as ignored stays
// ignored, and a handler that the program or a library installed is kept. True when it installed it.
bool replaceDefaultSignalAction(int signal, void (*action)(int), int flags = 0);

} // namespace oslayer
