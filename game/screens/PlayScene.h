#pragma once

// Temporary: the board in the game's window until the game screen arrives.

#include "scene/Scene.h"

#include <memory>

namespace tarn {
class Application;
} // namespace tarn

class Board;

// A scene read from "data/scenes/play.sg.xml": an endless 4 x 4 board in the node "board", the
// score and the best score bound to "score" and "bestScore", and a button "Demo" that switches to
// the demo screen. The arrow keys make the board's moves; drags reach the board through the scene's
// pointer routing. The best score is submitted to the player's profile whenever the screen is left,
// the window loses the focus or the application ends.
class PlayScene : public tarn::Scene {
public:
    static constexpr const char* kScenePath = "data/scenes/play.sg.xml";
    static constexpr unsigned kBoardSide = 4;
    // The node the board fills.
    static constexpr const char* kBoardHolder = "board";
    static constexpr const char* kDemoButton = "Demo";

    // Loads the theme and effects atlases (pieces and effects name their frames), reads the scene
    // file and puts the board into its holder.
    explicit PlayScene(tarn::Application* application);
    ~PlayScene() override;

    void onExitStage() override;
    void onPause() override;
    void onQuit() override;

    Board& getBoard() { return *board; }

private:
    void keepBestScore();

    std::shared_ptr<Board> board;
};
