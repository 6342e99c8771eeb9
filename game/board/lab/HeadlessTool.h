#pragma once

// What the board's headless tools (the laboratory, the replay tool) share.

#include "board/Board.h"
#include "core/Application.h"
#include "render/BaseRender.h"
#include "render/Texture.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"
#include "services/Achievements.h"
#include "services/UserManager.h"

#include <glm/vec2.hpp>

// A data folder of a headless tool's run: the tool's player profile and achievements live there, so
// a run starts fresh and touches nothing of the user's. XDG_DATA_HOME and HOME point there until the
// folder is removed, with everything in it, at the end of the run; then they are as they were, for
// whatever the process does next (the tests call the tools' runs in their own process).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

namespace board_tools {

// Moves the board one way as a step of a move list names it ('L', 'R', 'U' or 'D'); false for any
// other letter, which moves nothing.
inline bool moveByStep(Board& board, char step) {
    switch (step) {
    case 'L':
        board.moveLeft();
        return true;
    case 'R':
        board.moveRight();
        return true;
    case 'U':
        board.moveUp();
        return true;
    case 'D':
        board.moveDown();
        return true;
    default:
        return false;
    }
}

// An application of a square design that only answers its sizes: the board plays on its scene.
class SquareApp : public tarn::Application {
public:
    explicit SquareApp(float side) : side(side) {}
    glm::vec2 designSize() override { return {side, side}; }
    glm::vec2 defaultWindowSize() override { return {side, side}; }
    void setup() override {}

private:
    float side;
};

// The atlases whose frames the board's pieces and effects name, for a tool's run. A run decodes them
// (megabytes of pictures) and its end forgets every frame, so that whatever the process does next
// finds the frame cache empty. A process that runs the tools many times in a row (the tests) may keep
// them between its runs instead: a run then decodes them only when the frames an earlier run loaded
// are no longer held, and the frames go when the process stops keeping them. The headless renderer's
// textures need no device, so they outlive the run's renderer.
class StageAtlases {
public:
    static StageAtlases& ofProcess() {
        static StageAtlases atlases;
        return atlases;
    }

    // On: the runs that follow leave the frames for the next. Off: kept frames go now, and every run's
    // end forgets them again.
    void keepBetweenRuns(bool on) {
        if (keep && !on) {
            tarn::ResourceCache::instance().clearFrames();
        }
        keep = on;
    }

    // At a run's start, its renderer set.
    void load() {
        for (Atlas& atlas : atlases) {
            if (!keep || atlas.texture.expired()) {
                atlas.texture = tarn::ResourceCache::instance().loadAtlas(atlas.name).getTexture();
            }
        }
    }

    // At a run's end, before its renderer goes.
    void release() {
        if (!keep) {
            tarn::ResourceCache::instance().clearFrames();
        }
    }

private:
    struct Atlas {
        const char* name;
        // Held by the atlas's frames while the frame cache has them.
        std::weak_ptr<tarn::Texture> texture;
    };
    Atlas atlases[2] = {{"theme_flat.xml", {}}, {"effects.xml", {}}};
    bool keep = false;
};

// Takes a tool's board off its staged scene and lets go of what its run set up, each before what it
// leans on: the board and the scene before the application goes, the players and achievements, then
// the atlases' frames (unless the process keeps them) and the renderer.
inline void takeDownStage(std::shared_ptr<Board>& board, std::shared_ptr<tarn::Scene>& scene,
                          std::unique_ptr<tarn::Achievements>& achievements,
                          std::unique_ptr<tarn::UserManager>& players) {
    board->exitStage();
    scene->removeAllChildren();
    board.reset();
    scene.reset();
    tarn::setApplication(nullptr);
    achievements.reset();
    players.reset();
    tarn::BaseRender::setCurrent(nullptr);
    StageAtlases::ofProcess().release();
    tarn::ResourceCache::instance().setRenderer(nullptr);
}

class DataFolder {
public:
    // The tool's name prefixes the folder and the error message.
    explicit DataFolder(const std::string& tool) {
        std::string pattern = (std::filesystem::temp_directory_path() / (tool + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            std::perror((tool + ": mkdtemp").c_str());
            std::exit(1);
        }
        path = pattern;
        for (Variable& variable : variables) {
            if (const char* value = std::getenv(variable.name)) {
                variable.before = value;
            }
            ::setenv(variable.name, path.c_str(), 1);
        }
    }
    ~DataFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        for (const Variable& variable : variables) {
            if (variable.before) {
                ::setenv(variable.name, variable.before->c_str(), 1);
            } else {
                ::unsetenv(variable.name);
            }
        }
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    std::string path;

private:
    struct Variable {
        const char* name;
        std::optional<std::string> before;
    };
    Variable variables[2] = {{"XDG_DATA_HOME", {}}, {"HOME", {}}};
};

} // namespace board_tools
