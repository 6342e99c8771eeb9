#pragma once

// What the end-to-end tests share: the scenario driver run on the shipped data with a players' folder
// of its own, the log lines about files it could not have, and the steps that bring a first run to the
// main menu with the player Ann.

#include "core/TempFolder.h"
#include "core/Value.h"
#include "services/ProfileFixture.h"
#include "services/User.h"
#include "services/UserManager.h"
#include "support/ProgramRun.h"
#include "support/StoredMoves.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tarn_test {

using Lines = std::vector<std::string>;

// Standard output: the prints, then "missing=N".
using DriverRun = tarn_test::ProgramRun;

inline Lines join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The steps with the frames running as fast as the machine allows. The game's own clock sees 1/60 s a
// frame either way; a test that checks what runs on real time too (a drag box's fling is measured on
// the clock, the audio device plays at the speakers' pace) asks for "paced" where that part begins.
inline Lines unpaced(const Lines& steps) {
    return join({{"unpaced"}, steps});
}

// Runs the driver once on the steps, with the players' data in dataHome.
inline DriverRun drive(const std::string& dataHome, const Lines& steps) {
    return tarn_test::runProgram("XDG_DATA_HOME='" + dataHome + "' " + SCENARIO_DRIVER_PROGRAM,
                                 unpaced(steps));
}

// Runs the driver once for each players' folder and its steps, all at the same time: the runs share
// nothing. The results are in the order given.
inline std::vector<DriverRun> driveSideBySide(const std::vector<std::pair<std::string, Lines>>& runs) {
    std::vector<std::future<DriverRun>> started;
    for (const auto& run : runs) {
        std::filesystem::create_directories(run.first);
        started.push_back(std::async(std::launch::async, [&run] { return drive(run.first, run.second); }));
    }
    std::vector<DriverRun> ended;
    for (std::future<DriverRun>& run : started) {
        ended.push_back(run.get());
    }
    return ended;
}

inline std::string showLog(const DriverRun& run) {
    return "driver log:\n" + run.log;
}

// The starting amount the shipped configuration gives a new player.
inline long long configured(const char* key) {
    return tarn::Value::fromPlistFile("data/config.plist").get(key).asLongLong();
}

// The lines the engine logged about files it could not have.
inline Lines filesNotHad(const std::string& log) {
    Lines lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) {
            end = log.size();
        }
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        if (line.find("File not found") != std::string::npos ||
            line.find("Can't open or parse") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Those of the lines not about the optional files that a first run, or a build without device or
// developer files, lacks by design.
inline Lines missingDataFiles(const Lines& notHad) {
    const char* const optional[] = {"device.txt", "devmode.txt", "users.xml"};
    Lines missing;
    for (const std::string& line : notHad) {
        bool expected = false;
        for (const char* name : optional) {
            expected = expected || line.find(name) != std::string::npos;
        }
        if (!expected) {
            missing.push_back(line);
        }
    }
    return missing;
}

// The prints of a run without the closing count, consecutive repeats folded into one.
inline Lines distinct(const DriverRun& run) {
    Lines folded;
    for (const std::string& line : run.lines) {
        if (line.rfind("missing=", 0) != 0 && (folded.empty() || folded.back() != line)) {
            folded.push_back(line);
        }
    }
    return folded;
}

// The splash plays for a few seconds and the loading follows, on a thread whose pace is the
// machine's: the first screen after them (the menu, or a resumed game) has had a second on stage.
inline const Lines toMainMenu = {"loaded", "wait 60"};
// The name typed into the menu's question and confirmed with its "Add" button.
inline const Lines addAnn = {"text Ann", "click 1212 744", "wait 40"};
// A first run that ends in the main menu with the player Ann.
inline const Lines firstRunToMenu = join({toMainMenu, addAnn});

// Arrow keys from letters (L, R, U, D), each left the frames the board needs to settle.
inline Lines moves(const std::string& keys) {
    Lines steps;
    for (char key : keys) {
        const char* name = key == 'L' ? "LEFT" : key == 'R' ? "RIGHT" : key == 'U' ? "UP" : "DOWN";
        steps.insert(steps.end(), {std::string("key ") + name, "wait 20"});
    }
    return steps;
}

// The first level from the main menu, its tutorial closed by Escape and its goals by Play: the board
// is ready to play.
inline const Lines startFirstLevel = {
    "script setEpisode(1)", "wait 30", "script startNextUnplayedLevel()", "wait 40", "key ESCAPE", "wait 40",
    "script startGame()",   "wait 40"};

// A profile with a running game that the game itself stored near the moment a test needs, so that the
// test need not play up to it (tests/fixtures/screens/end_to_end/make_stored_games.sh writes them).
inline std::string storedGame(const std::string& name) {
    return "tests/fixtures/screens/end_to_end/" + name;
}

// Puts the profile file into the players' folder dataHome, where the next start of the game reads it.
inline void keepProfile(const std::string& dataHome, const std::string& profile) {
    std::filesystem::create_directories(dataHome + "/TallyTown");
    std::filesystem::copy_file(profile, dataHome + "/TallyTown/users.xml",
                               std::filesystem::copy_options::overwrite_existing);
}

// Ann, a new player, with a game of level 1 stored one move before its win, and the start that goes
// back into it and makes that move: the move wins whatever a resumed board spawns after it.
inline const std::string lastMoveOfLevel1 = storedGame("level1_last_move.xml");
inline const Lines winStoredFirstLevel =
    join({toMainMenu, moves(tarn_test::readStoredMoves(storedGame("level1_last_move.moves")))});

class EndToEndTest : public tarn_test::ProfileTest {
protected:
    // The driver plays full screen, as the game starts, and maps each click through the desktop's
    // size, which only a display has: without one every click lands nowhere.
    void SetUp() override {
        tarn_test::ProfileTest::SetUp();
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            GTEST_SKIP() << "no display (DISPLAY is not set): the scenario driver maps its clicks through "
                            "the desktop's size; run it under Xvfb, as make test does";
        }
    }

    // The players' data folder of the driver runs.
    tarn_test::TempFolder home;

    // Reads the profile file the runs left, as the next start of the game would.
    tarn::UserManager& readProfiles() {
        std::filesystem::copy_file(home.file("TallyTown/users.xml"), usersFile(),
                                   std::filesystem::copy_options::overwrite_existing);
        return start();
    }
};

} // namespace tarn_test

namespace tarn_test {

// Gives the working folder dir a "data" that is the repository's, entry by entry, except the entries
// named, which are copies of their own that the game or the test may change. The copies hold the files
// that the repository's links point to, never the links: a file changed there changes nothing else.
inline void dataWithCopiesOf(const std::string& dir, std::initializer_list<const char*> copied) {
    namespace fs = std::filesystem;
    const fs::path data = fs::path(dir) / "data";
    fs::create_directory(data);
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::absolute("data"))) {
        const fs::path target = data / entry.path().filename();
        bool copy = false;
        for (const char* name : copied) {
            copy = copy || entry.path().filename() == name;
        }
        if (copy) {
            fs::copy(entry.path(), target, fs::copy_options::recursive);
        } else {
            fs::create_symlink(entry.path(), target);
        }
    }
}

// The same with a copy of "levels" of its own (the editor writes its level files there).
inline void dataWithLevelsOfItsOwn(const std::string& dir) {
    dataWithCopiesOf(dir, {"levels"});
}

// Runs the driver once from the working folder dir (whose "data" the game reads and writes instead of
// the repository's), with the players' data in dataHome.
inline DriverRun driveIn(const std::string& dir, const std::string& dataHome, const Lines& steps) {
    return tarn_test::runProgram(
        "cd '" + dir + "' && XDG_DATA_HOME='" + dataHome + "' " + SCENARIO_DRIVER_PROGRAM, unpaced(steps));
}

// The game stored at a second quit, after a start that went straight back into it untouched, is the
// one stored at the first quit in every entry: pieces, made pieces, targets, score, moves. Only the time
// played has grown.
inline void expectStoredAgainAsItWas(const tarn::Value& saved, tarn::Value resumed, const DriverRun& second) {
    ASSERT_EQ(resumed.getKind(), tarn::Value::DICT) << showLog(second);
    EXPECT_GT(resumed.get("playTime").asDouble(), saved.get("playTime").asDouble());
    tarn::Value before = saved;
    before.erase("playTime");
    resumed.erase("playTime");
    // Values compare only as scalars; their text holds every entry.
    EXPECT_EQ(resumed.toString(), before.toString());
}

} // namespace tarn_test
