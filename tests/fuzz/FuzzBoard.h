#pragma once

// What the board's fuzz targets share: an application with a scene to put boards on, profiles kept in
// memory, and a few moves played on a board so that what was read is also played.
#include "actions/ActionManager.h"
#include "board/Board.h"
#include "core/Application.h"
#include "core/ByteBuffer.h"
#include "core/EventManager.h"
#include "core/Scheduler.h"
#include "render/HeadlessRender.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"
#include "services/UserManager.h"

#include <memory>

namespace fuzz_board {

class FuzzApp : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1000.0f, 1000.0f}; }
    void setup() override {}
};

// Made once per process: the application, a renderer without a device (so that the cache keeps the
// pictures it decodes once), its scene and a selected player whose profile never reaches the disk.
inline std::shared_ptr<tarn::Scene> stage() {
    static std::shared_ptr<tarn::Scene> scene = [] {
        static FuzzApp app;
        tarn::setApplication(&app);
        static tarn::HeadlessRender renderer;
        tarn::ResourceCache::instance().setRenderer(&renderer);
        tarn::BaseRender::setCurrent(&renderer);
        // The pictures the board and its effects show, as the loading screen preloads them.
        tarn::ResourceCache::instance().loadAtlas("theme_flat.xml");
        tarn::ResourceCache::instance().loadAtlas("effects.xml");
        tarn::UserManager::setStorageHooks([] { return tarn::ByteBuffer(); }, [](const tarn::ByteBuffer&) {});
        tarn::UserManager* players = tarn::UserManager::instance();
        players->addUser("fuzz");
        auto made = std::make_shared<tarn::Scene>(&app);
        app.setScene(made);
        return made;
    }();
    return scene;
}

// Runs frames of a tenth of a second for that many seconds, as the application's frame does (the
// action manager steps its actions finer inside), each ending with the queued events delivered.
// Undelivered they would outlive the input that posted them: the queue would grow from input to
// input, and each input would look to the fuzzer like a leak to search for.
inline void advance(float seconds) {
    for (; seconds > 0.0f; seconds -= 0.1f) {
        tarn::Scheduler::instance().update(0.1f);
        tarn::ActionManager::instance()->update(0.1f);
        tarn::EventManager::instance().dispatch();
    }
}

// Puts the board on the stage (which sets up its game), calls play on it there, plays a move in each
// direction and takes the board off again.
template <typename Play> void playOn(const std::shared_ptr<Board>& board, Play play) {
    std::shared_ptr<tarn::Scene> scene = stage();
    scene->addChild(board);
    play(*board);
    board->moveLeft();
    advance(0.3f);
    board->moveUp();
    advance(0.3f);
    board->moveRight();
    board->moveDown();
    advance(0.3f);
    board->exitStage();
    scene->removeAllChildren();
    // What the board's leaving posted, so that the next input starts on an empty queue.
    tarn::EventManager::instance().dispatch();
}

} // namespace fuzz_board
