// The main menu's player list: one row per profile, a press on a row selects that player, and the
// name entry adds one.
#include "screens/MainScene.h"

#include "core/DataSource.h"
#include "core/Event.h"
#include "core/EventListener.h"
#include "core/Keys.h"
#include "core/Value.h"
#include "scene/NodeList.h"
#include "scene/Text.h"
#include "scene/TextInput.h"
#include "screens/KeptLook.h"
#include "services/User.h"
#include "services/UserManager.h"

namespace {

// The button allows a seventh player and no more.
constexpr size_t kMostPlayersBeforeAdding = 6;

} // namespace

void MainScene::syncUsers() {
    tarn::UserManager* manager = tarn::UserManager::instance();
    if (auto list = std::dynamic_pointer_cast<tarn::NodeList>(findNode("userList"))) {
        list->removeAllChildren();
        for (tarn::User* user : manager->users) {
            auto row = std::make_shared<tarn::Node>();
            row->loadFromFile("data/scenes/main/popups/_user.xml");
            if (auto text = std::dynamic_pointer_cast<tarn::Text>(row->findChild("text", false))) {
                text->setText(user->name);
            }
            if (std::shared_ptr<tarn::Node> selection = row->findChild("selection", false)) {
                selection->setVisible(user == manager->getSelectedUser());
            }
            list->addChild(row);
            tarn::EventManager::instance().addListener(
                row.get(),
                new tarn::EventListener(typeid(tarn::MouseDownEvent),
                                        [this, user](tarn::Event*) { onUserRowPressed(user); }),
                true);
        }
    }
    if (std::shared_ptr<tarn::Node> button = findNode("addUserButton")) {
        keepEnabled(*button, manager->users.size() <= kMostPlayersBeforeAdding);
    }
    // The only player is never deleted, so the button is grey until there is a second one.
    if (std::shared_ptr<tarn::Node> button = findNode("deleteUserButton")) {
        keepEnabled(*button, manager->users.size() >= 2);
    }
    syncNameEntry();
}

void MainScene::syncNameEntry() {
    // Without a player the menu has no profile to play with: the first name cannot be skipped.
    if (std::shared_ptr<tarn::Node> cancel = findNode("addUserCancel")) {
        const bool somebody = !tarn::UserManager::instance()->users.empty();
        keepShown(*cancel, somebody);
        keepEnabled(*cancel, somebody);
    }
}

void MainScene::onUserRowPressed(tarn::User* user) {
    // The rebuild below destroys the pressed row and removes its listener; the event manager keeps the
    // listener alive until this delivery ends, and nothing of the row is touched afterwards.
    tarn::UserManager::instance()->selectUser(user);
    syncUsers();
    refreshAfterChangeOfPlayer();
}

void MainScene::refreshAfterChangeOfPlayer() {
    // The change event may never reach the menu's listener: the event manager ends an event's
    // delivery when a handler posts, and the lives manager's listener, usually registered first,
    // posts the new player's lives. The menu changed the player itself, so it refreshes at once.
    syncEpisodes();
}

void MainScene::addUser() {
    const std::string name = tarn::getDataSource("new_user_name")->value.toString();
    if (name.empty()) {
        return;
    }
    tarn::UserManager::instance()->addUser(name);
    // A menu that opened without a player built no achievement rows; its first player gets them.
    if (!achievementRowsBuilt) {
        syncAchievements();
    }
    syncUsers();
    refreshAfterChangeOfPlayer();
    // The name entry holds the keyboard until it lets go; the menu's keys work again from here.
    std::shared_ptr<tarn::Node> entry = findNode("new_user_text_input");
    unsetTextInput(entry);
    // Emptied, so that it opens empty for the next player rather than offering this name again; the
    // bound name goes with the field's text.
    if (auto input = std::dynamic_pointer_cast<tarn::TextInput>(entry)) {
        while (!input->getContent().empty()) {
            input->keyDown(tarn::KEY_BACKSPACE);
        }
    }
    popState();
}

void MainScene::deleteSelectedUser() {
    tarn::UserManager* manager = tarn::UserManager::instance();
    if (manager->users.size() < 2) {
        return;
    }
    manager->deleteSelectedUser();
    syncUsers();
    refreshAfterChangeOfPlayer();
}
