/*
 * Carries out what the player asks of the game screen, whether it comes from a layout script, a
 * key or a swipe. Scripts look up the current scene at each call, while keys pass through keyDown
 * and handleKey and act according to the pop-up state on show. Shops, questions and the menu are
 * states pushed over play and popped again. Purchases read and change the selected player's
 * resource counters, and the second-chance offer is a numbered series kept on the screen. Leaving
 * removes the stored game before the main menu takes over, whereas pausing or quitting the
 * application stores a game that is still running.
 */
#include "screens/GameScene.h"

#include "board/Board.h"
#include "board/Episode.h"
#include "board/Level.h"
#include "screens/BuildSwitches.h"
#include "screens/EditorScene.h"
#include "screens/MainScene.h"
#include "screens/PopupKeys.h"
#include "screens/ScreenSwitch.h"

#include "core/Application.h"
#include "core/Config.h"
#include "core/DataSource.h"
#include "core/Keys.h"
#include "core/Scheduleable.h"
#include "core/Scheduler.h"
#include "core/VM.h"
#include "services/LifeManager.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The engine's menu (back) key; this platform's key table never produces it.
constexpr int kMenuKey = 283;
constexpr float kSwitchTime = 0.5f;

tarn::User* player() {
    return tarn::UserManager::instance()->getSelectedUser();
}

// Without a selected player this is 0, so power-ups take the same path as for a player who owns
// none and open their shop.
int64_t amount(const char* resource) {
    tarn::User* user = player();
    return user ? user->getResourceCounter(resource).getAmount() : 0;
}

// The delta is signed and added as it is, so a cost is passed as a negative number: -1 for an
// undo, the negated price for moves. Without a selected player nothing happens.
void spend(const char* resource, int64_t delta) {
    if (tarn::User* user = player()) {
        user->getResourceCounter(resource).addAmount(delta);
    }
}

void savePlayers() {
    if (tarn::UserManager* players = tarn::UserManager::instance()) {
        players->save();
    }
}

// The pop-ups' buttons that the keys press. The goals card's only way on is its Play, so Escape plays
// too; the win is not pushed over play, so its way back is the main menu. Elsewhere Escape pops the
// pop-up (the screen's own menu toggle), and the shop whose packs are two choices takes no Return; a
// pop-up of one button takes it there.
const PopupKeys& gamePopupKeys() {
    // Built at the first call and kept for the process, so handleKey can ask for it at every key
    // press.
    static const PopupKeys keys({
        {"prestart", "Play", "Play"},
        {"tutorial", "Got it", ""},
        {"tutorial1", "Got it", ""},
        {"tutorial2", "Got it", ""},
        {"menu", "Resume", ""},
        {"exit", "Stay", ""},
        {"restart", "Stay", ""},
        {"win", "Play again", "Main menu"},
        {"lose", "Try again", ""},
        {"lose_no_turns", "Buy moves", ""},
        {"undo_shop", "Buy undos", ""},
        {"hammer_shop", "Buy hammers", ""},
        {"gold_shop", "Back", ""},
    });
    return keys;
}

// Runs the member on the current scene when it is a game screen, which is held for the whole call.
std::function<void()> onGameScene(void (GameScene::*command)()) {
    // Captures only the member pointer, never a screen. The registered function therefore outlives
    // every game screen and acts on whichever one is current when the script runs; on another kind
    // of scene it does nothing.
    return [command] {
        tarn::Application* application = tarn::getApplication();
        std::shared_ptr<tarn::Scene> current = application ? application->getScene() : nullptr;
        if (auto* game = dynamic_cast<GameScene*>(current.get())) {
            (game->*command)();
        }
    };
}

// The board counterpart of onGameScene. It also checks the board, because a screen whose layout
// has no place for one stays boardless.
std::function<void()> onGameBoard(void (Board::*command)()) {
    return [command] {
        tarn::Application* application = tarn::getApplication();
        std::shared_ptr<tarn::Scene> current = application ? application->getScene() : nullptr;
        auto* game = dynamic_cast<GameScene*>(current.get());
        if (game && game->getBoard()) {
            (game->getBoard()->*command)();
        }
    };
}

} // namespace

// Both constructors call this, but the functions are registered once per process. That is enough
// because none of them is bound to a particular screen.
void GameScene::setupScripting() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    tarn::VM::registerFunction("restart", onGameScene(&GameScene::restart));
    tarn::VM::registerFunction("askExit", onGameScene(&GameScene::askExit));
    tarn::VM::registerFunction("askRestart", onGameScene(&GameScene::askRestart));
    tarn::VM::registerFunction("pause", onGameBoard(&Board::pause));
    tarn::VM::registerFunction("continue", onGameBoard(&Board::checkEnd));
    // The script's "toMain" runs quitLevel, not the member toMain, so leaving a started level from
    // a pop-up costs a life. askExit calls the member directly, since it gets there only with no
    // moves made or no board.
    tarn::VM::registerFunction("toMain", onGameScene(&GameScene::quitLevel));
    tarn::VM::registerFunction("useUndo", onGameScene(&GameScene::useUndo));
    tarn::VM::registerFunction("useHammer", onGameScene(&GameScene::useHammer));
    tarn::VM::registerFunction("secondChance", onGameScene(&GameScene::secondChance));
    tarn::VM::registerFunction("startGame", onGameScene(&GameScene::startGame));
}

void GameScene::replaceWith(std::shared_ptr<tarn::Scene> next) {
    switchScreen(application, std::move(next));
}

// The push comes before the new state is set, so that popState returns to what the pop-up covered
// and not to the pop-up itself.
void GameScene::pushTo(const std::string& state) {
    pushState();
    setState(state, kSwitchTime);
}

// Moves on to the next offer. The counter starts at 0, so the constructor's call reads
// "secondChance.1" and the call after the first purchase reads "secondChance.2".
void GameScene::updateSecondChanceOffer() {
    ++secondChanceCount;
    char key[32];
    std::snprintf(key, sizeof(key), "secondChance.%u", static_cast<unsigned>(secondChanceCount));
    const tarn::Value& offer = tarn::Config::instance().get(key);
    // Past the last configured offer the moves and price stay as they were, so that offer repeats
    // for every further purchase. If not even the first is configured, the moves stay 0 and
    // secondChance refuses.
    if (offer.isNil()) {
        return;
    }
    const tarn::Config& config = tarn::Config::instance();
    secondChanceMoves = config.integer(std::string(key) + ".moves");
    secondChancePrice = config.integer(std::string(key) + ".price");
    tarn::getDataSource("secondChanceMoves")
        ->setValue(tarn::Value(static_cast<long long>(secondChanceMoves)));
    tarn::getDataSource("secondChancePrice")
        ->setValue(tarn::Value(static_cast<long long>(secondChancePrice)));
    publishOfferChoice();
}

// False in free play and without an offer. Gold equal to the price is enough: 100 pays an offer of
// 100, 99 does not.
bool GameScene::canBuyMoves() const {
    return level && secondChanceMoves > 0 && amount("gold") >= secondChancePrice;
}

void GameScene::watchOfferChoice() {
    tarn::EventManager& events = tarn::EventManager::instance();
    // The old registration is dropped first, so calling this again leaves one handler. The handler
    // captures this screen, and the destructor removes it because the gold's source lives on.
    events.removeRegistration(goldRegistration);
    goldRegistration = events.addCallback(tarn::UserManager::instance()->getDataSource(
                                              std::string(tarn::UserManager::kResourcesPrefix) + "gold"),
                                          typeid(tarn::DataSource::ChangedEvent),
                                          [this](tarn::Event*) { publishOfferChoice(); });
    // The event arrives only with a change of gold, so the first answer is published here.
    publishOfferChoice();
}

void GameScene::publishOfferChoice() {
    tarn::DataSource* choice = tarn::getDataSource("canBuyMoves");
    const char* said = canBuyMoves() ? "yes" : "no";
    if (choice->value.toString() != said) {
        choice->setValue(tarn::Value(said));
    }
}

void GameScene::secondChance() {
    if (!level || !board || secondChanceMoves <= 0) {
        return;
    }
    // Too little gold opens the shop over the pop-up. Nothing is bought or spent, and the offer
    // stays the same for another try.
    if (amount("gold") < secondChancePrice) {
        pushTo("gold_shop");
        board->sendLevelEvent("secondChanceGoldShop");
        return;
    }
    board->addMoves(secondChanceMoves);
    if (livesEnabled) {
        tarn::LifeManager::instance()->addLife();
    }
    // Must come before updateSecondChanceOffer, which overwrites the price: with offers at 50 and
    // then 80, paying afterwards would take 80 for the first one.
    spend("gold", -secondChancePrice);
    popState();
    updateSecondChanceOffer();
    board->sendLevelEvent("secondChance");
    savePlayers();
}

void GameScene::useUndo() {
    if (!board) {
        return;
    }
    std::shared_ptr<tarn::Node> boardNode = board->shared_from_this();
    if (amount("undo") < 1) {
        boardNode->playEffect("data/effects/no_power.xml");
        pushTo("undo_shop");
        board->sendLevelEvent("undoShop");
        return;
    }
    // An undo is charged only when the board has a move to take back; otherwise the player sees an
    // effect and keeps the undo.
    if (board->canUndo()) {
        board->undo();
        spend("undo", -1);
    } else {
        boardNode->playEffect("data/effects/no_undo.xml");
    }
    popState();
    board->sendLevelEvent("useUndo");
}

// Works as a toggle: a call while the hammer is up puts it down again, which Escape relies on in
// handleKey. Picking it up only checks that the player owns one; the counter is not lowered here.
// The data source "hammerMode" is set along with the board's own mode in both directions.
void GameScene::useHammer() {
    if (!board) {
        return;
    }
    if (board->hammerMode) {
        board->setHammerMode(false);
        tarn::getDataSource("hammerMode")->setValue(tarn::Value(false));
        return;
    }
    if (amount("hammer") < 1) {
        board->shared_from_this()->playEffect("data/effects/no_power.xml");
        pushTo("hammer_shop");
        board->sendLevelEvent("hammerShop");
        return;
    }
    board->setHammerMode(true);
    popState();
    tarn::getDataSource("hammerMode")->setValue(tarn::Value(true));
}

void GameScene::restart() {
    if (!board) {
        return;
    }
    // Zero and not one, because updateSecondChanceOffer counts up before it reads: the new game
    // begins with "secondChance.1" again.
    secondChanceCount = 0;
    updateSecondChanceOffer();
    // Decided before the board starts anew, while its moves still belong to the game being given
    // up. A finished game costs nothing here.
    if (board->getMovesMade() > 0 && !board->isGameOver() && livesEnabled) {
        tarn::LifeManager::instance()->useLife();
    }
    if (tarn::LifeManager::instance()->hasLife() || !livesEnabled) {
        board->startGame();
        startBestWatch();
        // Rebuilds the HUD's entries and publishes the level's full counts again, replacing the
        // progress of the game before.
        showObjectives();
        setState("default", kSwitchTime);
        board->sendLevelEvent("restart");
    }
}

// Compares with the best noted at the start, not the current one, so the answer stays "yes" as the
// score climbs further. With a best of 500, a score of 500 says "no" and 501 says "yes"; with a
// best of 0, the first points are enough.
void GameScene::watchForNewBest() {
    tarn::EventManager& events = tarn::EventManager::instance();
    events.removeRegistration(scoreRegistration);
    scoreRegistration = events.addCallback(
        tarn::getDataSource("score"), typeid(tarn::DataSource::ChangedEvent), [this](tarn::Event*) {
            const int64_t score = tarn::getDataSource("score")->value.asLongLong();
            const bool beaten = !level && score > 0 && score > bestAtStart;
            tarn::DataSource* note = tarn::getDataSource("newBest");
            const char* said = beaten ? "yes" : "no";
            // Set only on a change: the score changes at every merge.
            if (note->value.toString() != said) {
                note->setValue(tarn::Value(said));
            }
        });
}

void GameScene::startBestWatch() {
    // The board has published the best of its side as it started (free play; a level has none).
    bestAtStart = tarn::getDataSource("bestScore")->value.asLongLong();
    tarn::getDataSource("newBest")->setValue(tarn::Value("no"));
}

void GameScene::askRestart() {
    if (board && board->getMovesMade() > 0) {
        pushTo("restart");
        return;
    }
    restart();
}

void GameScene::askExit() {
    if (board && board->getMovesMade() > 0) {
        pushTo("exit");
        return;
    }
    toMain();
}

// A life is lost only for a level that has been started and not finished; free play costs none.
void GameScene::quitLevel() {
    if (board && board->getMovesMade() > 0 && !board->isGameOver() && level && livesEnabled) {
        tarn::LifeManager::instance()->useLife();
    }
    toMain();
}

void GameScene::toMain() {
    Episode* episode = level ? level->episode : nullptr;
    if (tarn::User* user = player()) {
        user->removeValue("save");
    }
    savePlayers();
    if (board) {
        board->reportScore();
    }
    auto menu = std::make_shared<MainScene>(application);
    // The menu is handed over before any episode is opened, because setEpisode is the menu's own
    // function.
    replaceWith(menu);
    if (!episode) {
        return;
    }
    // The main menu's own script function opens an episode's level selection.
    auto openEpisode = [](int number) {
        char script[48];
        std::snprintf(script, sizeof(script), "setEpisode(%d)", number);
        tarn::VM::execute(script);
    };
    // With every episode completed, the closing state is shown once per player: the flag is stored
    // in the profile first, and later returns open the episode just played.
    if (allEpisodesCompleted()) {
        tarn::User* user = player();
        if (user && user->getValue("all_complete_shown").isNil()) {
            user->setValue(tarn::Value(true), "all_complete_shown");
            savePlayers();
            menu->pushState();
            menu->setState("all_complete", kSwitchTime);
        } else {
            openEpisode(episode->number);
        }
        return;
    }
    // A completed episode leads on to the next: from 3 to 4 if there is a 4, otherwise the plain
    // main menu stays.
    if (episode->isCompleted()) {
        if (episodeByNumber(static_cast<unsigned>(episode->number + 1))) {
            openEpisode(episode->number + 1);
        }
        return;
    }
    openEpisode(episode->number);
}

void GameScene::startGame() {
    setState("default", kSwitchTime);
    if (board) {
        board->checkEnd();
    }
}

bool GameScene::keyDown(int key) {
    if (!board) {
        return tarn::Scene::keyDown(key);
    }
    switch (key) {
    case tarn::KEY_LEFT:
    case tarn::KEY_RIGHT:
    case tarn::KEY_UP:
    case tarn::KEY_DOWN:
        // A pop-up covers the board and does not lock it: the keys move only the board in play, as
        // swipes do.
        if (getCurrentState() == "default") {
            arrowMove(key);
        }
        return true;
    case kMenuKey:
        toggleMenu();
        return true;
    default:
        break;
    }
    // Developer key: adds 100 points and republishes what is left of the score goal, never below
    // zero. A goal of 1000 at 1100 points shows 0.
    if (key == tarn::KEY_S && application->isDevMode()) {
        board->addScore(100);
        if (level) {
            const int64_t remaining = std::max<int64_t>(0, level->scoreObjective() - Board::currentScore());
            char text[32];
            std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(remaining));
            tarn::getDataSource("obj_score")->setValue(tarn::Value(text));
        }
        return true;
    }
    return tarn::Scene::keyDown(key);
}

void GameScene::arrowMove(int key) {
    switch (key) {
    case tarn::KEY_LEFT:
        board->moveLeft();
        break;
    case tarn::KEY_RIGHT:
        board->moveRight();
        break;
    case tarn::KEY_UP:
        board->moveUp();
        break;
    case tarn::KEY_DOWN:
        board->moveDown();
        break;
    default:
        break;
    }
}

void GameScene::toggleMenu() {
    if (getCurrentState() != "default") {
        popState();
        return;
    }
    pushTo("menu");
}

// The order of the checks matters. The gold check precedes the button table, which would press
// "Buy moves" for the same keys, and Escape reaches the hammer and the menu only when the table
// has not used it. The developer keys come last.
void GameScene::handleKey(int key) {
    // "Out of moves" without the gold its offer asks: buying would only lead into "Not enough gold",
    // so Return and Space try again, the pop-up's primary button then.
    if (getCurrentState() == "lose_no_turns" && PopupKeys::isConfirmKey(key) && !canBuyMoves()) {
        PopupKeys::pressShownButton(*this, "Try again");
        return;
    }
    if (gamePopupKeys().press(*this, getCurrentState(), key)) {
        return;
    }
    if (key == tarn::KEY_ESCAPE) {
        // A hammer held over the board is put down before anything else: the pause panel would leave
        // it armed under the panel.
        if (board && board->hammerMode && getCurrentState() == "default") {
            useHammer();
            return;
        }
        toggleMenu();
        return;
    }
    if (!application->isDevMode()) {
        return;
    }
    switch (key) {
    case tarn::KEY_L:
        pushTo("lose");
        break;
    case tarn::KEY_T:
        pushTo("lose_no_turns");
        break;
    case tarn::KEY_W:
        if (level && board) {
            level->setResult(board->getMovesMade());
        }
        if (tarn::User* user = player()) {
            user->removeValue("save");
        }
        savePlayers();
        pushTo("win");
        break;
    case tarn::KEY_1:
        pushTo("tutorial1");
        break;
    case tarn::KEY_2:
        pushTo("tutorial2");
        break;
    case tarn::KEY_P:
        pushTo("powerup_shop");
        break;
    case tarn::KEY_F4:
        if (level) {
            // Nothing of this screen is touched after the hand-over.
            replaceWith(std::make_shared<EditorScene>(application, level));
        }
        break;
    default:
        break;
    }
}

void GameScene::swipe(int direction) {
    // Behind a pop-up or after the end, the swipe goes to the base scene instead of moving the
    // board.
    if (!board || board->isGameOver() || getCurrentState() != "default") {
        tarn::Scene::swipe(direction);
        return;
    }
    switch (direction) {
    case 0:
        board->moveLeft();
        break;
    case 1:
        board->moveRight();
        break;
    case 2:
        board->moveUp();
        break;
    case 3:
        board->moveDown();
        break;
    default:
        break;
    }
}

// Left empty so that scrolling does not reach the base scene's handling.
void GameScene::scroll(const glm::vec2&) {}

// For pausing and quitting: reports the score as well as storing the game. The board's onSettled
// handler calls storeSettledGame directly and so stores without reporting.
void GameScene::storeRunningGame() {
    if (!board || board->isGameOver()) {
        return;
    }
    board->reportScore();
    storeSettledGame();
}

void GameScene::storeSettledGame() {
    if (!board || board->isGameOver()) {
        return;
    }
    if (tarn::User* user = player()) {
        // Replaces the player's previous "save", the same key that toMain removes when the game is
        // left for good.
        user->setValue(board->saveToValue(), "save");
    }
    // Held with every other save of the frame: the file is written once at its end.
    savePlayers();
}

void GameScene::onPause() {
    storeRunningGame();
}

void GameScene::onQuit() {
    storeRunningGame();
}
