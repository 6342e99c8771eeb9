#pragma once

#include "board/BaseBoard.h"
#include "board/BoardRandom.h"
#include "board/BoardSnapshot.h"
#include "core/Value.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The playing board: the grid, the state of the running game and its rules. The operations are
// spread over several files, one per concern:
//   Board.cpp          construction, play time, move counters, path test
//   BoardMoves.cpp     the four moves, the line scan, the merge step, the lock while a move settles
//   BoardMoveTest.cpp  whether any move is left
//   BoardTurn.cpp      turn end, spawning, game start, end of a move, second chance
//   BoardScore.cpp     score and the counters the objectives read; the two losses; the endless
//                      mode's best score; analytics events about the game
//   BoardObjectives.cpp  targets, objectives and the win; the objective entries of the screen's HUD
//   BoardHistory.cpp   snapshots, restoring them, undo
//   BoardSave.cpp      the saved running game and the snapshots' dictionaries
//
// A move that changes the board settles in 0.2 s, all on engine actions: at once the pieces are put
// into their new cells (merges are decided and scored), the move is counted and input is locked;
// after 0.1 s the slides end and the merges complete; after 0.15 s a new piece is placed; after 0.2 s
// input reopens and the end of the game is evaluated.
class Board : public BaseBoard {
public:
    // An endless board.
    explicit Board(unsigned size);
    // A saga level's board; scales the level's spawn probabilities to a sum of 1.
    explicit Board(Level* level);

    void onSetup() override;
    // Starts a game and joins the scheduler, which counts the play time.
    void onEnterStage() override;
    void onUpdate(float dt) override;
    // The board itself needs no frame: what moves on it runs as actions, which bring their own, and
    // the play time is the clock's, which reaches it through onIdle while the screen rests.
    float secondsUntilDue() const override;
    void onIdle(float seconds) override;

    // --- Model (Board.cpp). ---

    // Publishes "moves" and, with a level, "movesLeft".
    void updateMoves();
    // The level's limit and the moves added by second chances, less the moves made; never below 0.
    // 0 on an endless board.
    int64_t movesLeft() const;
    // A level whose moves are all used: a move is refused until a second chance adds more.
    bool outOfMoves() const;
    // No cell holds a piece.
    bool isEmpty() const;
    // Whether a piece can travel straight from one cell to the other: the cells share a row or a
    // column and every cell strictly between them is free.
    bool isPathFree(const Cell* from, const Cell* to) const;
    // Locks input until the next checkEnd.
    void pause();
    // Some move to undo, and no move settling.
    bool canUndo() const;

    // --- Moves and merges (BoardMoves.cpp). Refused while input is locked, the game is over, the level's
    // moves are used up or hammer mode is on; refused on a lost game, a move brings its loss pop-up
    // back. ---

    void moveLeft();
    void moveRight();
    void moveUp();
    void moveDown();
    // Slides and merges one line towards its first cell; true when any piece slid or merged.
    bool processCells(const std::vector<Cell*>& lineCells,
                      const std::vector<std::shared_ptr<Piece>>& linePieces);
    // Locks input for the 0.2 s in which a move settles; checkEnd reopens it.
    void lockForMove();

    // --- Move-left test (BoardMoveTest.cpp): a dry run of the moves. ---

    bool canMoveCells(const std::vector<Cell*>& cells,
                      const std::vector<std::shared_ptr<Piece>>& pieces) const;
    bool canMoveLeft() const;
    bool canMoveRight() const;
    bool canMoveUp() const;
    bool canMoveDown() const;
    // No move can change the board, which holds at least one piece.
    bool isStuck() const;

    // --- Turn end and spawning (BoardTurn.cpp). ---

    // Counts a move that changed the board and schedules the next spawn, unless the move used the last
    // allowed move; the move-limit loss itself is checkEnd's, once the move has settled.
    void onTurnEnd();
    // Draws a piece from the level's spawn table (2 without one) and places it; true when placed.
    bool spawnPiece();
    // Puts the piece on a random free cell; false, dropping it, when there is none.
    bool placePiece(const std::shared_ptr<Piece>& piece);
    // (Re)starts the game: the level's pieces, counters at 0, two spawns. The undo history stays.
    void startGame();
    // Reopens input and evaluates the end of the game. Nothing while a move settles: its own checkEnd
    // follows when it has.
    void checkEnd();
    // The second chance: more moves on top of the level's limit, and play goes on. "movesLeft" shows
    // exactly that many more than before, also where the moves made had passed the limit.
    void addMoves(int64_t moves);
    // The data source "score" as a 64-bit integer.
    static int64_t currentScore();

    // --- Score and counters (BoardScore.cpp). ---

    // Counts one made piece of the amount's value and adds the amount to the score.
    void addScore(int64_t amount);
    // "score", raising "bestScore" on an endless board.
    void setScore(int64_t score);
    void countMadePiece(int value);
    void onCrateBroken();
    void setBrokenCrates(int64_t count);
    void onYinYangMerged();
    void setYinyang(int64_t count);
    // Lost when the level's moves are used up; else republishes "movesLeft".
    void onLoseNoMoves();
    // Lost when no move is left on a board that is not empty.
    void onLoseStuck();
    // A move tried on a lost game, or on a level whose moves are used up: the loss's pop-up comes back
    // (pushed over the state shown, unless it shows already), so that the player always sees the way
    // on. A game that went on at 0 moves left (an undo at the limit, a game resumed so) is lost again
    // as at the limit, without the life and the report that loss took. Nothing on a won game.
    void showLossAgain();
    // Endless mode: "bestScore" from this board size's leaderboard.
    void loadBestScore();
    // Endless mode: submits the score to the leaderboard and raises the score achievements.
    void reportScore();
    // Queues an analytics event with the game's numbers and the player's resources.
    void sendLevelEvent(const std::string& event);
    void countUse(const std::string& name);

    // Whether a lost level and a restart cost a life; off in this build.
    static bool livesEnabled;

    // --- Objectives, the win and the objective HUD (BoardObjectives.cpp). ---

    // Clears targets that hold their value and wins when every target and objective is done.
    void checkObjectives();
    // The HUD entry of each kind of objective: the missing amount in its data source, "default" or
    // "complete", with the step or completion effect when animate. A completed entry runs the
    // objective test.
    void updatePiecesObjectives(int value, bool animate);
    void updateScoreObjective(bool animate);
    void updateCratesObjective(bool animate);
    void updateYinyangObjective(bool animate);
    // Clears targets that hold their value and marks their entries; runs no objective test.
    void updateTargetObjectives(bool animate);
    // The completion effect, once per entry and game.
    void showObjectiveComplete(const std::shared_ptr<tarn::Node>& entry);
    // Every entry again, without effects (after a restore).
    void updateObjectives();

    // --- Snapshots and undo (BoardHistory.cpp). ---

    // The undo history keeps the snapshots of this many moves, the latest, and a saved game as many.
    // Every settled move stores the whole running game in the profile, which is built and written
    // whole, so each snapshot kept is paid for at every move: without a bound, move 2,000 of a 6 x 6
    // game cost 280 ms of the main thread and the profile held 7 MB. Undos are bought (three at the
    // start, then packs of three), so no player steps back dozens of moves in a row. With 20, storing
    // a full 6 x 6 board's game adds about 0.2 ms to the 0.5 ms a move costs the main thread
    // headless (30 adds 0.3 ms, 50 adds 0.55 ms), and the profile stays under 100 KB.
    static constexpr std::size_t kHistoryLimit = 20;

    // The board as its last move decided it: a merge still sliding is recorded with its result.
    BoardSnapshot makeSnapshot();
    // Appends makeSnapshot() to the history; the move that takes it drops the oldest beyond the limit
    // once it has moved something.
    void takeSnapshot();
    // Puts the recorded pieces, targets and every count an objective reads (made pieces, score,
    // crates broken, yin-yang pairs joined) back; the move counters and the play time stay.
    void restoreSnapshot(const BoardSnapshot& snapshot);
    // Back one move; false, doing nothing, when canUndo is false.
    bool undo();

    // --- The saved running game (BoardSave.cpp). ---

    tarn::Value saveToValue();
    // Resumes the saved game. A game of another version or level is ignored; one that checkSavedGame
    // finds unusable on this board is logged and, when it is the selected player's "save", removed
    // from the profile. A board the game left without a piece (its last pieces vanished in the move
    // under way when it was stored) gets the new piece that move would have placed; on a level without
    // new pieces, where no move could be made on it, the game is dropped so, unless restoring it won,
    // and a new game starts. False when nothing was restored: the board keeps (or starts) a game of
    // its own, and refusal, when given, receives why, in words a player can be shown.
    bool loadFromValue(const tarn::Value& saved, std::string* refusal = nullptr);
    // What a saved game can be used for.
    enum class SavedGameCheck {
        // Every entry can be read and restored.
        Usable,
        // Written by another version of the game: not resumed, but kept.
        OtherVersion,
        // Damaged: problem says how; resuming it would fail at every start.
        Unusable,
    };
    // The one test of a saved game, made by the loading screen before it resumes one and by the board
    // before it restores one, so that a game the loading screen opens is one the board restores: a
    // dictionary of version 1 or 2 whose every entry is absent or of a kind the reading takes (numbers
    // as the profile's readers take them, integers or text that is one whole number), that names a
    // level or a board side, and whose every snapshot, the undo history's too, fits the board: known
    // piece values, each piece alone on a cell of the board that is not blocked, no more made pieces
    // than the game's moves can have made. Given the level, the game is judged on its board (side,
    // blocked cells, whether new pieces come); otherwise on the side the game names.
    static SavedGameCheck checkSavedGame(const tarn::Value& saved, std::string& problem,
                                         Level* onLevel = nullptr);
    // The board side of a saved game without a level ("w"); 0, with a log line, when it has none or
    // one outside the sides a board may have.
    static unsigned savedSide(const tarn::Value& saved);
    // Logs why a saved game cannot be resumed and, when it is the selected player's "save" (or a copy
    // of it), removes it from the profile and saves: left there, it would fail again at every start.
    static void dropUnusableSave(const tarn::Value& saved, const std::string& problem);
    // Cuts the "history" of a saved game to its last kHistoryLimit snapshots, as a board resuming it
    // would keep them; true when it cut any. Games saved before the history had a bound may hold
    // thousands, which every later write of the profile would carry. Nothing else is looked at:
    // whatever is not a list of more snapshots than that is left as it is.
    static bool trimSavedGame(tarn::Value& saved);

    // Called each time the board comes to rest after a change of its game: a move once it has settled,
    // an undo, a hammer blow. The game screen stores the running game there, so that however the
    // program ends, at most the change under way is lost.
    std::function<void()> onSettled;

    // --- The state of the game, read only: the board's own operations change it. ---

    // Won or lost: moves are refused and the play time stops. A win or a loss sets it; a new game,
    // a second chance and an undo clear it.
    bool isGameOver() const { return gameOver; }
    // The moves counted in this game.
    int64_t getMovesMade() const { return movesMade; }
    // The moves second chances added on top of the level's limit.
    int64_t getAddedMoves() const { return addedMoves; }
    // By piece value, the pieces of that value made in this game.
    const std::map<int, int>& getMadePieces() const { return madePieces; }
    // The undo history: the board before each move that moved something, oldest first; at most
    // kHistoryLimit once a move is over.
    const std::deque<BoardSnapshot>& getHistory() const { return history; }

    // Puts the game back at a position recorded earlier on this board (makeSnapshot, and the moves
    // made and added then): the counters, the board and its counts, then "moves" and "movesLeft"; the
    // game goes on, not over and with input open. The undo history is left alone. The level lab's
    // searches go back to their positions so, thousands of times, where a saved game
    // (loadFromValue) would be checked, converted and logged each time.
    void restorePosition(const BoardSnapshot& snapshot, int64_t made, int64_t added);

    bool hammerMode = false;
    bool inputLocked = false;
    // Spawns and the choice of free cell.
    BoardRandom random;
    float playTime = 0.0f;
    std::map<std::string, int> useCounts;
    bool pressed = false;
    glm::vec2 pressPosition{0.0f, 0.0f};
    std::map<std::shared_ptr<tarn::Node>, bool> celebratedObjectives;

    // --- Pointer input (BoardInput.cpp) and hammer mode (BoardHammer.cpp). ---

    // A press and drag makes a move as soon as the pointer is more than 50 units from the press,
    // along the drag's longer axis (a tie goes vertical); one press makes at most one move. While
    // input is locked they do nothing; on a lost game the move shows the loss again. In hammer mode
    // they are routed like any node's, so the press and release reach the hammer's button over the
    // cell.
    void mouseDown(const glm::vec2& position, tarn::eButtonName button) override;
    void mouseUp(const glm::vec2& position, tarn::eButtonName button) override;
    void mouseMove(const glm::vec2& position, tarn::eButtonName button) override;

    // On: only with a hammer in the selected player's resources; locks input and covers every cell
    // with a button (the node "buttons") whose click strikes the cell. Off: spawns two pieces on an
    // empty board, reopens input, removes the buttons and publishes "hammerMode" false.
    void setHammerMode(bool on);
    // Shows the buttons (and their rings) only over cells that hold a piece: a blow anywhere else
    // hits nothing. A piece the hammer spares keeps its button, without a ring. Kept up to date every
    // frame while the mode is on, for a piece that arrives then.
    void showHammerTargets();
    // Whether a blow on the cell would take off a piece that an open objective still needs (a yin or
    // a yang without crate, lock or ice while the yin-yang goal is open): the hammer spares it.
    bool sparedByHammer(const Cell* cell) const;
    // Takes the hammer's buttons off the board and publishes "hammerMode" false. A game starts out
    // of hammer mode, so startGame calls it for whatever the last game (or screen) left.
    void removeHammerOverlay();
    // The click on a cell's button: one blow on the cell's piece (its crate, else its lock, else its
    // ice, else the piece itself), which scores a numbered piece's value, spends a hammer and ends
    // hammer mode. Nothing on an empty cell, nor once hammer mode is over; on a piece the hammer
    // spares, nothing but the hint "hammerHint" = "spared", and the mode stays on. The hint is "aim"
    // while the mode is on and empty once it is over.
    void strike(Cell* cell);

private:
    bool gameOver = false;
    int64_t movesMade = 0;
    int64_t addedMoves = 0;
    std::map<int, int> madePieces;
    std::deque<BoardSnapshot> history;

    // The moves share one walk over the lines: the first cell of line i, and the steps to the next
    // cell of a line and to the next line.
    struct Direction {
        int startX;
        int startY;
        int cellStepX;
        int cellStepY;
        int lineStepX;
        int lineStepY;
    };
    Direction direction(int stepX, int stepY) const;
    void move(const Direction& lines, const std::string& effect);
    bool canMove(const Direction& lines) const;
    // The cells of line i that are not blocked, front first, and their pieces.
    void collectLine(const Direction& lines, unsigned i, std::vector<Cell*>& lineCells,
                     std::vector<std::shared_ptr<Piece>>& linePieces) const;
    void slide(const std::shared_ptr<Piece>& piece, Cell* home, Cell* into);
    void startMerge(const std::shared_ptr<Piece>& piece, Cell* home, Cell* into);
    // The end of a merge slide; its pending merge holds the piece the cell held when the merge was
    // decided.
    void completeMerge(Cell* cell, tarn::Node* moving);
    // Stops what a previous game left running on the board: the settling of its last move, a
    // pending spawn and the merge slides.
    void cancelPendingActions();
    // The settle's own end of the move: input reopens and the end of the game is evaluated.
    void endSettling();
    // Tells onSettled, when it is set.
    void settled();
    // Drops the oldest snapshots beyond kHistoryLimit.
    void limitHistory();
    void win();
    // The scene's HUD entry of that name under "objectives"; null when the scene has none.
    std::shared_ptr<tarn::Node> objectiveEntry(const std::string& name) const;
    // The missing amount to the entry's data source, then the entry's state; a completed entry runs
    // the objective test.
    void updateCountedObjective(const std::string& name, int64_t required, int64_t current,
                                const std::string& missing, const char* stepEffect, bool animate);
    // The state of the pop-up of the loss that ended the game ("lose_no_turns", "lose"); empty after a
    // win. Read only while the game is over.
    std::string lostIn;
    // From the move's input lock to its own checkEnd, 0.2 s later.
    bool settling = false;
    // A merge decided but still sliding: the cell it ends on, the piece the cell held then, and the
    // piece that slides in.
    struct PendingMerge {
        Cell* cell;
        std::shared_ptr<Piece> captured;
        tarn::Node* moving;
    };
    std::vector<PendingMerge> pendingMerges;
};

// The achievements a win completes by the number of levels the player has won: each id with the
// number of won levels that earns it. The saga ships 20 levels, so none asks for more.
struct LevelsWonAchievement {
    const char* id;
    int levels;
};
const std::vector<LevelsWonAchievement>& levelsWonAchievements();
