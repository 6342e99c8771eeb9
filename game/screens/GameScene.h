#pragma once

#include "core/EventManager.h"
#include "core/Value.h"
#include "scene/Scene.h"

#include <cstdint>
#include <memory>
#include <string>

class Board;
class Level;

// The game screen: a board of a saga level or of free play, its HUD, shops and pop-ups.
//   GameScene.cpp          construction, the layout and its data sources, coming on stage, tutorial,
//                          objective panels
//   GameSceneCommands.cpp  script functions, keys, power-ups, second chance, restart, leaving, and
//                          storing the running game
class GameScene : public tarn::Scene {
public:
    // Free play on an empty square board of that side. The saved game, when given, is copied.
    GameScene(tarn::Application* application, unsigned side, const tarn::Value* savedGame);
    // A saga level (not owned: levels live for the whole process). The saved game, when given, is
    // copied.
    GameScene(tarn::Application* application, Level* level, const tarn::Value* savedGame);
    ~GameScene() override;

    bool keyDown(int key) override;
    void scroll(const glm::vec2& delta) override;
    void swipe(int direction) override;
    void onSetup() override;
    void onAfterEnterStage() override;
    // A running game is not thrown away by the developer's reload key.
    void reload() override;
    void onPopState(const std::string& stateName) override;
    void onPause() override;
    void onQuit() override;

    bool showTutorial();
    // Locks the board behind the pop-up of the level's goals, whose Play starts the game.
    void showPrestart();
    void showObjectives();
    void showPrestartObjectives();
    // One entry per objective and per target value in the named panel, from the entry files of the
    // folder; the HUD's entries are named and publish their counts.
    void fillObjectivePanel(const char* panelName, const std::string& folder, bool hud);

    // --- Commands (GameSceneCommands.cpp). ---

    static void setupScripting();
    void restart();
    // Asks before a started game is thrown away, as leaving does: with moves made the question
    // ("restart") opens over play, otherwise the game starts again at once.
    void askRestart();
    void askExit();
    void quitLevel();
    void toMain();
    void useUndo();
    void useHammer();
    void secondChance();
    void updateSecondChanceOffer();
    // The player's gold pays the current second-chance offer of a level.
    bool canBuyMoves() const;
    void startGame();

    Board* getBoard() const { return board; }
    Level* getLevel() const { return level; }
    uint32_t getSecondChanceCount() const { return secondChanceCount; }
    int64_t getSecondChanceMoves() const { return secondChanceMoves; }
    int64_t getSecondChancePrice() const { return secondChancePrice; }

    static constexpr const char* kScenePath = "data/scenes/game.sg.xml";
    static constexpr const char* kSagaHud = "data/scenes/game/hud_saga.xml";
    static constexpr const char* kEndlessHud = "data/scenes/game/hud_endless.xml";

private:
    void loadLayout();
    void placeBoard(std::shared_ptr<Board> made);
    void publishPowerupPacks();
    // Shows or hides the node by the player's progress, for every return to play too.
    void showByProgress(const char* name, bool shown);
    void handleKey(int key);
    void arrowMove(int key);
    void toggleMenu();
    void pushTo(const std::string& state);
    // Hands the application the next screen. This screen may be running one of its own handlers (a
    // script, a key listener), so it is kept alive until the next frame has begun.
    void replaceWith(std::shared_ptr<tarn::Scene> next);
    // Free play: from the board's start on, "newBest" says "yes" once the score beats the best the
    // board started with (the end pop-up says so), "no" before and in a level.
    void watchForNewBest();
    void startBestWatch();
    // "canBuyMoves" says "yes" while the gold pays the offer, else "no": "Out of moves" makes what the
    // player can do its primary button, the one Return presses. Follows the gold from now on.
    void watchOfferChoice();
    void publishOfferChoice();
    void storeRunningGame();
    // The board's game as the selected player's "save", saved with the players' next write; a
    // finished game is not stored.
    void storeSettledGame();

    Level* level = nullptr;
    Board* board = nullptr;
    // A copy: the profile's "save" may be rewritten or removed before this screen comes on stage.
    tarn::Value savedGame;
    bool hasSavedGame = false;
    uint32_t secondChanceCount = 0;
    int64_t secondChanceMoves = 0;
    int64_t secondChancePrice = 0;
    tarn::RegistrationId scoreRegistration = 0;
    tarn::RegistrationId goldRegistration = 0;
    int64_t bestAtStart = 0;
};
