#include "MainSceneFixture.h"

#include <gtest/gtest.h>

namespace main_scene_test {
namespace {

TEST_F(MainSceneTest, FirstStartAsksForANameAndTheFirstPlayerBuildsTheList) {
    std::shared_ptr<MainScene> menu = open();
    EXPECT_EQ(menu->getCurrentState(), "new_user");
    EXPECT_EQ(menu->getTextInputNode(), node("new_user_text_input"));
    EXPECT_TRUE(node("userList")->getChildren().empty());
    // The question stands on its final picture from the first frame: no menu fading out behind it.
    EXPECT_FALSE(node("map")->isVisible());
    EXPECT_TRUE(node("new_userPopup")->isVisible());

    // Escape reaches the menu only once the text input lets go; without a player it does nothing.
    menu->setTextInput(nullptr);
    menu->keyDown(tarn::KEY_ESCAPE);
    frame();
    EXPECT_EQ(menu->getCurrentState(), "new_user");

    tarn::getDataSource("new_user_name")->setValue(Value(""));
    tarn::VM::execute("addUser()");
    EXPECT_TRUE(manager->getUsers().empty());
    EXPECT_EQ(menu->getCurrentState(), "new_user");

    tarn::getDataSource("new_user_name")->setValue(Value("Ann"));
    tarn::VM::execute("addUser()");
    settle();
    ASSERT_NE(manager->getSelectedUser(), nullptr);
    EXPECT_EQ(manager->getSelectedUser()->name, "Ann");
    EXPECT_EQ(rowNames(node("userList")), std::vector<std::string>{"Ann"});
    EXPECT_EQ(rowMarks(node("userList")), std::vector<bool>{true});
    EXPECT_EQ(menu->getCurrentState(), "default");
}

// The name entry's buttons, pressed where a player presses them.
const glm::vec2 kAddUserCancel{708.0f, 744.0f};

TEST_F(MainSceneTest, TheFirstStartsNameEntryCannotBeCancelledButALaterOneCan) {
    std::shared_ptr<MainScene> menu = open();
    settle();
    ASSERT_EQ(menu->getCurrentState(), "new_user");
    // Without a player there is nothing to go back to: the menu would have no profile to play with.
    press(kAddUserCancel);
    settle();
    EXPECT_EQ(menu->getCurrentState(), "new_user");
    EXPECT_EQ(menu->getTextInputNode(), node("new_user_text_input"));
    EXPECT_TRUE(manager->getUsers().empty());

    tarn::getDataSource("new_user_name")->setValue(Value("Ann"));
    tarn::VM::execute("addUser()");
    settle();
    ASSERT_EQ(menu->getCurrentState(), "default");
    tarn::VM::execute("addUserPopup();setState('new_user');setTextInput('new_user_text_input')");
    settle();
    press(kAddUserCancel);
    settle();
    EXPECT_EQ(menu->getCurrentState(), "default");
    EXPECT_EQ(manager->getUsers().size(), 1u);
}

// Escape on the name question from "Add player" is its Cancel, also while the field holds the
// keyboard; the first start's question, which has no Cancel, stays. The question opened again after a
// Cancel is empty, its caret where an empty field has it, as at its first opening.
TEST_F(MainSceneTest, EscapeCancelsALaterNameQuestionWhichOpensAgainEmptyWithItsCaretInPlace) {
    std::shared_ptr<MainScene> menu = open();
    settle();
    auto input = std::dynamic_pointer_cast<tarn::TextInput>(node("new_user_text_input"));
    ASSERT_TRUE(input);
    ASSERT_EQ(menu->getTextInputNode(), input);
    const glm::vec3 emptyCaret = input->getCursor()->getPosition();
    app->keyDown(tarn::KEY_ESCAPE);
    settle();
    EXPECT_EQ(menu->getCurrentState(), "new_user");
    EXPECT_EQ(menu->getTextInputNode(), input);
    app->textInput("Ann");
    app->keyDown(tarn::KEY_RETURN);
    settle();
    ASSERT_EQ(menu->getCurrentState(), "default");

    const glm::vec2 addPlayerButton(1608.0f, 880.0f);
    press(addPlayerButton);
    settle();
    ASSERT_EQ(menu->getCurrentState(), "new_user");
    ASSERT_EQ(menu->getTextInputNode(), input);
    app->textInput("Bo");
    draw();
    app->keyDown(tarn::KEY_ESCAPE);
    settle();
    EXPECT_EQ(menu->getCurrentState(), "default");
    EXPECT_EQ(menu->getTextInputNode(), nullptr);
    EXPECT_EQ(manager->getUsers().size(), 1u);

    press(addPlayerButton);
    settle();
    ASSERT_EQ(menu->getCurrentState(), "new_user");
    EXPECT_EQ(input->getContent(), "");
    EXPECT_EQ(source("new_user_name"), Value(""));
    EXPECT_TRUE(input->getCursor()->isVisible());
    EXPECT_EQ(input->getCursor()->getPosition(), emptyCaret);
}

TEST_F(MainSceneTest, TheNameEntryOpensEmptyAgainAfterAPlayerIsAdded) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    auto input = std::dynamic_pointer_cast<tarn::TextInput>(node("new_user_text_input"));
    ASSERT_TRUE(input);
    for (const char* name : {"Bo", ""}) {
        SCOPED_TRACE(name);
        tarn::VM::execute("addUserPopup();setState('new_user');setTextInput('new_user_text_input')");
        settle();
        input->textInput(name);
        tarn::VM::execute("addUser()");
        settle();
    }
    // The second "Add", on a field left as it was opened, adds nobody.
    EXPECT_EQ(rowNames(node("userList")), (std::vector<std::string>{"Ann", "Bo"}));
    EXPECT_EQ(input->getContent(), "");
    EXPECT_EQ(source("new_user_name"), Value(""));
}

TEST_F(MainSceneTest, TheDeleteButtonIsGreyWhileItCouldDeleteNobody) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    EXPECT_FALSE(node("deleteUserButton")->isEnabled());

    tarn::getDataSource("new_user_name")->setValue(Value("Bo"));
    tarn::VM::execute("addUserPopup();setState('new_user')");
    tarn::VM::execute("addUser()");
    EXPECT_TRUE(node("deleteUserButton")->isEnabled());

    tarn::VM::execute("deleteSelectedUser()");
    EXPECT_FALSE(node("deleteUserButton")->isEnabled());
}

TEST_F(MainSceneTest, DeletePlayerAsksFirstAndOnlyItsDeleteButtonDeletes) {
    addPlayer("Ann");
    addPlayer("Bo");
    std::shared_ptr<MainScene> menu = open();
    settle();
    const glm::vec2 deletePlayer{1608.0f, 976.0f};
    const glm::vec2 cancel{708.0f, 744.0f};
    const glm::vec2 confirm{1212.0f, 744.0f};

    press(deletePlayer);
    settle();
    EXPECT_EQ(menu->getCurrentState(), "delete_user");
    EXPECT_TRUE(node("delete_userPopup")->isVisible());
    EXPECT_EQ(std::dynamic_pointer_cast<tarn::Text>(node("delete_userPopup")->findChild("question", false))
                  ->getText(),
              "Delete Bo? Their progress will be lost.");
    EXPECT_EQ(manager->getUsers().size(), 2u);

    // Cancel changes nothing: both players stay, Bo selected, and the map is back.
    press(cancel);
    settle();
    EXPECT_EQ(menu->getCurrentState(), "default");
    EXPECT_FALSE(node("delete_userPopup")->isVisible());
    EXPECT_EQ(rowNames(node("userList")), (std::vector<std::string>{"Ann", "Bo"}));
    EXPECT_EQ(manager->getSelectedUser()->name, "Bo");

    // Escape goes back as Cancel does, and so do Return and Space: a key pressed once never deletes.
    for (int key : {tarn::KEY_ESCAPE, tarn::KEY_RETURN, tarn::KEY_SPACE}) {
        SCOPED_TRACE(key);
        press(deletePlayer);
        settle();
        ASSERT_EQ(menu->getCurrentState(), "delete_user");
        menu->keyDown(key);
        settle();
        EXPECT_EQ(menu->getCurrentState(), "default");
        EXPECT_FALSE(node("delete_userPopup")->isVisible());
        EXPECT_EQ(rowNames(node("userList")), (std::vector<std::string>{"Ann", "Bo"}));
        EXPECT_EQ(manager->getSelectedUser()->name, "Bo");
    }

    press(deletePlayer);
    settle();
    press(confirm);
    settle();
    EXPECT_EQ(menu->getCurrentState(), "default");
    EXPECT_FALSE(node("delete_userPopup")->isVisible());
    EXPECT_EQ(rowNames(node("userList")), std::vector<std::string>{"Ann"});
}

TEST_F(MainSceneTest, PlayersAreAddedSelectedByTheirRowAndDeletedUpToSeven) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    std::shared_ptr<Node> list = node("userList");

    // The only player cannot be deleted.
    tarn::VM::execute("deleteSelectedUser()");
    EXPECT_EQ(manager->getUsers().size(), 1u);
    EXPECT_EQ(rowMarks(list), std::vector<bool>{true});

    for (const char* name : {"Bo", "Cy", "Di", "Ed", "Fay"}) {
        tarn::getDataSource("new_user_name")->setValue(Value(name));
        tarn::VM::execute("addUserPopup();setState('new_user')");
        tarn::VM::execute("addUser()");
    }
    settle();
    EXPECT_EQ(rowNames(list), (std::vector<std::string>{"Ann", "Bo", "Cy", "Di", "Ed", "Fay"}));
    EXPECT_EQ(rowMarks(list), (std::vector<bool>{false, false, false, false, false, true}));

    // The seventh is the last: an eighth is refused, in words (MainScenePlayerNames).
    for (const char* name : {"Flo", "Gus"}) {
        tarn::getDataSource("new_user_name")->setValue(Value(name));
        tarn::VM::execute("addUserPopup();setState('new_user')");
        tarn::VM::execute("addUser()");
    }
    EXPECT_EQ(manager->getUsers().size(), 7u);
    EXPECT_TRUE(node("addUserButton")->isEnabled());
    // Seven rows fill the window and no more: nothing to scroll to.
    EXPECT_FALSE(node("usersScrollHint")->isVisible());

    // A press on the first row selects that player.
    tarn::EventManager::instance().post(
        new tarn::MouseDownEvent(list->getChildren().at(0).get(), {1.0f, 1.0f}));
    frame();
    EXPECT_EQ(manager->getSelectedUser(), manager->getUsers().at(0));
    EXPECT_EQ(rowMarks(list), (std::vector<bool>{true, false, false, false, false, false, false}));

    tarn::VM::execute("deleteSelectedUser()");
    frame();
    EXPECT_EQ(rowNames(list), (std::vector<std::string>{"Bo", "Cy", "Di", "Ed", "Fay", "Flo"}));
    EXPECT_EQ(rowMarks(list), (std::vector<bool>{true, false, false, false, false, false}));
}

// What a player types into the name entry, confirmed with Return as with "Add": a name is the typed
// text without the spaces around it, and a name that is none, or that a player has already (in any
// case of its letters), is refused with a word under the field, which stays open.
TEST_F(MainSceneTest, ReturnAddsTheTypedNameAndRefusalsAreSaidInTheNameEntry) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    auto input = std::dynamic_pointer_cast<tarn::TextInput>(node("new_user_text_input"));
    auto notice = std::dynamic_pointer_cast<tarn::Text>(node("new_user_notice"));
    ASSERT_TRUE(input && notice);
    const struct {
        const char* typed;
        const char* said;
        std::vector<std::string> players;
    } cases[] = {
        {"", "Type a name first.", {"Ann"}},
        {"   ", "Type a name first.", {"Ann"}},
        {"Ann", "There is already a player called Ann.", {"Ann"}},
        {" aNN ", "There is already a player called Ann.", {"Ann"}},
        {"  Bo ", "", {"Ann", "Bo"}},
        {"Bo Ann", "", {"Ann", "Bo", "Bo Ann"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"");
        tarn::VM::execute("addUserPopup();setState('new_user');setTextInput('new_user_text_input')");
        settle();
        EXPECT_EQ(notice->getText(), "") << "the entry opens without a word";
        app->textInput(c.typed);
        EXPECT_TRUE(app->keyDown(tarn::KEY_RETURN));
        settle();
        EXPECT_EQ(notice->getText(), c.said);
        EXPECT_EQ(rowNames(node("userList")), c.players);
        EXPECT_EQ(manager->getUsers().size(), c.players.size());
        if (*c.said != '\0') {
            EXPECT_EQ(menu->getCurrentState(), "new_user");
            EXPECT_EQ(input->getContent(), c.typed) << "the name stays as it was typed";
            tarn::VM::execute("unsetTextInput('new_user_text_input');popState()");
            while (!input->getContent().empty()) {
                input->keyDown(tarn::KEY_BACKSPACE);
            }
        } else {
            EXPECT_EQ(menu->getCurrentState(), "default");
            EXPECT_EQ(manager->getSelectedUser()->name, c.players.back());
        }
        settle();
    }
}

// With seven players the list is full: "Add player" says so at once, and the name entry's "Add" (or
// Return) refuses an eighth in the same words.
TEST_F(MainSceneTest, AFullListIsSaidWhenAPlayerIsToBeAdded) {
    for (const char* name : {"Ann", "Bo", "Cy", "Di", "Ed", "Fay", "Gus"}) {
        addPlayer(name);
    }
    std::shared_ptr<MainScene> menu = open();
    settle();
    const char* const full = "The list is full: delete a player to add another.";
    auto notice = std::dynamic_pointer_cast<tarn::Text>(node("new_user_notice"));
    ASSERT_TRUE(notice);
    press({1608.0f, 880.0f});
    settle();
    EXPECT_EQ(menu->getCurrentState(), "new_user");
    EXPECT_EQ(notice->getText(), full);
    app->textInput("Hal");
    app->keyDown(tarn::KEY_RETURN);
    settle();
    EXPECT_EQ(manager->getUsers().size(), 7u);
    EXPECT_EQ(menu->getCurrentState(), "new_user");
    EXPECT_EQ(notice->getText(), full);

    // One deleted, there is room again.
    tarn::VM::execute("unsetTextInput('new_user_text_input');popState()");
    tarn::VM::execute("deleteSelectedUser()");
    settle();
    press({1608.0f, 880.0f});
    settle();
    EXPECT_EQ(notice->getText(), "");
    app->textInput("Hal");
    app->keyDown(tarn::KEY_RETURN);
    settle();
    EXPECT_EQ(manager->getUsers().size(), 7u);
    EXPECT_EQ(manager->getSelectedUser()->name, "Hal");
}

// A profile file may hold more players than the list's seven rows (a file made by hand): the list then
// scrolls, it opens with the selected player's row in view, and every row can be brought up by the
// wheel and pressed to choose that player.
TEST_F(MainSceneTest, APlayerListLongerThanItsWindowShowsTheSelectedRowAndScrollsToEveryOther) {
    const int count = 60;
    std::string players;
    for (int i = 1; i <= count; ++i) {
        players += "<dict><key>name</key><string>P" + std::to_string(i) + "</string></dict>";
    }
    tarn_test::writeBytes(usersFile(),
                          tarn_test::profileDocument("<dict><key>selected_user_name</key><string>P45</string>"
                                                     "<key>users</key><array>" +
                                                     players + "</array></dict>\n"));
    start();
    std::shared_ptr<MainScene> menu = open();
    settle();
    std::shared_ptr<Node> window = node("userWindow");
    std::shared_ptr<Node> list = node("userList");
    ASSERT_EQ(list->getChildren().size(), static_cast<size_t>(count));
    // The heading says that the list goes on past its window.
    EXPECT_TRUE(node("usersScrollHint")->isVisible());
    // Where a row stands on the screen, and whether the window shows it whole.
    auto placeOf = [&](int index) {
        draw();
        const std::shared_ptr<Node> row = list->getChildren().at(static_cast<size_t>(index));
        const glm::vec4 top = row->getWorldMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        const glm::vec4 windowTop = window->getWorldMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        const bool shown =
            top.y >= windowTop.y && top.y + row->getSize().y <= windowTop.y + window->getSize().y;
        return std::make_pair(glm::vec2(top.x + 264.0f, top.y + 32.0f), shown);
    };
    EXPECT_TRUE(placeOf(44).second) << "the selected player's row is in view";
    EXPECT_TRUE(rowMarks(list).at(44));

    const glm::vec2 overTheList{1608.0f, 564.0f};
    const struct {
        float notches;
        int row;
    } choices[] = {{-100, count - 1}, {100, 0}, {-6, 6 + 6}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.row);
        menu->pointerMove(overTheList);
        app->scroll({0.0f, choice.notches});
        frame();
        const auto [point, shown] = placeOf(choice.row);
        ASSERT_TRUE(shown);
        press(point);
        settle();
        EXPECT_EQ(manager->getSelectedUser(), manager->getUsers().at(static_cast<size_t>(choice.row)));
        EXPECT_TRUE(rowMarks(list).at(static_cast<size_t>(choice.row)));
        EXPECT_TRUE(placeOf(choice.row).second) << "choosing a row leaves the list where it was";
    }
}

TEST_F(MainSceneTest, AfterTheFirstPlayerIsAddedTheKeysReachTheMenu) {
    std::shared_ptr<MainScene> menu = open();
    ASSERT_EQ(menu->getCurrentState(), "new_user");
    tarn::getDataSource("new_user_name")->setValue(Value("Ann"));
    tarn::VM::execute("addUser()");
    settle();
    ASSERT_EQ(menu->getCurrentState(), "default");
    menu->keyDown(tarn::KEY_A);
    frame();
    EXPECT_EQ(menu->getCurrentState(), "achievements");
}

TEST_F(MainSceneTest, PressingAPlayersRowBringsThatPlayersProgressAndLives) {
    tarn::User* ann = addPlayer("Ann");
    addPlayer("Bo");
    tarn::LifeManager::instance()->useLife();
    win(1, {0, 1});
    frame();
    std::shared_ptr<MainScene> menu = open();
    EXPECT_EQ(lives(), 4);
    EXPECT_EQ(source("episode_1_completed_levels"), Value(2));

    tarn::EventManager::instance().post(
        new tarn::MouseDownEvent(node("userList")->getChildren().at(0).get(), {1.0f, 1.0f}));
    frame();
    ASSERT_EQ(manager->getSelectedUser(), ann);
    EXPECT_EQ(source("episode_1_completed_levels"), Value(0));
    EXPECT_EQ(lives(), 5);
}

} // namespace
} // namespace main_scene_test
