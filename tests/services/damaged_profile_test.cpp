// Profile files that are damaged, unreadable or hand-edited: the players in them are never lost and
// nothing bad in them stops the game.
#include "services/ProfileFixture.h"

#include "core/DataSource.h"
#include "core/Unprivileged.h"
#include "core/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using tarn::User;
using tarn::UserManager;
using tarn::Value;
using tarn_test::ProfileTest;

using DamagedProfileTest = ProfileTest;

std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "</plist>";
}

std::string onePlayer(const std::string& entries) {
    return plist("<dict><key>selected_user_name</key><string>p</string><key>users</key><array>"
                 "<dict><key>name</key><string>p</string>" +
                 entries + "</dict></array></dict>");
}

TEST_F(DamagedProfileTest, DamagedFileIsKeptAsideAndTheGameStartsWithoutPlayers) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"root is an array", plist("<array><string>p</string></array>")},
        {"root is a string", plist("<string>p</string>")},
        {"users is a dict",
         plist("<dict><key>users</key><dict><key>p</key><string>p</string></dict></dict>")},
        {"not a property list", "<plist><dict><key>users</key><array>"},
        // The list under a key changed by hand or by one damaged byte: its players are in the file all
        // the same, and the first player added would be saved over them.
        {"users renamed Users",
         plist("<dict><key>selected_user_name</key><string>p</string><key>Users</key><array>"
               "<dict><key>name</key><string>p</string></dict></array></dict>")},
        {"users with a byte changed",
         plist("<dict><key>selected_user_name</key><string>p</string><key>usevs</key><array>"
               "<dict><key>name</key><string>p</string></dict></array></dict>")},
        {"no users list", plist("<dict><key>selected_user_name</key><string>p</string></dict>")},
        {"users list empty", plist("<dict><key>selected_user_name</key><string>p</string><key>users</key>"
                                   "<array/></dict>")},
        {"no entry a player", plist("<dict><key>users</key><array><string>p</string><integer>3</integer>"
                                    "</array></dict>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder.file("users.xml.bad"));
        tarn_test::writeBytes(usersFile(), c.text);
        UserManager* players = nullptr;
        ASSERT_NO_THROW(players = &start());
        deliver();
        EXPECT_TRUE(players->isLoaded());
        EXPECT_TRUE(players->getUsers().empty());
        EXPECT_EQ(players->getSelectedUser(), nullptr);
        EXPECT_EQ(tarn_test::readBytes(folder.file("users.xml.bad")), c.text);
        // What the player is told.
        EXPECT_TRUE(players->readTrouble().noPlayersRead);
        EXPECT_FALSE(players->readTrouble().playersLeftOut);
        EXPECT_EQ(players->readTrouble().keptAs, "users.xml.bad");
        EXPECT_EQ(players->readTrouble().notSaved, "");

        // The game goes on with a new player; the damaged bytes stay aside.
        players->addUser("new");
        deliver();
        EXPECT_EQ(Value::fromPlistFile(usersFile()).get("selected_user_name"), Value("new"));
        EXPECT_EQ(tarn_test::readBytes(folder.file("users.xml.bad")), c.text);
    }
}

std::string twoPlayers(const std::string& firstEntries) {
    return plist("<dict><key>selected_user_name</key><string>p</string><key>users</key><array>"
                 "<dict><key>name</key><string>p</string>"
                 "<key>levelResults</key><dict><key>1</key><integer>3</integer></dict>" +
                 firstEntries +
                 "</dict>"
                 "<dict><key>name</key><string>q</string><key>resourceAmounts</key><dict><key>gold</key>"
                 "<integer>7</integer></dict></dict></array></dict>");
}

// One value of the wrong kind in one player is read as the player services read it missing (a
// fraction as its whole number), with a log line naming the player and the key: both players, the
// selection and the rest of their progress stay, and nothing is set aside.
TEST_F(DamagedProfileTest, AValueOfTheWrongKindIsReadAsItsDefaultAndEveryPlayerIsKept) {
    const struct {
        const char* name;
        std::string entries;
        const char* key;
        // The value read under the key (inside "resourceAmounts" for a resource), NIL when missing.
        Value expected;
        const char* logged;
    } cases[] = {
        {"lives as text", "<key>resourceAmounts</key><dict><key>lives</key><string>abc</string></dict>",
         "lives", Value(),
         "player 1 \"p\": \"resourceAmounts\" holds STRING under \"lives\"; read as missing"},
        {"lives as a fraction", "<key>resourceAmounts</key><dict><key>lives</key><real>2.75</real></dict>",
         "lives", Value(2LL), "\"resourceAmounts\" holds REAL under \"lives\"; read as 2"},
        {"lives beyond the range as a fraction",
         "<key>resourceAmounts</key><dict><key>lives</key><real>1e300</real></dict>", "lives",
         Value(std::numeric_limits<long long>::max()), "read as 9223372036854775807"},
        {"lives below the range as a fraction",
         "<key>resourceAmounts</key><dict><key>lives</key><real>-1e300</real></dict>", "lives",
         Value(std::numeric_limits<long long>::min()), "read as -9223372036854775808"},
        {"refill start as text", "<key>lifeManagerStart</key><string>soon</string>", "lifeManagerStart",
         Value(), "\"lifeManagerStart\" is STRING, not INTEGER; read as missing"},
        {"refill start as a fraction", "<key>lifeManagerStart</key><real>-12.5</real>", "lifeManagerStart",
         Value(-12LL), "\"lifeManagerStart\" is REAL, not INTEGER; read as -12"},
        // Made again, empty, when the player's resources are published.
        {"resources as text", "<key>resourceAmounts</key><string>lots</string>", "resourceAmounts",
         Value(Value::DICT), "\"resourceAmounts\" is STRING, not DICT; read as missing"},
        {"rewards holding a dict", "<key>achievementRewards</key><array><string>a</string><dict/></array>",
         "achievementRewards", Value(Value::Array{Value("a")}),
         "\"achievementRewards\" holds DICT; left out"},
        {"a score as text", "<key>leaderboards</key><dict><key>4x4</key><string>x</string></dict>",
         "leaderboards", Value(Value::DICT), "\"leaderboards\" holds STRING under \"4x4\""},
        {"a completion as text",
         "<key>achievementCompletions</key><dict><key>a</key><string>half</string><key>b</key><real>50</real>"
         "</dict>",
         "achievementCompletions", Value(Value::Dict{{"b", Value(50.0)}}), "holds STRING under \"a\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder.file("users.xml.bad"));
        tarn_test::writeBytes(usersFile(), twoPlayers(c.entries));
        testing::internal::CaptureStdout();
        UserManager& players = start();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        ASSERT_EQ(players.getUsers().size(), 2u);
        ASSERT_NE(players.getSelectedUser(), nullptr);
        User* p = players.getSelectedUser();
        EXPECT_EQ(p->name, "p");
        const bool resource = std::string(c.key) == "lives";
        const Value& read = resource ? p->getValue("resourceAmounts").get(c.key) : p->getValue(c.key);
        EXPECT_EQ(read.toPlist(), c.expected.toPlist());
        EXPECT_EQ(p->getValue("levelResults").get("1"), Value(3LL));
        EXPECT_EQ(players.getUsers()[1]->name, "q");
        EXPECT_EQ(players.getUsers()[1]->getResourceCounter("gold").getAmount(), 7);
        EXPECT_FALSE(std::filesystem::exists(folder.file("users.xml.bad")));
        deliver();
        players.save();
        EXPECT_EQ(Value::fromPlistFile(usersFile()).get("users").size(), 2u);
    }
}

// What cannot be a player is left out (its bytes kept aside); what can be, stays: a list entry that is
// not a dictionary, a selected name that is not text (nobody is selected, as for a name of nobody).
TEST_F(DamagedProfileTest, WhatCannotBeAPlayerIsLeftOutAndTheOthersStay) {
    const std::string notAPlayer =
        plist("<dict><key>selected_user_name</key><string>p</string><key>users</key><array>"
              "<dict><key>name</key><string>q</string></dict><string>p</string>"
              "<dict><key>name</key><string>p</string></dict></array></dict>");
    tarn_test::writeBytes(usersFile(), notAPlayer);
    testing::internal::CaptureStdout();
    UserManager* players = &start();
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(players->getUsers().size(), 2u);
    EXPECT_EQ(players->getUsers()[0]->name, "q");
    ASSERT_NE(players->getSelectedUser(), nullptr);
    EXPECT_EQ(players->getSelectedUser()->name, "p");
    EXPECT_EQ(tarn_test::readBytes(folder.file("users.xml.bad")), notAPlayer);
    EXPECT_NE(log.find("player 2 is STRING, not DICT); kept as"), std::string::npos) << log;
    EXPECT_FALSE(players->readTrouble().noPlayersRead);
    EXPECT_TRUE(players->readTrouble().playersLeftOut);
    EXPECT_EQ(players->readTrouble().keptAs, "users.xml.bad");

    tarn_test::writeBytes(usersFile(),
                          plist("<dict><key>selected_user_name</key><dict/><key>users</key><array>"
                                "<dict><key>name</key><string>q</string></dict></array></dict>"));
    testing::internal::CaptureStdout();
    players = &start();
    log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(players->getUsers().size(), 1u);
    EXPECT_EQ(players->getSelectedUser(), nullptr);
    EXPECT_NE(log.find("\"selected_user_name\" is DICT, not STRING"), std::string::npos) << log;
}

// Names a hand-made file may hold that the player menu refuses: without the white space around them,
// a name of nothing else as "Player", numbered when taken. The selection stays with the player the
// file names, also where that name is one of spaces (different spaces are different players; of
// several players sharing it the later is selected, as for any repeated name), and the next start
// finds the same player selected.
TEST_F(DamagedProfileTest, NamesTheMenuWouldRefuseAreReadAsItReadsThem) {
    const struct {
        const char* name;
        const char* selectedName;
        std::vector<std::string> stored;
        std::vector<std::string> read;
        size_t selected;
    } cases[] = {
        {"spaces around a name",
         "  Ann ",
         {"Player", "  Ann ", "   ", "<dict/>", "<integer>7</integer>"},
         {"Player", "Ann", "Player 2", "Player 3", "7"},
         1},
        {"the selected name of spaces",
         "  ",
         {"Ann", "  ", "   ", " "},
         {"Ann", "Player", "Player 2", "Player 3"},
         1},
        {"the selected name of spaces shared",
         "  ",
         {"  ", "Bo", "  ", "   "},
         {"Player", "Bo", "Player 2", "Player 3"},
         2},
        {"a name selected among names of spaces",
         "Ann",
         {"   ", "Ann", " "},
         {"Player", "Ann", "Player 2"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string stored;
        for (size_t i = 0; i < c.stored.size(); ++i) {
            const std::string& name = c.stored[i];
            stored += "<dict><key>name</key>" + (name[0] == '<' ? name : "<string>" + name + "</string>") +
                      "<key>resourceAmounts</key><dict><key>gold</key><integer>" + std::to_string(i) +
                      "</integer></dict></dict>";
        }
        tarn_test::writeBytes(usersFile(), plist(std::string("<dict><key>selected_user_name</key><string>") +
                                                 c.selectedName + "</string><key>users</key><array>" +
                                                 stored + "</array></dict>"));
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "the file as made" : "the next start");
            testing::internal::CaptureStdout();
            UserManager& players = start();
            testing::internal::GetCapturedStdout();
            std::vector<std::string> names;
            for (const User* user : players.getUsers()) {
                names.push_back(user->name);
                EXPECT_EQ(user->getValue("name"), Value(user->name));
            }
            EXPECT_EQ(names, c.read);
            ASSERT_NE(players.getSelectedUser(), nullptr);
            EXPECT_EQ(players.getSelectedUser()->getResourceCounter("gold").getAmount(),
                      static_cast<int64_t>(c.selected));
            EXPECT_EQ(players.getDataSource("@users.selected_user_name")->value, Value(c.read[c.selected]));
            deliver();
            players.save();
            EXPECT_EQ(Value::fromPlistFile(usersFile()).get("selected_user_name"), Value(c.read[c.selected]));
        }
    }
}

// Each run that meets a damaged file keeps it under a name of its own: an earlier copy may hold the
// only record of earlier players.
TEST_F(DamagedProfileTest, EveryDamagedFileIsKeptAndNoKeptCopyIsWrittenOver) {
    const std::string names[] = {"users.xml.bad", "users.xml.bad.1", "users.xml.bad.2", "users.xml.bad.3"};
    for (int run = 0; run < 4; ++run) {
        tarn_test::writeBytes(usersFile(),
                              "<plist><dict><key>users</key><array>damaged run " + std::to_string(run));
        testing::internal::CaptureStdout();
        start();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("kept as " + folder.file(names[run])), std::string::npos) << log;
        EXPECT_EQ(manager->readTrouble().keptAs, names[run]);
        manager->addUser("new");
        deliver();
    }
    for (int run = 0; run < 4; ++run) {
        EXPECT_EQ(tarn_test::readBytes(folder.file(names[run])),
                  "<plist><dict><key>users</key><array>damaged run " + std::to_string(run));
    }
}

// The same damaged file met at start after start (it stays in place until a player is saved over it)
// is kept once, wherever its copy stands among the others; the game's saving is never held up by it.
TEST_F(DamagedProfileTest, SameDamagedFileIsKeptOnce) {
    const std::string damaged = "<plist><dict><key>users</key><array>the same damage";
    tarn_test::writeBytes(folder.file("users.xml.bad"), "<plist>an older damage");
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        tarn_test::writeBytes(usersFile(), damaged);
        testing::internal::CaptureStdout();
        start();
        const std::string log = testing::internal::GetCapturedStdout();
        const std::string kept = "kept as " + folder.file("users.xml.bad.1");
        EXPECT_NE(log.find(run == 0 ? kept + ", " : kept + " already"), std::string::npos) << log;
        EXPECT_EQ(tarn_test::readBytes(folder.file("users.xml.bad.1")), damaged);
        EXPECT_EQ(manager->readTrouble().keptAs, "users.xml.bad.1");
        EXPECT_FALSE(std::filesystem::exists(folder.file("users.xml.bad.2")));
        EXPECT_EQ(tarn_test::readBytes(folder.file("users.xml.bad")), "<plist>an older damage");
    }
    // Saving goes on: a new player replaces the damaged file.
    manager->addUser("new");
    deliver();
    EXPECT_EQ(Value::fromPlistFile(usersFile()).get("selected_user_name"), Value("new"));
}

// Entries the reader turns into nothing (a date, an unknown element) under keys the game never reads:
// they are dropped, and the file written afterwards is a whole property list, every key with a value.
TEST_F(DamagedProfileTest, EntriesReadAsNothingAreDroppedAndNoKeyIsWrittenWithoutAValue) {
    tarn_test::writeBytes(usersFile(), onePlayer("<key>born</key><date>2020-01-01T00:00:00Z</date>"
                                                 "<key>colour</key><colour>red</colour>"
                                                 "<key>blob</key><data>AAAA</data>"));
    testing::internal::CaptureStdout();
    UserManager& players = start();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(players.getSelectedUser(), nullptr);
    players.getSelectedUser()->setValue(Value(), "nothing");
    players.save();
    const std::string text = fileText();
    for (const char* key : {"born", "colour", "blob", "nothing"}) {
        EXPECT_EQ(text.find(std::string("<key>") + key + "</key>"), std::string::npos) << key << "\n" << text;
    }
    // Every key is followed by its value element.
    for (size_t at = text.find("</key>"); at != std::string::npos; at = text.find("</key>", at + 1)) {
        const size_t next = text.find('<', at + 6);
        ASSERT_NE(next, std::string::npos);
        EXPECT_NE(text.compare(next, 5, "<key>"), 0) << text.substr(at, 80);
        EXPECT_NE(text.compare(next, 2, "</"), 0) << text.substr(at, 80);
    }
}

// A save killed halfway leaves its new file beside the profile; the next start removes it, and only
// files of that form whose process is gone.
TEST_F(DamagedProfileTest, NewFilesOfKilledSavesAreRemovedAtStart) {
    const pid_t child = tarn_test::endedProcessId();
    const std::string stale = folder.file("users.xml.tmp" + std::to_string(child) + "-4");
    const std::string other = folder.file("notes.tmp" + std::to_string(child) + "-4");
    tarn_test::writeBytes(usersFile(), onePlayer(""));
    tarn_test::writeBytes(stale, "<plist><dict><key>sel");
    tarn_test::writeBytes(other, "mine");
    testing::internal::CaptureStdout();
    UserManager& players = start();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(players.getSelectedUser(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(DamagedProfileTest, WellFormedFileLeavesNoCopyAside) {
    tarn_test::writeBytes(usersFile(),
                          onePlayer("<key>resourceAmounts</key><dict><key>gold</key><integer>3</integer>"
                                    "</dict><key>achievementCompletions</key><dict><key>a</key>"
                                    "<real>50</real><key>b</key><integer>100</integer></dict>"));
    UserManager& players = start();
    ASSERT_NE(players.getSelectedUser(), nullptr);
    EXPECT_EQ(players.getSelectedUser()->getResourceCounter("gold").getAmount(), 3);
    EXPECT_FALSE(std::filesystem::exists(folder.file("users.xml.bad")));
    const UserManager::ReadTrouble& trouble = players.readTrouble();
    EXPECT_FALSE(trouble.noPlayersRead || trouble.playersLeftOut);
    EXPECT_EQ(trouble.keptAs + trouble.notSaved, "");
}

// The file is there but cannot be read (here: no read permission): its players are not taken for
// absent, so nothing this run does writes over them.
TEST_F(DamagedProfileTest, UnreadableFileIsNeverSavedOver) {
    const std::string original =
        onePlayer("<key>resourceAmounts</key><dict><key>gold</key><integer>500</integer>"
                  "</dict>");
    tarn_test::writeBytes(usersFile(), original);
    ::chmod(folder.path.c_str(), 0777);
    ::chmod(usersFile().c_str(), 0222);
    int result = tarn_test::runWithoutPrivileges([] {
        UserManager players;
        const UserManager::ReadTrouble trouble = players.readTrouble();
        players.addUser("user");
        players.getSelectedUser()->getResourceCounter("gold").setAmount(5);
        tarn::EventManager::instance().dispatch();
        players.save();
        UserManager::saveAtExit();
        return players.getUsers().size() == 1 && players.isLoaded() && trouble.noPlayersRead &&
                       trouble.notSaved == "the profile file could not be read" && trouble.keptAs.empty()
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result, 0);
    ::chmod(usersFile().c_str(), 0644);
    EXPECT_EQ(fileText(), original);
}

// A data folder the game may not write to: the players are read, the game goes on, the file stays.
TEST_F(DamagedProfileTest, ReadOnlyDataFolderLeavesTheFileAsItWas) {
    const std::string original = onePlayer("<key>music_volume</key><real>0.5</real>");
    tarn_test::writeBytes(usersFile(), original);
    ::chmod(usersFile().c_str(), 0644);
    ::chmod(folder.path.c_str(), 0555);
    int result = tarn_test::runWithoutPrivileges([] {
        UserManager players;
        if (!players.getSelectedUser()) {
            return 1;
        }
        players.getDataSource("@settings.music_volume")->setValue(Value(0.25));
        players.addUser("second");
        tarn::EventManager::instance().dispatch();
        UserManager::saveAtExit();
        return players.getSelectedUser()->name == "second" ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
    ::chmod(folder.path.c_str(), 0755);
    EXPECT_EQ(fileText(), original);
}

TEST_F(DamagedProfileTest, HandEditedSettingsGiveTheirDefaultsOrAreClamped) {
    const struct {
        const char* key;
        const char* stored;
        Value expected;
    } cases[] = {
        {"sound_volume", "<string>loud</string>", Value(1.0)},
        {"music_volume", "<real>nan</real>", Value(1.0)},
        {"music_volume", "<real>inf</real>", Value(1.0)},
        {"music_volume", "<real>1.5</real>", Value(1.0)},
        {"sound_volume", "<real>-0.5</real>", Value(0.0)},
        {"sound_volume", "<integer>0</integer>", Value(0.0)},
        {"music_volume", "<real>0.3</real>", Value(0.3)},
        {"fullscreen", "<integer>0</integer>", Value(true)},
        {"mute_music", "<string>yes</string>", Value(false)},
        {"mute_sound", "<true/>", Value(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.stored);
        tarn_test::writeBytes(usersFile(), onePlayer(std::string("<key>") + c.key + "</key>" + c.stored));
        UserManager& players = start();
        ASSERT_NE(players.getSelectedUser(), nullptr);
        const Value& published = players.getDataSource(std::string("@settings.") + c.key)->value;
        EXPECT_EQ(published.getKind(), c.expected.getKind());
        EXPECT_EQ(published, c.expected);
        EXPECT_EQ(players.getSelectedUser()->getValue(c.key), c.expected);
        deliver();
        EXPECT_EQ(Value::fromPlistFile(usersFile()).get("users").at(0).get(c.key), c.expected);
    }
}

// A volume set from a script or a widget that cannot be one is refused and the old value comes back,
// without the setters and the listener answering each other forever.
TEST_F(DamagedProfileTest, VolumesThatAreNotFiniteNumbersAreRefused) {
    const struct {
        const char* name;
        Value set;
        Value expected;
    } cases[] = {
        {"nan", Value(std::nan("")), Value(0.4)}, {"infinity", Value(HUGE_VAL), Value(0.4)},
        {"text", Value("half"), Value(0.4)},      {"a dictionary", Value(Value::DICT), Value(0.4)},
        {"too loud", Value(2.0), Value(1.0)},     {"below silence", Value(-1), Value(0.0)},
        {"a fine one", Value(0.75), Value(0.75)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tarn_test::writeBytes(usersFile(), onePlayer("<key>music_volume</key><real>0.4</real>"));
        UserManager& players = start();
        deliver();
        int saves = 0;
        UserManager::setStorageHooks({}, [&saves](const tarn::ByteBuffer&) { ++saves; });
        tarn::DataSource* volume = players.getDataSource("@settings.music_volume");
        volume->setValue(c.set);
        deliver();
        UserManager::setStorageHooks({}, {});
        EXPECT_EQ(volume->value.getKind(), Value::REAL);
        EXPECT_EQ(volume->value, c.expected);
        EXPECT_EQ(players.getSelectedUser()->getValue("music_volume"), c.expected);
        EXPECT_GE(saves, 1);
        EXPECT_LE(saves, 2);
    }
}

} // namespace

namespace {

// A resource a player never stored (a hand-made profile without gold) reads as none wherever it is
// shown: on a source made while the player is selected, and on one made before, which keeps no amount
// of the player selected earlier. Showing it stores nothing.
TEST_F(DamagedProfileTest, AResourceThePlayerNeverStoredReadsAsNone) {
    tarn_test::writeBytes(usersFile(), twoPlayers(""));
    UserManager& players = start();
    User* p = players.getSelectedUser();
    ASSERT_NE(p, nullptr);
    User* q = players.getUsers()[1];
    tarn::DataSource* gold = players.getDataSource("@resources.gold");
    EXPECT_EQ(gold->value, Value(0LL));
    players.selectUser(q);
    EXPECT_EQ(gold->value, Value(7LL));
    players.selectUser(p);
    EXPECT_EQ(gold->value, Value(0LL));
    EXPECT_EQ(players.getDataSource("@resources.undo")->value, Value(0LL));
    EXPECT_TRUE(p->getValue("resourceAmounts").get("gold").isNil());
    EXPECT_TRUE(p->getValue("resourceAmounts").get("undo").isNil());
}

} // namespace
