// Saves that cannot reach the disk, and players who could not be told apart in the profile file.
#include "services/ProfileFixture.h"

#include "core/EventManager.h"
#include "core/Unprivileged.h"
#include "core/Value.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using tarn::UserManager;
using tarn::Value;
using tarn_test::profileDocument;
using SaveFailureTest = tarn_test::ProfileTest;
using RepeatedNamesTest = tarn_test::ProfileTest;

// The gold that the profile file holds for its selected player, or -1 when it cannot be read.
int64_t goldOnDisk(const std::string& file) {
    const Value stored = Value::fromPlistFile(file);
    const Value& users = stored.get("users");
    for (size_t i = 0; i < users.size(); ++i) {
        if (users.at(i).get("name") == stored.get("selected_user_name")) {
            return users.at(i).get("resourceAmounts").get("gold").asLongLong();
        }
    }
    return -1;
}

// What stops the saves, and how it is mended, around the data folder (where, without an application,
// the profile file lies).
struct Trouble {
    const char* name;
    // The system's words for it.
    const char* reason;
    // File modes hold only for an ordinary user; the body then runs as one.
    bool unprivileged;
    std::function<void(const std::string& folder)> cause;
    std::function<void(const std::string& folder)> mend;
};

// Saves through the trouble, and told when saving stops and when it works again; 0 when everything held, else
// the number of the first check that failed (the body may run in a child process, which can only answer with
// a number).
int saveThroughTrouble(const Trouble& trouble, const std::string& folder, const std::string& file) {
    UserManager players;
    std::vector<std::string> told;
    tarn::EventManager::instance().addCallback(
        &players, typeid(UserManager::SaveFailedEvent), [&told](tarn::Event* event) {
            told.push_back(static_cast<UserManager::SaveFailedEvent*>(event)->reason);
        });
    int worksAgain = 0;
    tarn::EventManager::instance().addCallback(&players, typeid(UserManager::SaveWorksAgainEvent),
                                               [&worksAgain](tarn::Event*) { ++worksAgain; });
    players.addUser("Ann");
    tarn::User::ResourceCounter& gold = players.getSelectedUser()->getResourceCounter("gold");
    gold.setAmount(1);
    tarn::EventManager::instance().dispatch();
    if (goldOnDisk(file) != 1 || !told.empty() || worksAgain != 0) {
        return 1;
    }
    const std::string before = tarn_test::readBytes(file);

    trouble.cause(folder);
    gold.setAmount(2);
    gold.setAmount(3);
    tarn::EventManager::instance().dispatch();
    // Told once, with the system's reason, however many saves fail.
    if (told.size() != 1 || told[0].find(trouble.reason) == std::string::npos ||
        players.saveFailure() != told[0]) {
        return 2;
    }
    trouble.mend(folder);
    if (tarn_test::readBytes(file) != before) {
        return 3;
    }

    // The next save tries again, and gets the progress onto the disk.
    gold.setAmount(4);
    tarn::EventManager::instance().dispatch();
    if (goldOnDisk(file) != 4 || !players.saveFailure().empty() || told.size() != 1) {
        return 4;
    }
    // Told once that it works again, not at every save after it.
    gold.setAmount(6);
    tarn::EventManager::instance().dispatch();
    if (worksAgain != 1) {
        return 6;
    }
    // Saving that stops working once more is told once more.
    trouble.cause(folder);
    gold.setAmount(5);
    tarn::EventManager::instance().dispatch();
    trouble.mend(folder);
    return told.size() == 2 && goldOnDisk(file) == 6 && worksAgain == 1 ? 0 : 5;
}

TEST_F(SaveFailureTest, ASaveThatFailsIsToldOnceAndTheNextSaveTriesAgain) {
    const Trouble troubles[] = {
        {"the data folder read-only", "Permission denied", true,
         [](const std::string& folder) { ::chmod(folder.c_str(), 0555); },
         [](const std::string& folder) { ::chmod(folder.c_str(), 0755); }},
        // As root as well: a file where the folder should be.
        {"the data folder replaced by a file", "Not a directory", false,
         [](const std::string& folder) {
             std::filesystem::rename(folder, folder + ".aside");
             tarn_test::writeBytes(folder, "not a folder");
         },
         [](const std::string& folder) {
             std::filesystem::remove(folder);
             std::filesystem::rename(folder + ".aside", folder);
         }},
    };
    for (const Trouble& trouble : troubles) {
        SCOPED_TRACE(trouble.name);
        std::filesystem::remove(usersFile());
        const std::string path = folder.path;
        const std::string file = usersFile();
        int result = 0;
        if (trouble.unprivileged) {
            // The child, an ordinary user, owns the folder, so that it may make it read-only and back.
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
            }
            result = tarn_test::runWithoutPrivileges(
                [&trouble, &path, &file] { return saveThroughTrouble(trouble, path, file); });
            if (::geteuid() == 0) {
                ::chown(path.c_str(), 0, 0);
            }
        } else {
            result = saveThroughTrouble(trouble, path, file);
        }
        EXPECT_EQ(result, 0);
        ::chmod(path.c_str(), 0755);
    }
}

// A file this run could not read is never written over, so no progress is kept: that is told too.
TEST_F(SaveFailureTest, AProfileFileThatCouldNotBeReadIsToldAtTheFirstSave) {
    tarn_test::writeBytes(usersFile(), profileDocument("<dict/>\n"));
    ::chmod(folder.path.c_str(), 0777);
    ::chmod(usersFile().c_str(), 0222);
    int result = tarn_test::runWithoutPrivileges([] {
        UserManager players;
        int told = 0;
        tarn::EventManager::instance().addCallback(&players, typeid(UserManager::SaveFailedEvent),
                                                   [&told](tarn::Event*) { ++told; });
        players.addUser("Ann");
        players.save();
        players.save();
        tarn::EventManager::instance().dispatch();
        return told == 1 && players.saveFailure() == "the profile file could not be read" ? 0 : 1;
    });
    ::chmod(usersFile().c_str(), 0644);
    EXPECT_EQ(result, 0);
}

// Two players of one name could not be told apart, in the list or by the selected name the file keeps
// (the later one won at every start): a repeated name gets a number, the selection stays as read, and
// the next start finds the same player selected.
TEST_F(RepeatedNamesTest, RepeatedNamesInTheFileAreNumberedAndTheSelectionKept) {
    std::string players;
    for (const char* name : {"Ann", "Bo", "Ann", "Ann", "Ann 2"}) {
        players += std::string("<dict><key>name</key><string>") + name + "</string>" +
                   "<key>resourceAmounts</key><dict><key>gold</key><integer>" +
                   std::to_string(players.size()) + "</integer></dict></dict>";
    }
    tarn_test::writeBytes(usersFile(),
                          profileDocument("<dict><key>selected_user_name</key><string>Ann</string>"
                                          "<key>users</key><array>" +
                                          players + "</array></dict>\n"));
    UserManager& read = start();
    std::vector<std::string> names;
    for (const tarn::User* user : read.getUsers()) {
        names.push_back(user->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bo", "Ann 3", "Ann 4", "Ann 2"}));
    ASSERT_EQ(read.getSelectedUser(), read.getUsers().at(3));
    const int64_t gold = read.getSelectedUser()->getResourceCounter("gold").getAmount();
    EXPECT_EQ(read.getDataSource("@users.selected_user_name")->value, Value("Ann 4"));
    deliver();
    UserManager::saveAtExit();

    UserManager& again = start();
    ASSERT_EQ(again.getUsers().size(), 5u);
    EXPECT_EQ(again.getSelectedUser(), again.getUsers().at(3));
    EXPECT_EQ(again.getSelectedUser()->name, "Ann 4");
    EXPECT_EQ(again.getSelectedUser()->getResourceCounter("gold").getAmount(), gold);
}

} // namespace
