#include "screens/ProgramEntry.h"

#include "core/Log.h"
#include "oslayer/bass.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "screens/BuildSwitches.h"
#include "screens/TidesApp.h"
#include "services/Achievements.h"

#include <cxxopts.hpp>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

constexpr const char* kAchievementGroupPrefix = "grp.TallyTownReduvadoz.";
// The option parser matches each argument with std::regex, which recurses once per character: an
// argument of tens of thousands of characters overflows the stack. No option of the game is anywhere
// near this long, so a longer argument is refused before the parser sees it.
constexpr size_t kLongestArgument = 1024;

} // namespace

CommandLineRequest readCommandLine(int argc, const char* const* argv, std::ostream& out) {
    for (int index = 1; index < argc; ++index) {
        if (argv[index] && std::strlen(argv[index]) > kLongestArgument) {
            out << "error parsing options: argument " << index << " is longer than " << kLongestArgument
                << " characters" << std::endl;
            return CommandLineRequest::Run;
        }
    }
    try {
        cxxopts::Options options(argc > 0 ? argv[0] : "tallytown", " - ");
        options.add_options("")("d", "Delete users")("h,help", "Help");
        cxxopts::ParseResult result = options.parse(argc, argv);
        // The help wins over everything else on the line.
        if (result.count("help") > 0) {
            out << options.help({""}) << std::endl;
            return CommandLineRequest::Exit;
        }
        if (result.count("d") > 0) {
            out << "Dropping users" << std::endl;
        }
    } catch (const cxxopts::exceptions::exception& error) {
        out << "error parsing options: " << error.what() << std::endl;
    }
    return CommandLineRequest::Run;
}

int runProgram(int argc, const char* const* argv) {
    tarn::log("starting...");
    assignBuildSwitches();
    if (readCommandLine(argc, argv, std::cout) == CommandLineRequest::Exit) {
        std::exit(0);
    }
    if (!portalsVersion) {
        tarn::Achievements::setGroupPrefix(kAchievementGroupPrefix);
        tarn::Platform::instance().startServices();
    }
    // Never deleted: the run loop and the services it started point at it to the end of the process.
    TidesApp* application = new TidesApp();
    // One game per data folder: a second one would play the same profile, and whichever quit last
    // would overwrite the other's progress. It ends before the profile is read.
    tarn::Platform& platform = tarn::Platform::instance();
    if (!platform.claimDataFolder(application->dataFolderName())) {
        const std::string folder = platform.getDataPath(application->dataFolderName());
        tarn::log("another game holds the data folder %s", folder.c_str());
        std::cerr << TidesApp::kWindowTitle << " is already running: its data folder " << folder
                  << " is in use." << std::endl;
        // Started from a launcher, nobody reads standard error: the running game comes to the front
        // instead, or where that cannot be done a box says why nothing else opens.
        if (!platform.bringWindowToFront(platform.dataFolderHolder(application->dataFolderName()))) {
            platform.showMessage(TidesApp::kWindowTitle,
                                 std::string(TidesApp::kWindowTitle) + " is already running.");
        }
        return 1;
    }
    tarn::runApplication(application);
    // The mixer's thread ends with the mixer, here: one still running, or ending, while the process
    // ends may be caught halfway by whatever stops every thread at exit (a leak check, a debugger).
    BASS_Free();
    return 0;
}
