// Launch: wall time from the application's construction to an interactive main menu (the main menu
// current; on a first run, its name question holding the keyboard), for a first run and for a run
// with a player already there, with the moment each screen became current. Frames run unpaced with
// the real elapsed time, as the run loop gives it; headless, or with --device in a real window.

#include "screens/benchmark/ScreensBenchmark.h"

#include "services/UserManager.h"

namespace screens_benchmark {

int launchFirstRun(bool device) {
    Game game(device);
    if (!launchToMenu(game, "launch, first run (name question)")) {
        return 1;
    }
    // The player the later runs find: the name typed and confirmed with the menu's "Add" button.
    game.application->textInput("Bench");
    game.frame(kPlayFrame);
    game.click({1212.0f, 744.0f});
    for (int i = 0; i < 40; ++i) {
        game.frame(kPlayFrame);
    }
    const bool added = tarn::UserManager::instance()->getSelectedUser() != nullptr;
    game.quit();
    if (!added) {
        std::fprintf(out, "the name question did not add the player\n");
        return 1;
    }
    return 0;
}

int launchAgain(bool device) {
    Game game(device);
    return launchToMenu(game, "launch, player already there") ? 0 : 1;
}

} // namespace screens_benchmark
