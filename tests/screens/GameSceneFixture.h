#pragma once

// The game screen tests' fixture.

#include "board/Board.h"
#include "board/Cell.h"
#include "board/Level.h"
#include "board/Piece.h"
#include "screens/GameScene.h"
#include "screens/MainScene.h"

#include "actions/ActionManager.h"
#include "core/Application.h"
#include "core/Config.h"
#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/Keys.h"
#include "core/Scheduler.h"
#include "core/TempFolder.h"
#include "core/VM.h"
#include "platform/Platform.h"
#include "render/RecordingRender.h"
#include "scene/ResourceCache.h"
#include "scene/Text.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace game_scene_test {

using tarn::Node;

class GameApp : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1920.0f, 1080.0f}; }
    void setup() override {}
};

inline constexpr const char* kConfig = "tests/fixtures/screens/game/config.plist";
inline constexpr const char* kLevelFile = "tests/fixtures/screens/game/level.plist";

// The game screen on the real scene files, with the fixture's configuration, a player "Ann" in a
// profile of the test's own and a recording renderer; frames are advanced by hand. The documents stay
// parsed from one test to the next, as they stay for the game's whole run; they are dropped when the
// suite begins and ends.
class GameSceneTest : public testing::Test {
protected:
    static void SetUpTestSuite() { tarn::ResourceCache::instance().clearXmlCache(); }
    static void TearDownTestSuite() { tarn::ResourceCache::instance().clearXmlCache(); }

    void SetUp() override {
        const char* previous = std::getenv("XDG_DATA_HOME");
        previousDataHome = previous ? previous : "";
        ::setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
        cache.setRenderer(&renderer);
        tarn::BaseRender::setCurrent(&renderer);
        tarn::Config::instance().load(kConfig);
        players = std::make_unique<tarn::UserManager>();
        players->addUser("Ann");
        tarn::setApplication(&app);
        level = std::make_unique<Level>(kLevelFile);
        level->boardSize();
        level->id = "3";
    }

    void TearDown() override {
        // Whatever a command retired goes at the next frame.
        tarn::Scheduler::instance().update(0.0f);
        app.setScene(std::make_shared<tarn::Scene>(&app));
        tarn::Scheduler::instance().update(0.0f);
        scene.reset();
        tarn::setApplication(nullptr);
        tarn::Config::instance().load();
        players.reset();
        tarn::BaseRender::setCurrent(nullptr);
        cache.setRenderer(nullptr);
        ::setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
    }

    void devMode() {
        const std::string data = tarn::Platform::instance().getDataPath(app.dataFolderName());
        std::filesystem::create_directories(data);
        tarn_test::writeBytes(data + "/devmode.txt", "1");
    }

    GameScene& open(std::shared_ptr<GameScene> made) {
        scene = std::move(made);
        app.setScene(scene);
        return *scene;
    }
    GameScene& openEndless(unsigned side, const tarn::Value* saved = nullptr) {
        return open(std::make_shared<GameScene>(&app, side, saved));
    }
    GameScene& openLevel(const tarn::Value* saved = nullptr) {
        return open(std::make_shared<GameScene>(&app, level.get(), saved));
    }

    // The application's frame: timers, actions, then events.
    void advance(float seconds, float frame = 1.0f / 60.0f) {
        while (seconds > 1e-6f) {
            const float dt = seconds < frame ? seconds : frame;
            tarn::Scheduler::instance().update(dt);
            tarn::ActionManager::instance()->update(dt);
            tarn::EventManager::instance().dispatch();
            seconds -= dt;
        }
    }

    Board& board() { return *scene->getBoard(); }

    // Replaces the board's pieces: each row a line of numbers or "_", top row first.
    void lay(const std::vector<std::vector<int>>& rows) {
        for (Cell* cell : board().cells) {
            cell->setPiece(nullptr);
        }
        for (unsigned y = 0; y < rows.size(); ++y) {
            for (unsigned x = 0; x < rows[y].size(); ++x) {
                if (rows[y][x]) {
                    board().cellAt(x, y)->setPiece(board().createPiece(rows[y][x]));
                }
            }
        }
    }

    // One move made on the board in play, as a player makes it: a lone 2 swiped right. The board's
    // pieces are the move's afterwards.
    void makeOneMove() {
        const int64_t before = board().getMovesMade();
        lay({{2, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
        app.keyDown(tarn::KEY_RIGHT);
        advance(0.6f);
        ASSERT_EQ(board().getMovesMade(), before + 1);
    }

    int valueAt(unsigned x, unsigned y) {
        Cell* cell = board().cellAt(x, y);
        return cell->piece ? cell->piece->value : 0;
    }

    tarn::User& ann() { return *players->getSelectedUser(); }
    int64_t resource(const char* name) { return ann().getResourceCounter(name).getAmount(); }
    void setResource(const char* name, int64_t value) { ann().getResourceCounter(name).setAmount(value); }
    static const tarn::Value& source(const char* name) { return tarn::getDataSource(name)->value; }

    std::vector<std::string> childNames(const char* parent) {
        std::vector<std::string> names;
        std::shared_ptr<Node> node = scene->findNode(parent);
        EXPECT_TRUE(node) << parent;
        if (node) {
            for (const std::shared_ptr<Node>& child : node->getChildren()) {
                names.push_back(child->getName());
            }
        }
        return names;
    }

    bool visible(const char* name) {
        std::shared_ptr<Node> node = scene->findNode(name);
        EXPECT_TRUE(node) << name;
        return node && node->isVisible();
    }

    tarn_test::TempFolder folder;
    std::string previousDataHome;
    GameApp app;
    tarn_test::RecordingRender renderer;
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    std::unique_ptr<tarn::UserManager> players;
    std::unique_ptr<Level> level;
    std::shared_ptr<GameScene> scene;
};

inline bool reportsMissingFiles(const std::string& output) {
    return output.find("File not found") != std::string::npos ||
           output.find("Can't open or parse") != std::string::npos;
}

} // namespace game_scene_test
