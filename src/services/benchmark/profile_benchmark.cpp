// Measures what saving the players costs on the main thread: one save of the profile file with six
// players, each with 100 level results and a saved running game, and a change of the selected player
// (which asks for five saves, once per setting, at the next event delivery; held as the game's frames
// hold them, they are written once at the frame's end). Each save builds the whole document and
// replaces the file through a flushed temporary file. Prints milliseconds (median, 90th percentile,
// worst) for the document alone, for a whole save, for the reference (the same bytes written to a
// file beside it the same way, with nothing to build) and for a change of player, the save's ratio
// to the reference, and the file's size. The file goes to a fresh folder under the given one (default: the
// working directory, so that it lands on the machine's disk, not a memory file system); the folder is removed
// at the end.
//
//   profile_benchmark [saves=200] [folder=.]

#include "core/ByteBuffer.h"
#include "core/EventManager.h"
#include "core/Value.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using tarn::User;
using tarn::UserManager;
using tarn::Value;

constexpr int kPlayers = 6;
constexpr int kLevelResults = 100;
constexpr int kBoardCells = 36;

Value levelResult(int level) {
    Value result(Value::DICT);
    result.set(Value(level % 4), "stars");
    result.set(Value(1000 + level * 37), "score");
    result.set(Value(20 + level % 13), "moves");
    result.set(Value(level % 5 != 0), "completed");
    return result;
}

// A running game on a 6 x 6 board with its undo snapshot, as the game stores it.
Value savedGame() {
    Value board(Value::ARRAY);
    for (int cell = 0; cell < kBoardCells; ++cell) {
        Value piece(Value::DICT);
        piece.set(Value(2 << (cell % 11)), "value");
        piece.set(Value(cell % 3), "kind");
        piece.set(Value(cell % 7 == 0), "crated");
        board.push(piece);
    }
    Value game(Value::DICT);
    game.set(Value("episode2/level14"), "level");
    game.set(Value(48213), "score");
    game.set(Value(17), "movesLeft");
    game.set(board, "board");
    game.set(board, "undo");
    return game;
}

void fillPlayer(User* user) {
    Value& results = user->getOrCreate("levelResults", Value::DICT);
    for (int level = 1; level <= kLevelResults; ++level) {
        results.set(levelResult(level), std::to_string(level));
    }
    user->setValue(savedGame(), "save");
    user->setValue(Value(true), "initialResourcesGiven");
    for (const char* resource : {"gold", "undo", "hammer", "freeze", "lives"}) {
        user->getResourceCounter(resource).setAmount(150);
    }
}

struct Figures {
    double median, p90, worst;
};

Figures summarise(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 9 / 10], times.back()};
}

Figures measure(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    times.reserve(static_cast<size_t>(runs));
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return summarise(std::move(times));
}

void print(const char* what, const Figures& figures) {
    std::printf("%-38s median %8.3f ms   p90 %8.3f ms   worst %8.3f ms\n", what, figures.median, figures.p90,
                figures.worst);
}

} // namespace

int main(int argc, char** argv) {
    int saves = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    std::string parent = argc > 2 ? argv[2] : ".";
    std::string pattern = parent + "/profile-benchmark-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("profile_benchmark: can't make the folder");
        return 1;
    }
    const std::string folder = std::filesystem::absolute(pattern).lexically_normal().string();
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);

    UserManager* players = UserManager::instance();
    for (int i = 0; i < kPlayers; ++i) {
        players->addUser("player " + std::to_string(i + 1));
        fillPlayer(players->getSelectedUser());
    }
    tarn::EventManager::instance().dispatch();
    const auto size = std::filesystem::file_size(players->usersFilePath());

    std::printf("profile file: %d players, %d level results each and a saved game: %llu bytes in %s\n",
                kPlayers, kLevelResults, static_cast<unsigned long long>(size),
                players->usersFilePath().c_str());
    std::string text;
    print("document only (no disk)",
          measure(saves, [players, &text] { players->buildProfileDocument(text); }));
    const std::string reference = folder + "/reference.xml";
    // Alternated, so that both see the disk in the same moods.
    std::vector<double> saveTimes;
    std::vector<double> writeTimes;
    for (int run = 0; run < saves; ++run) {
        saveTimes.push_back(measure(1, [players] { players->save(); }).median);
        writeTimes.push_back(measure(1, [&reference, &text] {
                                 tarn::ByteBuffer::writeFile(reference.c_str(), text.data(), text.size());
                             }).median);
    }
    const Figures save = summarise(saveTimes);
    const Figures write = summarise(writeTimes);
    print("one save", save);
    print("reference: atomic write of the bytes", write);
    std::printf("one save / reference: %.2f (median), %.2f (90th percentile)\n", save.median / write.median,
                save.p90 / write.p90);
    // As the game's frames do: the saves asked for meanwhile are held and handed to the writer's
    // thread once at the end; measured until the write is on the disk.
    players->holdSaves();
    int next = 0;
    print("change of player (one write)", measure(std::max(1, saves / 5), [players, &next] {
              next = (next + 1) % kPlayers;
              players->selectUser(players->getUsers()[static_cast<size_t>(next)]);
              tarn::EventManager::instance().dispatch();
              players->writePendingSave();
              players->waitForWrites();
          }));

    // Nothing is left behind, not even by the at-exit save.
    delete players;
    std::filesystem::remove_all(folder);
    return 0;
}
