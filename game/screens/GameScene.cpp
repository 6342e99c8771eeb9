#include "screens/GameScene.h"

#include "board/Board.h"
#include "board/Level.h"
#include "board/Theme.h"

#include "audio/MusicPlayer.h"
#include "core/Application.h"
#include "core/Config.h"
#include "core/DataSource.h"
#include "core/Event.h"
#include "core/EventManager.h"
#include "core/Log.h"
#include "scene/Image.h"
#include "scene/ResourceCache.h"
#include "scene/Text.h"
#include "screens/KeptLook.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <cstdio>

namespace {

const char* const kTheme = "flat";
const char* const kObjectiveFolder = "data/scenes/game/";
const char* const kPrestartFolder = "data/scenes/game/prestart/";
const char* const kTargetFile = "objective_target.xml";

// The file of an objective type's panel entry and the name (and data source) its entry gets; empty
// for a type without one.
struct ObjectiveEntry {
    std::string file;
    std::string name;
};

ObjectiveEntry entryFor(const Level::Objective& objective) {
    if (objective.type == "pieces") {
        char name[48];
        std::snprintf(name, sizeof(name), "obj_value_%ld", static_cast<long>(objective.pieceValue));
        return {"objective.xml", name};
    }
    if (objective.type == "score") {
        return {"objective_score.xml", "obj_score"};
    }
    if (objective.type == "crates") {
        return {"objective_crates.xml", "obj_broken_crates"};
    }
    if (objective.type == "yinyang") {
        return {"objective_yinyang.xml", "obj_yinyang"};
    }
    return {};
}

std::shared_ptr<tarn::Node> nodeFromFile(const std::string& path) {
    auto node = std::make_shared<tarn::Node>();
    node->loadFromFile(path);
    return node;
}

void hideCompletion(const std::shared_ptr<tarn::Node>& entry) {
    if (std::shared_ptr<tarn::Node> complete = entry->findChild("objective_complete", false)) {
        complete->setVisible(false);
    }
}

// Binds the entry's "count" text to the data source; true when it has one.
bool bindCount(const std::shared_ptr<tarn::Node>& entry, const std::string& source) {
    auto count = std::dynamic_pointer_cast<tarn::Text>(entry->findChild("count", false));
    if (!count) {
        return false;
    }
    count->setDataSource(source);
    return true;
}

void showPicture(const std::shared_ptr<tarn::Node>& entry, const std::string& path) {
    if (auto image = std::dynamic_pointer_cast<tarn::Image>(entry->findChild("img", false))) {
        image->setFrame(tarn::ResourceCache::instance().getFrame(path));
    }
}

void publish(const char* name, const tarn::Value& value) {
    tarn::getDataSource(name)->setValue(value);
}

} // namespace

GameScene::GameScene(tarn::Application* application, unsigned side, const tarn::Value* saved)
    : tarn::Scene(application) {
    setCurrentThemeName(kTheme);
    loadLayout();
    placeBoard(std::make_shared<Board>(side));
    if (std::shared_ptr<tarn::Node> hud = findNode("right_hud")) {
        hud->loadFromFile(kEndlessHud);
    } else {
        tarn::log("Error: %s has no node right_hud", kScenePath);
    }
    publish("mode", tarn::Value("challenge"));
    publish("spawn", tarn::Value(0));
    publish("levelName", tarn::Value(std::to_string(side) + "x" + std::to_string(side)));
    setupScripting();
    updateSecondChanceOffer();
    if (saved) {
        savedGame = *saved;
        hasSavedGame = true;
    }
}

GameScene::GameScene(tarn::Application* application, Level* playedLevel, const tarn::Value* saved)
    : tarn::Scene(application) {
    setCurrentThemeName(kTheme);
    loadLayout();
    if (std::shared_ptr<tarn::Node> hud = findNode("right_hud")) {
        hud->loadFromFile(kSagaHud);
    } else {
        tarn::log("Error: %s has no node right_hud", kScenePath);
    }
    level = playedLevel;
    placeBoard(std::make_shared<Board>(level));
    if (std::shared_ptr<tarn::Node> background = findNode("background")) {
        // A level of no episode and without a background of its own keeps the layout's.
        const std::string file = level->background();
        if (!file.empty()) {
            background->loadFromFile(file);
        }
    } else {
        tarn::log("Error: %s has no node background", kScenePath);
    }
    publish("mode", tarn::Value("level"));
    publish("levelName", tarn::Value(level->id));
    publish("spawn", tarn::Value(level->spawn));
    setupScripting();
    showObjectives();
    updateSecondChanceOffer();
    if (saved) {
        savedGame = *saved;
        hasSavedGame = true;
    }
}

// The board goes with the node tree; the level and the profile belong to others.
GameScene::~GameScene() {
    // Whatever still holds the board must not reach this screen through it.
    if (board) {
        board->onSettled = nullptr;
    }
    // The score's and the gold's sources outlive the screen.
    tarn::EventManager::instance().removeRegistration(scoreRegistration);
    tarn::EventManager::instance().removeRegistration(goldRegistration);
}

void GameScene::loadLayout() {
    // The pieces, the objective pictures and the hammer's buttons name frames of these atlases. The
    // loading screen has normally read them, but the frame cache may have been emptied since.
    for (const char* atlas : {"theme_flat.xml", "effects.xml"}) {
        tarn::ResourceCache::instance().ensureAtlas(atlas);
    }
    load(kScenePath);
}

void GameScene::placeBoard(std::shared_ptr<Board> made) {
    std::shared_ptr<tarn::Node> holder = findNode("board");
    if (!holder) {
        // Without a place for the board the layout cannot host a game; the screen stays boardless
        // and its commands do nothing.
        tarn::log("Error: %s has no node board", kScenePath);
        return;
    }
    made->setSize(glm::vec2(holder->getSize()));
    holder->addChild(made);
    board = made.get();
    board->onSettled = [this] {
        // A screen already left (for the menu, which dropped the saved game) may still see its last
        // move settle before it goes: only the current screen stores its game.
        if (application && application->getScene().get() == this) {
            storeSettledGame();
        }
    };
}

void GameScene::publishPowerupPacks() {
    for (const char* key : {"undoPack.price", "undoPack.count", "hammerPack.price", "hammerPack.count"}) {
        publish(key, tarn::Value(tarn::Config::instance().integer(key)));
    }
}

void GameScene::onSetup() {
    publishPowerupPacks();
    tarn::EventManager::instance().addCallback(this, typeid(tarn::KeyDownEvent), [this](tarn::Event* event) {
        handleKey(static_cast<tarn::KeyDownEvent*>(event)->key);
    });
    watchForNewBest();
    watchOfferChoice();
}

void GameScene::onAfterEnterStage() {
    const char* music = !level ? "game_challenge" : (level->spawn ? "game" : "game_puzzle");
    tarn::MusicPlayer::instance().play(music, true);

    const tarn::Config& config = tarn::Config::instance();
    const uint32_t undoLevels = static_cast<uint32_t>(config.integer("undoLevelsCount"));
    const uint32_t hammerLevels = static_cast<uint32_t>(config.integer("hammerLevelsCount"));
    const uint32_t keyboardLevels = static_cast<uint32_t>(config.integer("keyboardTutorialLevelsCount"));
    uint32_t completed = 0;
    if (tarn::User* player = tarn::UserManager::instance()->getSelectedUser()) {
        completed =
            static_cast<uint32_t>(Level::wonCount(player->getOrCreate("levelResults", tarn::Value::DICT)));
    }
    showByProgress("keyboard_tutorial", completed <= keyboardLevels);
    showByProgress("undoButton", completed >= undoLevels);
    showByProgress("hammerButton", completed >= hammerLevels);

    if (!board) {
        return;
    }
    startBestWatch();
    if (hasSavedGame) {
        board->loadFromValue(savedGame);
        return;
    }
    if (!showTutorial() && level) {
        showPrestart();
    }
}

void GameScene::showPrestart() {
    board->pause();
    showPrestartObjectives();
    setState("prestart", 0.5f);
}

void GameScene::showByProgress(const char* name, bool shown) {
    if (std::shared_ptr<tarn::Node> node = findNode(name)) {
        keepShown(*node, shown);
    }
}

bool GameScene::showTutorial() {
    // A player who has won the level once knows what its card says.
    if (!level || level->isCompleted()) {
        return false;
    }
    const std::string path = tarn::Config::instance().text("tutorials." + level->id);
    if (path.empty()) {
        return false;
    }
    // An overlay that cannot be read would leave the board paused behind nothing to close; the cache
    // has logged it, and the level starts as one without a tutorial.
    if (!tarn::ResourceCache::instance().getXml(path)) {
        return false;
    }
    addChild(nodeFromFile(path));
    pushState();
    setState("tutorial", 0.5f);
    if (board) {
        board->pause();
    }
    return true;
}

void GameScene::reload() {}

void GameScene::onPopState(const std::string& stateName) {
    if (stateName != "tutorial" || !board) {
        return;
    }
    if (level) {
        // The card explained the board; the goals come next, as on every level, and play starts
        // from their pop-up. Nothing is left beneath it to pop back to.
        stateStack.clear();
        showPrestart();
        return;
    }
    board->checkEnd();
}

void GameScene::showObjectives() {
    fillObjectivePanel("objectives", kObjectiveFolder, true);
}

void GameScene::showPrestartObjectives() {
    fillObjectivePanel("prestart_objectives", kPrestartFolder, false);
}

void GameScene::fillObjectivePanel(const char* panelName, const std::string& folder, bool hud) {
    std::shared_ptr<tarn::Node> panel = findNode(panelName);
    if (!panel) {
        return;
    }
    panel->removeAllChildren();
    if (!level) {
        return;
    }
    for (const Level::Objective& objective : level->objectives()) {
        const ObjectiveEntry kind = entryFor(objective);
        if (kind.file.empty()) {
            continue;
        }
        std::shared_ptr<tarn::Node> entry = nodeFromFile(folder + kind.file);
        if (hud) {
            // The HUD's entries are found by name as the objectives progress.
            entry->setName(kind.name);
        }
        if (objective.type != "pieces") {
            hideCompletion(entry);
        }
        // The HUD publishes the counts; the pre-start panel shows the same sources.
        if (bindCount(entry, kind.name) && hud) {
            publish(kind.name.c_str(), tarn::Value(std::to_string(objective.count)));
        }
        if (objective.type == "pieces") {
            showPicture(entry, themePieceImagePath(currentThemeName(), objective.pieceValue));
        }
        panel->addChild(entry);
        entry->captureDefaultState(true);
    }
    for (const TargetState& target : level->targets()) {
        std::shared_ptr<tarn::Node> entry = nodeFromFile(folder + kTargetFile);
        if (hud) {
            char name[48];
            std::snprintf(name, sizeof(name), "obj_target_%ld", static_cast<long>(target.value));
            entry->setName(name);
        }
        hideCompletion(entry);
        showPicture(entry, themeTargetImagePath(currentThemeName(), target.value));
        // The board's faint marker is made for the dark board; on a panel the value is written out.
        if (auto value = std::dynamic_pointer_cast<tarn::Text>(entry->findChild("value", false))) {
            value->setText(std::to_string(target.value));
        }
        panel->addChild(entry);
        entry->captureDefaultState(true);
    }
}
