// scenario_driver: runs the game's application on the real data, headless, from a scenario of steps,
// and prints what the scenario asks about. Run from the repository root (the data folder is read from
// there); the players' profile lives under XDG_DATA_HOME, so a run given a folder of its own starts as
// a first run, and a second run given the same folder continues where the first one ended.
//
//   scenario_driver [SCENARIO]      (standard input without a file)
//
// Steps, one a line; empty lines and lines starting with '#' are skipped:
//   wait N              N frames of 1/60 s each
//   unpaced / paced     the frames that follow run one after another as fast as the machine allows,
//                       or (as at the start) each takes 1/60 s of real time as it would on a player's
//                       screen. The game's own clock (timers, actions, the board) sees 1/60 s a frame
//                       either way; unpaced, what runs on real time sees less pass: the audio device,
//                       a drag box's fling, the loading and saving threads
//   loaded              frames until the splash and the loading screen are over (the loading runs on
//                       a thread of its own, so how many frames it takes depends on the machine; unpaced,
//                       each frame of the loading screen is followed by a pause of 2 ms); two minutes of
//                       real time at most, else the run ends with status 3
//   key NAME            a key pressed and released: ESCAPE, RETURN, SPACE, BACKSPACE, LEFT, RIGHT, UP,
//                       DOWN, LINEFEED, F1..F12, or one letter or digit
//   text STRING         typed text (the rest of the line)
//   click X Y           a press and release at design coordinates
//   drag X1 Y1 X2 Y2 [N] a press at the first point, moved in steps to the second, held there N frames
//                       (none without N), released there
//   wheel X Y N         the pointer moved to design coordinates, then the mouse wheel turned N notches
//                       there (negative towards the player: the content moves up)
//   script LINE         run through the script interpreter
//   blur / focus        the application loses or regains the focus
//   quit                the player closes the game: the exit hooks run and the profile is written
//   kill                the game ends at once without a word (SIGKILL): nothing more runs or is written
//   print screen        "screen=<the current scene's class>"
//   print state         "state=<the current scene's state>"
//   print source NAME   "source NAME=<value>"; names beginning with '@' are the players' sources
//   print text NAME     "text NAME=<text>" of the current scene's text node of that name (empty when
//                       there is none)
//   print notice        "notice=<words>" of the notice line over the screen (empty while none shows)
//   print notices       "notices=<words> | <words>..." of every notice line that came up since the last
//                       "print notices" (or the start), whether or not it still shows
// The prints are the only lines on standard output; everything the engine logs goes to standard
// error. The scenario's end, without "quit", ends the game as "quit" does. At the end the number of logged
// lines about missing or unreadable files is printed as "missing=N". A step the driver does not understand
// ends the run with status 2.

#include "core/Application.h"
#include "core/DataSource.h"
#include "core/Keys.h"
#include "core/VM.h"
#include "core/Value.h"
#include "platform/Platform.h"
#include "render/BaseRender.h"
#include "render/HeadlessRender.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"
#include "scene/Text.h"
#include "screens/BuildSwitches.h"
#include "screens/SaveNotice.h"
#include "screens/TidesApp.h"
#include "services/Achievements.h"
#include "services/UserManager.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// A drag moves the pointer in this many steps, one frame each, as a hand would.
constexpr int kDragSteps = 8;
constexpr const char* kAchievementGroupPrefix = "grp.TallyTownReduvadoz.";

// Where the prints go: the process's standard output as it was before the log was turned aside.
FILE* prints = nullptr;

// The engine's log lines, read from the pipe that replaced standard output, passed on to standard
// error and counted when they tell of a file that could not be had.
class LogTap {
public:
    void start() {
        int ends[2];
        if (pipe(ends) != 0) {
            std::perror("scenario_driver: pipe");
            std::exit(1);
        }
        std::fflush(stdout);
        prints = fdopen(dup(STDOUT_FILENO), "w");
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
        reader = std::thread([this, in = ends[0]] { read(in); });
    }

    // Closes the log's end of the pipe and waits for the last lines.
    int finish() {
        std::fflush(stdout);
        int nothing = open("/dev/null", O_WRONLY);
        dup2(nothing, STDOUT_FILENO);
        close(nothing);
        reader.join();
        return missing.load();
    }

private:
    void read(int in) {
        std::string line;
        char buffer[4096];
        for (;;) {
            ssize_t size = ::read(in, buffer, sizeof(buffer));
            if (size <= 0) {
                break;
            }
            std::fwrite(buffer, 1, static_cast<size_t>(size), stderr);
            for (ssize_t i = 0; i < size; ++i) {
                if (buffer[i] == '\n') {
                    count(line);
                    line.clear();
                } else {
                    line += buffer[i];
                }
            }
        }
        count(line);
        close(in);
    }

    void count(const std::string& line) {
        if (line.find("File not found") != std::string::npos ||
            line.find("Can't open or parse") != std::string::npos) {
            ++missing;
        }
    }

    std::thread reader;
    std::atomic<int> missing{0};
};

const std::map<std::string, int>& keyNames() {
    static const std::map<std::string, int> names = [] {
        std::map<std::string, int> table = {
            {"ESCAPE", tarn::KEY_ESCAPE},
            {"RETURN", tarn::KEY_RETURN},
            {"SPACE", tarn::KEY_SPACE},
            {"BACKSPACE", tarn::KEY_BACKSPACE},
            {"LEFT", tarn::KEY_LEFT},
            {"RIGHT", tarn::KEY_RIGHT},
            {"UP", tarn::KEY_UP},
            {"DOWN", tarn::KEY_DOWN},
            {"LINEFEED", tarn::KEY_LINEFEED},
        };
        for (int i = 0; i < 12; ++i) {
            table["F" + std::to_string(i + 1)] = tarn::KEY_F1 + i;
        }
        // The letters follow the keyboard's rows.
        const struct {
            const char* letters;
            int first;
        } rows[] = {{"ASDFGHJKL", tarn::KEY_A}, {"QWERTYUIOP", tarn::KEY_Q}, {"ZXCVBNM", tarn::KEY_Z}};
        for (const auto& row : rows) {
            for (int i = 0; row.letters[i] != '\0'; ++i) {
                table[std::string(1, row.letters[i])] = row.first + i;
            }
        }
        for (int i = 0; i < 10; ++i) {
            table[std::to_string(i)] = tarn::KEY_0 + i;
        }
        return table;
    }();
    return names;
}

std::string className(const tarn::Scene& scene) {
    const char* mangled = typeid(scene).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    return name;
}

// The whole program's life as the run loop gives it, without a window: frames are driven by the
// scenario, each at 1/60 s and never faster than real time, since the loading screen's worker and the
// clock-based parts of the game run on real time.
class Driver {
public:
    Driver() {
        // Kept to the end of the process with the application, whose textures it made.
        renderer = new tarn::HeadlessRender();
        tarn::ResourceCache::instance().setRenderer(renderer);
        tarn::BaseRender::setCurrent(renderer);
        assignBuildSwitches();
        if (!portalsVersion) {
            tarn::Achievements::setGroupPrefix(kAchievementGroupPrefix);
            tarn::Platform::instance().startServices();
        }
        // Never deleted, as in the game: the services point at it to the end of the process.
        application = new TidesApp();
        tarn::setApplication(application);
        application->beforeRun();
        application->setup();
    }

    bool finished() const { return done; }

    // Runs one step; false for a line that is no step.
    bool step(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command.empty() || command[0] == '#') {
            return true;
        }
        if (command == "wait") {
            int frames = -1;
            if (!(in >> frames) || frames < 0) {
                return false;
            }
            for (int i = 0; i < frames && !done; ++i) {
                frame();
            }
        } else if (command == "unpaced" || command == "paced") {
            paced = command == "paced";
        } else if (command == "loaded") {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (!done && isLoading()) {
                if (std::chrono::steady_clock::now() > deadline) {
                    std::fprintf(stderr, "scenario_driver: the game never finished loading\n");
                    std::exit(3);
                }
                frame();
                // The loading screen waits for its worker thread: unpaced frames would take turns with
                // it for the processor, hundreds of them drawing the same picture while it reads.
                if (!paced && isWaitingForTheLoad()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
        } else if (command == "key") {
            std::string name;
            in >> name;
            auto key = keyNames().find(name);
            if (key == keyNames().end()) {
                return false;
            }
            application->keyDown(key->second);
            application->keyUp(key->second);
            frame();
        } else if (command == "text") {
            application->textInput(rest(in));
            frame();
        } else if (command == "click") {
            float x = 0.0f;
            float y = 0.0f;
            if (!(in >> x >> y)) {
                return false;
            }
            const glm::vec2 at = windowPosition({x, y});
            application->mouseMove(at, tarn::BUTTON_LEFT);
            application->mouseDown(at, tarn::BUTTON_LEFT);
            frame();
            application->mouseUp(at, tarn::BUTTON_LEFT);
            frame();
        } else if (command == "drag") {
            glm::vec2 from{0.0f};
            glm::vec2 to{0.0f};
            if (!(in >> from.x >> from.y >> to.x >> to.y)) {
                return false;
            }
            // A hand that stops before letting go gives a drag box little speed to glide on.
            int held = 0;
            if (!(in >> held)) {
                held = 0;
            }
            application->mouseMove(windowPosition(from), tarn::BUTTON_LEFT);
            application->mouseDown(windowPosition(from), tarn::BUTTON_LEFT);
            frame();
            for (int i = 1; i <= kDragSteps; ++i) {
                const float share = static_cast<float>(i) / kDragSteps;
                application->mouseDrag(windowPosition(from + (to - from) * share), tarn::BUTTON_LEFT);
                frame();
            }
            for (int i = 0; i < held && !done; ++i) {
                frame();
            }
            application->mouseUp(windowPosition(to), tarn::BUTTON_LEFT);
            frame();
        } else if (command == "wheel") {
            glm::vec2 at{0.0f};
            float notches = 0.0f;
            if (!(in >> at.x >> at.y >> notches)) {
                return false;
            }
            application->mouseMove(windowPosition(at), tarn::BUTTON_LEFT);
            application->scroll({0.0f, notches});
            frame();
        } else if (command == "script") {
            tarn::VM::execute(rest(in));
            frame();
        } else if (command == "blur") {
            application->onDeactivate();
            frame();
        } else if (command == "focus") {
            application->onActivate();
            frame();
        } else if (command == "quit") {
            application->requestExit();
            frame();
        } else if (command == "kill") {
            // The last settled move's save is written on the profile writer's thread: the kill comes
            // once it is on the disk, as it would some milliseconds after the move.
            if (tarn::UserManager* players = tarn::UserManager::existing()) {
                players->waitForWrites();
            }
            std::fflush(prints);
            ::raise(SIGKILL);
        } else if (command == "print") {
            return print(in);
        } else {
            return false;
        }
        return true;
    }

    // What the run loop does once the player has quit: the exit hook, then the profile to disk.
    void end() {
        application->onExit();
        tarn::UserManager::saveAtExit();
    }

private:
    void frame() {
        if (done) {
            return;
        }
        const auto next = started + std::chrono::duration<double>(kFrame);
        renderer->beginFrame();
        application->update(kFrame);
        renderer->endFrame();
        noteNotice();
        if (paced) {
            std::this_thread::sleep_until(next);
        }
        started = std::chrono::steady_clock::now();
        done = application->isExitRequested();
    }

    // Keeps each notice line as it comes up, for "print notices".
    void noteNotice() {
        const SaveNotice* notice = application->getSaveNotice();
        const std::string words = notice ? notice->words() : std::string();
        if (words != lastNotice && !words.empty()) {
            noticesSeen.push_back(words);
        }
        lastNotice = words;
    }

    bool isLoading() const {
        const std::string name = sceneName();
        return name.empty() || name == "SplashScene" || name == "LoadScene";
    }

    bool isWaitingForTheLoad() const { return sceneName() == "LoadScene"; }

    std::string sceneName() const {
        std::shared_ptr<tarn::Scene> scene = application->getScene();
        return scene ? className(*scene) : std::string();
    }

    bool print(std::istringstream& in) {
        std::string what;
        in >> what;
        std::shared_ptr<tarn::Scene> scene = application->getScene();
        if (what == "screen") {
            std::fprintf(prints, "screen=%s\n", scene ? className(*scene).c_str() : "");
        } else if (what == "state") {
            std::fprintf(prints, "state=%s\n", scene ? scene->getCurrentState().c_str() : "");
        } else if (what == "source") {
            std::string name;
            if (!(in >> name)) {
                return false;
            }
            tarn::DataSource* source = name[0] == '@' ? tarn::UserManager::instance()->getDataSource(name)
                                                      : tarn::getDataSource(name);
            std::fprintf(prints, "source %s=%s\n", name.c_str(), source->value.toString().c_str());
        } else if (what == "text") {
            std::string name;
            if (!(in >> name)) {
                return false;
            }
            auto text = std::dynamic_pointer_cast<tarn::Text>(scene ? scene->findNode(name) : nullptr);
            std::fprintf(prints, "text %s=%s\n", name.c_str(), text ? text->getText().c_str() : "");
        } else if (what == "notice") {
            const SaveNotice* notice = application->getSaveNotice();
            std::fprintf(prints, "notice=%s\n", notice ? notice->words().c_str() : "");
        } else if (what == "notices") {
            std::string all;
            for (const std::string& words : noticesSeen) {
                all += (all.empty() ? "" : " | ") + words;
            }
            noticesSeen.clear();
            std::fprintf(prints, "notices=%s\n", all.c_str());
        } else {
            return false;
        }
        std::fflush(prints);
        return true;
    }

    static std::string rest(std::istringstream& in) {
        std::string text;
        std::getline(in, text);
        if (!text.empty() && text[0] == ' ') {
            text.erase(0, 1);
        }
        return text;
    }

    // The window point that the application maps to this design point.
    glm::vec2 windowPosition(const glm::vec2& design) const {
        const glm::vec2 scale = application->getInputScale();
        const glm::vec2 offset = application->getInputOffset();
        return {design.x / scale.x + offset.x, design.y / scale.y + offset.y};
    }

    tarn::HeadlessRender* renderer = nullptr;
    TidesApp* application = nullptr;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool done = false;
    bool paced = true;
    std::string lastNotice;
    std::vector<std::string> noticesSeen;
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: scenario_driver [SCENARIO]\n");
        return 2;
    }
    std::ifstream file;
    if (argc == 2) {
        file.open(argv[1]);
        if (!file) {
            std::fprintf(stderr, "scenario_driver: cannot read %s\n", argv[1]);
            return 2;
        }
    }
    std::istream& scenario = argc == 2 ? static_cast<std::istream&>(file) : std::cin;

    LogTap log;
    log.start();
    int status = 0;
    {
        Driver driver;
        std::string line;
        while (!driver.finished() && std::getline(scenario, line)) {
            if (!driver.step(line)) {
                std::fprintf(stderr, "scenario_driver: not a step: %s\n", line.c_str());
                status = 2;
                break;
            }
        }
        if (status == 0) {
            driver.end();
        }
    }
    const int missing = log.finish();
    std::fprintf(prints, "missing=%d\n", missing);
    std::fflush(prints);
    return status;
}
