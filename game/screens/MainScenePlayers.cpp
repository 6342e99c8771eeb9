// The main menu's player list: one row per profile, a press on a row selects that player, and the
// name entry adds one.
#include "screens/MainScene.h"

#include "core/DataSource.h"
#include "core/Event.h"
#include "core/EventListener.h"
#include "core/Keys.h"
#include "core/Value.h"
#include "scene/DragBox.h"
#include "scene/NodeList.h"
#include "scene/Text.h"
#include "scene/TextInput.h"
#include "screens/KeptLook.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <algorithm>
#include <cctype>

namespace {

// The list takes seven players. A profile file made by hand may hold more: they are all listed, and
// none is added.
constexpr size_t kMostPlayers = 7;

constexpr const char* kNoName = "Type a name first.";
constexpr const char* kListFull = "The list is full: delete a player to add another.";

// The spaces around a name are not part of it; a name of spaces only is no name.
std::string withoutSurroundingSpaces(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Two names that differ only in the case of their letters, or in spaces around them, name one player
// as far as the one who reads the list can tell.
bool sameName(const std::string& a, const std::string& b) {
    const std::string left = withoutSurroundingSpaces(a);
    const std::string right = withoutSurroundingSpaces(b);
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

void MainScene::syncUsers() {
    tarn::UserManager* manager = tarn::UserManager::instance();
    if (auto list = std::dynamic_pointer_cast<tarn::NodeList>(findNode("userList"))) {
        list->removeAllChildren();
        for (tarn::User* user : manager->getUsers()) {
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
        fitUserScroll(*list);
    }
    // The only player is never deleted, so the button is grey until there is a second one.
    if (std::shared_ptr<tarn::Node> button = findNode("deleteUserButton")) {
        keepEnabled(*button, manager->getUsers().size() >= 2);
    }
    syncNameEntry();
}

void MainScene::fitUserScroll(tarn::Node& list) {
    std::shared_ptr<tarn::DragBox> box = fitListScroll(list, "usersDragbox");
    std::shared_ptr<tarn::Node> window = box ? box->getParent() : nullptr;
    if (!window) {
        return;
    }
    // The selected player's row is brought into the window, however far down the list it stands;
    // a list that shows it already stays where it is.
    const std::vector<tarn::User*>& users = tarn::UserManager::instance()->getUsers();
    const std::vector<std::shared_ptr<tarn::Node>> rows = list.getChildren();
    // A list longer than its window says so beside the heading: nothing else shows that it scrolls.
    float length = 0.0f;
    for (const std::shared_ptr<tarn::Node>& row : rows) {
        length += row->getSize().y;
    }
    if (std::shared_ptr<tarn::Node> hint = findNode("usersScrollHint")) {
        keepShown(*hint, length > window->getSize().y);
    }
    auto selected = std::find(users.begin(), users.end(), tarn::UserManager::instance()->getSelectedUser());
    const auto index = static_cast<size_t>(selected - users.begin());
    if (selected == users.end() || index >= rows.size()) {
        return;
    }
    const float top = rows[index]->getPosition().y;
    const float bottom = top + rows[index]->getSize().y;
    const float shown = box->getOffset().y;
    if (top + shown < 0.0f) {
        box->setOffset({0.0f, -top});
    } else if (bottom + shown > window->getSize().y) {
        box->setOffset({0.0f, window->getSize().y - bottom});
    }
}

void MainScene::syncNameEntry() {
    // Without a player the menu has no profile to play with: the first name cannot be skipped.
    if (std::shared_ptr<tarn::Node> cancel = findNode("addUserCancel")) {
        const bool somebody = !tarn::UserManager::instance()->getUsers().empty();
        keepShown(*cancel, somebody);
        keepEnabled(*cancel, somebody);
    }
}

void MainScene::tellAboutName(const std::string& words) {
    if (auto notice = std::dynamic_pointer_cast<tarn::Text>(findNode("new_user_notice"))) {
        notice->setText(words);
    }
}

void MainScene::emptyNameEntry() {
    if (auto input = std::dynamic_pointer_cast<tarn::TextInput>(findNode("new_user_text_input"))) {
        while (!input->getContent().empty()) {
            input->keyDown(tarn::KEY_BACKSPACE);
        }
    }
}

void MainScene::addUserPopup() {
    pushState();
    // What was typed before a Cancel is not offered again; an empty field also draws its caret in
    // its middle, where the field's layout puts it before any key.
    emptyNameEntry();
    // A full list is said at once, before a name is typed in vain.
    tellAboutName(tarn::UserManager::instance()->getUsers().size() >= kMostPlayers ? kListFull : "");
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
    tarn::UserManager* manager = tarn::UserManager::instance();
    const std::string name = withoutSurroundingSpaces(tarn::getDataSource("new_user_name")->value.toString());
    // Each refusal is said in the name entry, which stays open with the name as it was typed.
    if (name.empty()) {
        tellAboutName(kNoName);
        return;
    }
    if (manager->getUsers().size() >= kMostPlayers) {
        tellAboutName(kListFull);
        return;
    }
    for (const tarn::User* user : manager->getUsers()) {
        if (sameName(user->name, name)) {
            tellAboutName("There is already a player called " + user->name + ".");
            return;
        }
    }
    tellAboutName("");
    manager->addUser(name);
    // A menu that opened without a player built no achievement rows; its first player gets them.
    if (!achievementRowsBuilt) {
        syncAchievements();
    }
    syncUsers();
    refreshAfterChangeOfPlayer();
    // The name entry holds the keyboard until it lets go; the menu's keys work again from here.
    unsetTextInput(findNode("new_user_text_input"));
    // Emptied, so that it does not offer this name again, were it opened by another way than "Add
    // player" (the developer's key).
    emptyNameEntry();
    popState();
}

void MainScene::deleteSelectedUser() {
    tarn::UserManager* manager = tarn::UserManager::instance();
    if (manager->getUsers().size() < 2) {
        return;
    }
    manager->deleteSelectedUser();
    syncUsers();
    refreshAfterChangeOfPlayer();
}
