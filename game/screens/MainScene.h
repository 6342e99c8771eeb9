#pragma once

#include "core/EventManager.h"
#include "scene/Scene.h"

#include <memory>
#include <string>
#include <vector>

class Episode;
class Level;
namespace tarn {
class Application;
struct Achievement;
class DragBox;
class Node;
class User;
} // namespace tarn

// The main menu: the saga map with one entry per episode, the level selection of an episode, free
// play, the player list, the achievement list and the paid refill of lives. The layout's buttons reach
// its operations through the script functions that the first menu registers for every later one.
//
// The code is split by concern: MainScene.cpp (the screen, episodes, levels, free play, keys),
// MainScenePlayers.cpp (the player list) and MainSceneAchievements.cpp (achievements, the lives refill
// and the script functions).
class MainScene : public tarn::Scene {
public:
    explicit MainScene(tarn::Application* application);
    ~MainScene() override;

    // The board sides free play offers; the menu's free-play buttons and a resumed free-play game
    // use only these.
    static const std::vector<unsigned>& endlessBoardSizes();
    static bool isEndlessBoardSize(unsigned side);

    // Escape reaches a pop-up's way back even while a text field holds the keyboard.
    bool keyDown(int key) override;
    void onSetup() override;
    void onAfterEnterStage() override;
    void draw() override;

    // Refreshes the saga map from the selected player's results.
    void syncEpisodes();
    // Opens the level selection of an episode; an unknown number is logged and changes nothing.
    void setEpisode(unsigned episodeNumber, bool instant);
    // Starts a saga level, or opens the life shop on the current scene when no life is left.
    static void startLevel(Level* level);
    // Starts the first level of the selected episode that is not completed.
    void startNextUnplayedLevel();
    // Starts free play on a board of that side; a side free play does not offer is logged and ignored.
    static void playEndless(unsigned boardSize);
    // Shows one background variant.
    void setBackground(const std::string& name);

    // The player list (MainScenePlayers.cpp).
    void syncUsers();
    // Opens the name entry over the current state (the layout switches to it), empty whatever was
    // typed into it before; a full list is said there at once.
    void addUserPopup();
    // Adds the player named in the name entry; an empty name, one already taken or a full list is
    // refused with a word there.
    void addUser();
    void deleteSelectedUser();

    // Achievements, lives and script functions (MainSceneAchievements.cpp).
    void syncAchievements();
    // Writes each achievement row's count out of its target for the selected player.
    void syncAchievementCounts();
    // Gives the achievement rows that lie in the list's window their badges (loaded through the
    // resource cache), each row once: a row scrolled into view gets them before it is drawn.
    void showAchievementBadges();
    void refillLives();
    static void setupScripting();

    const std::string& getBackground() const { return background; }
    Episode* getSelectedEpisode() const { return selectedEpisode; }

private:
    void onKeyDown(int key);
    void onUserRowPressed(tarn::User* user);
    // The name entry's "Cancel" is offered only once a player exists.
    void syncNameEntry();
    // Says why a name was refused, under the name entry; empty words clear it.
    void tellAboutName(const std::string& words);
    // Empties the name entry's field, and with it the bound name.
    void emptyNameEntry();
    // Lets the player list scroll to its last row and brings the selected player's row into view.
    void fitUserScroll(tarn::Node& list);
    void refreshAfterChangeOfPlayer();
    static void takeReward(tarn::Achievement* achievement);
    // Makes the achievement list as tall as its rows and lets it scroll no further than its last row.
    void fitAchievementScroll(tarn::Node& list);
    // Makes a list inside the named drag box as tall as its rows (so that a press reaches a row
    // scrolled up from below the layout's height) and lets the box scroll until the last row reaches
    // the bottom of the box's window (its parent). Returns the box, null when the layout has none.
    std::shared_ptr<tarn::DragBox> fitListScroll(tarn::Node& list, const std::string& boxName);

    std::string background;
    Episode* selectedEpisode = nullptr;
    // The achievement rows are built once, when the menu first has a player.
    bool achievementRowsBuilt = false;
    // The rows that have their badges: each gets them the first time it shows in the list's window.
    std::vector<bool> rowsWithBadges;
    // The frames of the badges shown, which no other screen shows: the cache forgets them when the
    // menu goes, so that their textures go with its rows.
    std::vector<std::string> badgeFrames;
    // The listener for a change of the selected player calls this menu, so it goes with the menu.
    tarn::RegistrationId selectedUserRegistration = 0;
};
