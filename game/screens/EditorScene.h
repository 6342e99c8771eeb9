#pragma once

#include "board/Level.h"
#include "core/EventManager.h"
#include "scene/Scene.h"

#include <memory>
#include <string>

class EditorBoard;

// The level editor (developer mode): edits a level's board and settings and saves its file. It edits
// a copy of the level: the level itself, which the game plays, takes the edits only once its file has
// been written, so Exit, a failed save and every later game play what the file holds. The
// layout exchanges the level's settings with the screen through the global data sources
// "movesLimit" (INTEGER), "spawn" (BOOL), "boardSize" (INTEGER; a change rebuilds the board) and
// "clickMode" (the board's tool, written only by the layout). The objectives are rows of spin boxes
// in the layout's "objectives"/"list". The script functions "save", "exit" and "leaveEditor" belong to
// the editor made last and act only while it is the current scene.
class EditorScene : public tarn::Scene {
public:
    static constexpr const char* kScenePath = "data/scenes/editor.sg.xml";
    // One objective row: a "del" button and the spin boxes "type", "value" and "count".
    static constexpr const char* kObjectivePath = "data/scenes/editor/objective.xml";
    // The layout's text that tells why the level file could not be written; hidden until then.
    static constexpr const char* kSaveFailureNode = "saveFailure";
    // Pieces and cell marks come from "data/themes/editor/" where it has them.
    static constexpr const char* kThemeName = "editor";

    // Loads the layout, puts an editor board of the level into its node "board", publishes the
    // level's settings in the data sources and registers its script functions.
    EditorScene(tarn::Application* application, Level* level);
    // Takes the board-size handler off the data source, which outlives the screen.
    ~EditorScene() override;

    // Fills the objective list from the level and wires the "add" button.
    void onSetup() override;
    void onEnterStage() override;
    // Return, Space and Escape on the question before edits are dropped.
    bool keyDown(int key) override;

    // Appends one objective row to the list.
    void addObjective(const Level::Objective& objective);
    // Registers the script functions "save", "exit" and "leaveEditor", bound to this screen.
    void setupScripting();
    // Copies the controls, the rows and the board into the copy, writes the level file from it, hands
    // the level the copy's contents and starts a game on the level. When the copy could not be played
    // (no goal, no move) or the file cannot be written, the editor stays, with the edits, and says
    // why ("Could not save level N: <reason>"); the level keeps what its file holds.
    void save();
    // Starts a game on the level as its file holds it: nothing is written and no edit reaches it.
    // With edits not saved it asks first ("exit"), and its Leave starts the game (leaveEditor).
    void exitEditor();
    void leaveEditor();
    // Whether the controls, the objective rows or the board differ from what the editor opened with.
    bool hasUnsavedEdits();

    // The level the editor was opened on, and the copy it edits.
    Level* getLevel() const { return level; }
    Level* getDraft() const { return draft.get(); }
    EditorBoard* getBoard() const { return board; }

    // The side the data source "boardSize" asks for, clamped into the sides the game plays.
    static unsigned requestedBoardSize();

private:
    // Copies the controls, the objective rows and the board into the copy.
    void takeEdits();
    // Shows the message in the layout's save-failure text.
    void showSaveFailure(const std::string& message);
    // Writes the board into the level and builds a board of the new side from it.
    void onBoardSizeChanged();
    // Hands the application the next screen; this one stays alive until the next frame begins, so
    // that the handler that asked and the walks of the frame around it finish on live nodes.
    void replaceWith(std::shared_ptr<tarn::Scene> next);

    Level* level;
    std::unique_ptr<Level> draft;
    // Owned by the layout's node "board".
    EditorBoard* board = nullptr;
    tarn::RegistrationId boardSizeRegistration = 0;
    // The copy's records as the editor first showed them, as text.
    std::string shownRecords;
};
