/*
 * Runs the manager of players against a profile file in a temporary folder and compares what it
 * holds, publishes and writes. A test may first put a file in place; start() then gives it a
 * manager that has read the file. Changes are made through the manager or its data sources, and
 * deliver() passes on the events waiting in the queue before the results are checked. Storage
 * hooks can stand in for the file, to count saves or to keep the bytes in memory.
 */
#include "services/ProfileFixture.h"

#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/Value.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using tarn::User;
using tarn::UserManager;
using tarn::Value;
using tarn_test::profileDocument;
using tarn_test::ProfileTest;

using UserManagerTest = ProfileTest;

// Two players, the second selected, with a name that needs escaping, keys the engine does not know,
// one setting and one resource.
const char* const kTwoPlayers = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>selected_user_name</key>
  <string>Rock &amp; &lt;Roll&gt;</string>
  <key>users</key>
  <array>
    <dict>
      <key>name</key>
      <string>first</string>
      <key>levelResults</key>
      <dict><key>3</key><integer>2</integer></dict>
    </dict>
    <dict>
      <key>name</key>
      <string>Rock &amp; &lt;Roll&gt;</string>
      <key>sound_volume</key>
      <real>0.5</real>
      <key>resourceAmounts</key>
      <dict><key>gold</key><integer>7</integer></dict>
      <key>futureKey</key>
      <array><string>kept</string></array>
    </dict>
  </array>
</dict>
</plist>
)";

// The whole text is compared, so a change to the order of the keys, the indentation or the form of
// a number shows up here.
TEST_F(UserManagerTest, NewPlayerIsWrittenInTheProfileFormat) {
    UserManager& players = start();
    // A missing file counts as loaded, with an empty list. It is not a failure that would block
    // later saves.
    EXPECT_TRUE(players.isLoaded());
    EXPECT_TRUE(players.getUsers().empty());
    players.addUser("A & <B>");
    deliver();
    // Keys come in alphabetical order and reals with six decimals. In text & and < are escaped
    // while > is written as it is. The new player has all five settings, although the test sets
    // none.
    const std::string expected = profileDocument("<dict>\n"
                                                 "  <key>selected_user_name</key>\n"
                                                 "  <string>A &amp; &lt;B></string>\n"
                                                 "  <key>users</key>\n"
                                                 "  <array>\n"
                                                 "    <dict>\n"
                                                 // Asked for by the achievements of data/achievements.plist
                                                 // as the new player is selected.
                                                 "      <key>achievementCompletions</key>\n"
                                                 "      <dict>\n"
                                                 "      </dict>\n"
                                                 "      <key>fullscreen</key>\n"
                                                 "      <true/>\n"
                                                 "      <key>music_volume</key>\n"
                                                 "      <real>1.000000</real>\n"
                                                 "      <key>mute_music</key>\n"
                                                 "      <false/>\n"
                                                 "      <key>mute_sound</key>\n"
                                                 "      <false/>\n"
                                                 "      <key>name</key>\n"
                                                 "      <string>A &amp; &lt;B></string>\n"
                                                 "      <key>resourceAmounts</key>\n"
                                                 "      <dict>\n"
                                                 "      </dict>\n"
                                                 "      <key>sound_volume</key>\n"
                                                 "      <real>1.000000</real>\n"
                                                 "    </dict>\n"
                                                 "  </array>\n"
                                                 "</dict>\n");
    EXPECT_EQ(fileText(), expected);
}

// Reads a file, saves it and reads it again. What the engine does not know has to survive, and the
// player who was not selected must stay as it was.
TEST_F(UserManagerTest, ProfilesRoundTripWithUnknownKeysAndSelection) {
    tarn_test::writeBytes(usersFile(), kTwoPlayers);
    UserManager& players = start();
    ASSERT_EQ(players.getUsers().size(), 2u);
    EXPECT_EQ(players.getUsers()[0]->name, "first");
    EXPECT_EQ(players.getSelectedUser(), players.getUsers()[1]);
    EXPECT_EQ(players.getSelectedUser()->name, "Rock & <Roll>");
    // Selecting the player at the start publishes its values: 0.5 comes from the file and takes
    // the place of the default 1.0.
    EXPECT_EQ(players.getDataSource("@settings.sound_volume")->value, Value(0.5));
    EXPECT_EQ(players.getDataSource("@resources.gold")->value, Value(7));
    EXPECT_EQ(players.getDataSource("@users.selected_user_name")->value, Value("Rock & <Roll>"));
    deliver();
    UserManager::saveAtExit();

    const std::string text = fileText();
    // Guards the subtraction below. With a shorter text the unsigned size would wrap around and
    // compare() would throw instead of failing a check.
    ASSERT_GE(text.size(), 8u);
    EXPECT_EQ(text.compare(text.size() - 8, 8, "</plist>"), 0);
    // The file had &gt; in this name and the writer puts a plain >, which XML allows in text. The
    // bytes differ, but the name read back is the same.
    EXPECT_NE(text.find("<string>Rock &amp; &lt;Roll></string>"), std::string::npos);
    Value stored = Value::fromPlistFile(usersFile());
    EXPECT_EQ(stored.get("selected_user_name"), Value("Rock & <Roll>"));
    const Value& list = stored.get("users");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.at(0).get("name"), Value("first"));
    EXPECT_EQ(list.at(0).get("levelResults").get("3"), Value(2));
    // The first player was never selected, so it gained nothing.
    EXPECT_TRUE(list.at(0).get("fullscreen").isNil());
    // The selected player keeps its unknown key and its own volume of 0.5, and gains defaults only
    // for the settings its entry lacked, such as music_volume.
    const Value& second = list.at(1);
    EXPECT_EQ(second.get("futureKey").at(0), Value("kept"));
    EXPECT_EQ(second.get("sound_volume"), Value(0.5));
    EXPECT_EQ(second.get("music_volume"), Value(1.0));
    EXPECT_EQ(second.get("fullscreen"), Value(true));
    EXPECT_EQ(second.get("resourceAmounts").get("gold"), Value(7));

    // Saving must leave the profile file alone in the folder, with no helper file beside it.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"users.xml"});
}

TEST_F(UserManagerTest, OnlyTheFiveSettingsKeysStartWithADefault) {
    // The near misses show that both prefix and key must match in full: "@settings.fullscreen_x"
    // and "@setting.fullscreen" get a source too, but an empty one.
    const struct {
        const char* key;
        Value expected;
    } cases[] = {
        {"@settings.fullscreen", Value(true)},
        {"@settings.music_volume", Value(1.0)},
        {"@settings.sound_volume", Value(1.0)},
        {"@settings.mute_sound", Value(false)},
        {"@settings.mute_music", Value(false)},
        {"@settings.fullscreen_x", Value()},
        {"@settings.", Value()},
        {"@setting.fullscreen", Value()},
        {"@resources.gold", Value()},
        {"@lm.lives", Value()},
    };
    // No player is added, so the values below can only be the defaults of the sources themselves.
    UserManager& players = start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        tarn::DataSource* source = players.getDataSource(c.key);
        // The kind is compared on its own, so that a value of another kind cannot pass, however
        // equality treats the two.
        EXPECT_EQ(source->value.getKind(), c.expected.getKind());
        EXPECT_EQ(source->value, c.expected);
        // Asking again must give the same source, or listeners bound to the first one would miss
        // later changes.
        EXPECT_EQ(players.getDataSource(c.key), source);
        // The manager's sources are its own, not the plain registry's.
        EXPECT_NE(tarn::getDataSource(c.key), source);
    }
}

TEST_F(UserManagerTest, SettingChangesReachTheSelectedPlayerAndTheFile) {
    UserManager& players = start();
    players.addUser("one");
    players.addUser("two");
    deliver();
    // The player added last is the selected one, so the changes below belong to two.
    User* one = players.getUsers()[0];
    User* two = players.getUsers()[1];

    players.getDataSource("@settings.music_volume")->setValue(Value(0.25));
    players.getDataSource("@settings.fullscreen")->setValue(Value(false));
    deliver();
    EXPECT_EQ(two->getValue("music_volume"), Value(0.25));
    EXPECT_EQ(two->getValue("fullscreen"), Value(false));
    // Only the selected player takes a change made through the sources.
    EXPECT_EQ(one->getValue("music_volume"), Value(1.0));
    EXPECT_EQ(Value::fromPlistFile(usersFile()).get("users").at(1).get("fullscreen"), Value(false));

    // Selecting a player gives the sources its values; each source keeps one settings listener, so
    // a change of player is five saves however often players were selected.
    int saves = 0;
    // The profile has been read by now, so only the write hook matters. It counts the saves, and
    // the file stays as it is from here on.
    UserManager::setStorageHooks({}, [&saves](const tarn::ByteBuffer&) { ++saves; });
    // Of the five settings only music_volume and fullscreen differ between the two players, yet
    // five saves are expected: each source that is given its value causes one. A second listener
    // on each source would make it ten.
    players.selectUser(one);
    deliver();
    EXPECT_EQ(players.getDataSource("@settings.music_volume")->value, Value(1.0));
    EXPECT_EQ(players.getDataSource("@settings.fullscreen")->value, Value(true));
    EXPECT_EQ(saves, 5);
    // The selection has to move before the sources get their new values. Otherwise their listeners
    // would write the 1.0 of one into two.
    EXPECT_EQ(two->getValue("music_volume"), Value(0.25));
}

TEST_F(UserManagerTest, SelectionChangesAreAnnouncedAndPublished) {
    UserManager& players = start();
    std::vector<User*> added;
    players.setUserAddedCallback([&added](User* user) {
        // The new player is already selected with its settings when the game gets it.
        EXPECT_EQ(user->getValue("fullscreen"), Value(true));
        added.push_back(user);
    });
    int announced = 0;
    // Registered for events from this manager. The count is read only after deliver(), since
    // announcements wait in the queue until then.
    tarn::EventManager::instance().addCallback(&players, typeid(UserManager::SelectedUserChangedEvent),
                                               [&announced, &players](tarn::Event* event) {
                                                   EXPECT_EQ(event->source, &players);
                                                   ++announced;
                                               });
    auto published = [&players](const char* key) { return players.getDataSource(key)->value; };

    // With nobody selected this does nothing, and it adds no announcement to the count below.
    players.deleteSelectedUser();
    players.addUser("a");
    deliver();
    EXPECT_EQ(added, std::vector<User*>{players.getUsers()[0]});
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(published("@users.one_or_zero"), Value(true));
    EXPECT_EQ(published("@users.more_then_one"), Value(false));
    // The last player cannot be deleted, so the list keeps its one entry.
    players.deleteSelectedUser();
    EXPECT_EQ(players.getUsers().size(), 1u);

    players.addUser("b");
    players.addUser("c");
    players.selectUser(players.getUsers()[1]);
    players.selectUser(players.getUsers()[1]);
    deliver();
    // One announcement for a, one each for adding b and c, and one for going back to b make four.
    // Selecting b a second time changes nothing and is not announced.
    EXPECT_EQ(announced, 4);
    EXPECT_EQ(published("@users.selected_user_name"), Value("b"));
    EXPECT_EQ(published("@users.not_empty"), Value(true));
    EXPECT_EQ(published("@users.empty"), Value(false));
    EXPECT_EQ(published("@users.more_then_one"), Value(true));

    // Its name is read again after the deletion, so the player object has to outlive its place in
    // the list.
    User* removed = players.getSelectedUser();
    players.deleteSelectedUser();
    deliver();
    EXPECT_EQ(announced, 5);
    // The players were added in the order a, b, c, so a and c remain, and the selection passes to
    // a.
    EXPECT_EQ(players.getUsers(), (std::vector<User*>{added[0], added[2]}));
    EXPECT_EQ(players.getSelectedUser(), added[0]);
    EXPECT_EQ(removed->name, "b");
    EXPECT_EQ(published("@users.selected_user_name"), Value("a"));
}

// Saving without a selected player must leave the disk alone. A file whose selection matches no
// player would otherwise be changed merely by being opened.
TEST_F(UserManagerTest, NothingIsSavedWithoutASelectedPlayer) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"no file", nullptr},
        {"empty file", ""},
        {"selection names nobody",
         "<plist><dict><key>selected_user_name</key><string>ghost</string><key>users</key><array>"
         "<dict><key>name</key><string>real</string></dict></array></dict></plist>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so what the last one left there is removed before the next
        // begins.
        std::filesystem::remove(usersFile());
        // A null text means that no file exists, while an empty text makes a file of no bytes.
        // Both must load without trouble.
        if (c.text) {
            tarn_test::writeBytes(usersFile(), c.text);
        }
        UserManager& players = start();
        EXPECT_TRUE(players.isLoaded());
        EXPECT_EQ(players.getSelectedUser(), nullptr);
        // All ways to a save are tried in turn: the direct call, the one at exit, and whatever the
        // queued events bring about.
        players.save();
        UserManager::saveAtExit();
        deliver();
        // The file exists only if the case wrote it, and then it still holds exactly the bytes it
        // was given.
        EXPECT_EQ(std::filesystem::exists(usersFile()), c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(fileText(), c.text);
        }
    }
}

TEST_F(UserManagerTest, StorageHooksReplaceTheFile) {
    std::string kept;
    // The hooks are set before start(), because the first one supplies the profile that the
    // manager reads there. The size leaves out the terminating zero of the string.
    UserManager::setStorageHooks(
        [] { return tarn::ByteBuffer(kTwoPlayers, std::string(kTwoPlayers).size()); },
        [&kept](const tarn::ByteBuffer& bytes) {
            // The bytes are copied, as the buffer is only lent to the hook for the call.
            kept.assign(reinterpret_cast<const char*>(bytes.data), bytes.size);
        });
    UserManager& players = start();
    ASSERT_EQ(players.getUsers().size(), 2u);
    // A direct save reaches the hook at once, with no deliver() in between.
    players.save();
    EXPECT_FALSE(std::filesystem::exists(usersFile()));
    // The hook gets byte for byte the document that profileDocument() gives.
    EXPECT_EQ(kept, std::string(reinterpret_cast<const char*>(players.profileDocument().data),
                                players.profileDocument().size));
    // Unknown keys survive this way of storing as well.
    EXPECT_NE(kept.find("futureKey"), std::string::npos);
}

} // namespace
