#include "services/ProfileFixture.h"

#include "core/Config.h"
#include "core/DataSource.h"
#include "core/Scheduler.h"
#include "core/Value.h"
#include "services/LifeManager.h"
#include "services/LocalNotifications.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

namespace {

using tarn::LifeManager;
using tarn::LocalNotifications;
using tarn::User;
using tarn::Value;

const int64_t kSecond = 1000000000;
// 2023-11-14, and a moment after the 32-bit seconds counter has run out (2040-01-01).
const int64_t kToday = 1700000000;
const int64_t kAfter2038 = 2208988800;

// Each test has its own profile folder and manager, and a lives service on a clock that only the test
// moves.
class LifeManagerTest : public tarn_test::ProfileTest {
protected:
    // The service's own defaults (a life every 30 seconds, 7200 seconds of unlimited lives), not the
    // shipped game's tuning: a test about a configured value loads a configuration of its own.
    void SetUp() override {
        ProfileTest::SetUp();
        tarn_test::writeBytes(
            folder.file("config.plist"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict></dict>\n</plist>");
        tarn::Config::instance().load(folder.file("config.plist"));
    }

    void TearDown() override {
        lives.reset();
        tarn::Config::instance().load();
        ProfileTest::TearDown();
    }

    // Adds and selects a player with that many lives and a refill interval that began `startAgo`
    // seconds before now (no stored start when startAgo is 0).
    User* addPlayer(const std::string& name, int64_t count, int64_t startAgo) {
        manager->addUser(name);
        User* player = manager->getSelectedUser();
        if (startAgo != 0) {
            player->setValue(Value(static_cast<long long>(seconds - startAgo)), "lifeManagerStart");
        }
        // Saves the profile file.
        player->getResourceCounter("lives").setAmount(count);
        return player;
    }

    // A manager on an empty profile folder.
    void startEmpty() {
        lives.reset();
        manager.reset();
        std::filesystem::remove(usersFile());
        start();
    }

    LifeManager& startLives() {
        lives = std::make_unique<LifeManager>([this] { return seconds * kSecond; });
        return *lives;
    }

    // The player's entry as the profile file on disk holds it.
    Value storedPlayer(const std::string& name) const {
        const Value document = Value::fromPlistFile(usersFile());
        const Value& players = document.get("users");
        for (size_t i = 0; i < players.size(); ++i) {
            if (players.at(i).get("name").toString() == name) {
                return players.at(i);
            }
        }
        ADD_FAILURE() << "no player \"" << name << "\" in the profile file";
        return Value();
    }

    static int64_t storedLives(const Value& player) {
        return player.get("resourceAmounts").get("lives").asLongLong();
    }
    static int64_t storedStart(const Value& player) { return player.get("lifeManagerStart").asLongLong(); }

    int64_t source(const char* key) { return manager->getDataSource(key)->value.asLongLong(); }
    std::string state() { return manager->getDataSource("@lm.state")->value.toString(); }

    int64_t seconds = kToday;
    std::unique_ptr<LifeManager> lives;
};

// Lives that came back while the program was closed are all added when the service starts, one
// interval each; the clock stored in the profile is read whole, also once it passes 2^31 seconds.
TEST_F(LifeManagerTest, LivesMissedWhileClosedAreAddedAtStart) {
    struct Case {
        const char* name;
        int64_t now;
        int64_t count;
        int64_t startAgo;
        int64_t expectedLives;
        // The stored start afterwards, seconds after the old start (-1: none stored, lives are full).
        int64_t startMovedBy;
        const char* expectedState;
        int64_t expectedSecondsToNextLife;
    };
    const Case cases[] = {
        {"one life, 100 s ago", kToday, 1, 100, 4, 90, "wait", 20},
        {"one life, 100 s ago, after 2038", kAfter2038, 1, 100, 4, 90, "wait", 20},
        {"three lives stop at five", kToday, 3, 100, 5, -1, "full", 0},
        {"less than an interval", kAfter2038, 2, 29, 2, 0, "wait", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seconds = c.now;
        startEmpty();
        addPlayer("ann", c.count, c.startAgo);
        startLives();
        const Value ann = storedPlayer("ann");
        EXPECT_EQ(storedLives(ann), c.expectedLives);
        EXPECT_EQ(ann.get("lifeManagerUnlimitedDue").asLongLong(), 0);
        EXPECT_EQ(source("@lm.lives"), c.expectedLives);
        EXPECT_EQ(state(), c.expectedState);
        if (c.startMovedBy < 0) {
            EXPECT_EQ(storedStart(ann), 0);
        } else {
            EXPECT_EQ(storedStart(ann), c.now - c.startAgo + c.startMovedBy);
            EXPECT_EQ(source("@lm.lifeAddTime"), c.expectedSecondsToNextLife);
        }
    }
}

// The lives belong to the player they were read from: after a change of player the service works on
// the new player's lives, also before the change has been announced, and the other player's stay as
// they were.
TEST_F(LifeManagerTest, ChangeOfPlayerLeavesTheOtherPlayersLivesAlone) {
    start();
    User* bob = addPlayer("bob", 2, 10);
    User* ann = addPlayer("ann", 5, 0);
    LifeManager& service = startLives();
    service.useLife();
    ASSERT_EQ(storedLives(storedPlayer("ann")), 4);
    const int64_t annStart = storedStart(storedPlayer("ann"));

    for (const bool announced : {false, true}) {
        SCOPED_TRACE(announced ? "after the change is delivered" : "before the change is delivered");
        manager->selectUser(bob);
        if (announced) {
            deliver();
            EXPECT_EQ(source("@lm.lives"), 2);
            EXPECT_EQ(state(), "wait");
        }
        seconds += 1;
        service.useLife();
        const Value stored = storedPlayer("bob");
        EXPECT_EQ(storedLives(stored), 1);
        // Bob's running interval keeps its start.
        EXPECT_EQ(storedStart(stored), kToday - 10);
        EXPECT_EQ(storedLives(storedPlayer("ann")), 4);
        EXPECT_EQ(storedStart(storedPlayer("ann")), annStart);

        manager->selectUser(ann);
        deliver();
        EXPECT_EQ(source("@lm.lives"), 4);
        bob->getResourceCounter("lives").setAmount(2);
    }
}

// Without a selected player nothing is read, counted or saved; the first player to be selected
// brings in their lives.
TEST_F(LifeManagerTest, NoSelectedPlayerIsHarmless) {
    start();
    LifeManager& service = startLives();
    seconds += 100;
    service.update();
    service.useLife();
    service.addLife();
    service.setUnlimited(true);
    deliver();
    EXPECT_EQ(manager->getSelectedUser(), nullptr);
    EXPECT_EQ(source("@lm.lives"), 5);
    EXPECT_FALSE(service.unlimited);
    EXPECT_EQ(fileText(), "");

    addPlayer("ann", 1, 0);
    deliver();
    EXPECT_EQ(source("@lm.lives"), 1);
    EXPECT_EQ(state(), "wait");
}

// The first life spent starts the refill; a later one leaves the running interval alone.
TEST_F(LifeManagerTest, SpentLifeComesBackOneIntervalLater) {
    start();
    addPlayer("ann", 5, 0);
    LifeManager& service = startLives();
    seconds += 3600;
    service.useLife();
    EXPECT_EQ(source("@lm.lives"), 4);
    EXPECT_EQ(state(), "wait");
    EXPECT_EQ(source("@lm.lifeAddTime"), 30);

    seconds += 20;
    service.useLife();
    EXPECT_EQ(source("@lm.lives"), 3);
    service.update();
    EXPECT_EQ(source("@lm.lifeAddTime"), 10);
    seconds += 10;
    service.update();
    EXPECT_EQ(source("@lm.lives"), 4);
    EXPECT_EQ(storedLives(storedPlayer("ann")), 4);
}

// The reminders follow the count: one for the full recharge at four lives, two at none, and what was
// asked for before stays for the counts between.
TEST_F(LifeManagerTest, RemindersFollowTheCount) {
    struct Case {
        int64_t count;
        int64_t startAgo;
        // Seconds after the refill start; 0 for a reminder not expected.
        int64_t anotherLifeAfter;
        int64_t rechargedAfter;
    };
    const Case cases[] = {
        {4, 5, 0, 30},
        {0, 5, 30, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        startEmpty();
        addPlayer("ann", c.count, c.startAgo);
        startLives();
        const auto& pending = LocalNotifications::instance().pending();
        const int64_t refillStart = (seconds - c.startAgo) * kSecond;
        ASSERT_EQ(pending.size(), c.anotherLifeAfter != 0 ? 2u : 1u);
        if (c.anotherLifeAfter != 0) {
            EXPECT_EQ(pending.front().time, refillStart + c.anotherLifeAfter * kSecond);
            EXPECT_EQ(pending.front().text, "Hurry up! You have got another life");
        }
        EXPECT_EQ(pending.back().time, refillStart + c.rechargedAfter * kSecond);
        EXPECT_EQ(pending.back().text, "Lives are fully recharged. Continue your journey!");
    }
    // Two lives: nothing is rescheduled, the reminders of none stay.
    lives.reset();
    start();
    addPlayer("bob", 2, 5);
    startLives();
    EXPECT_EQ(LocalNotifications::instance().pending().size(), 2u);
}

class UnlimitedLivesTest : public LifeManagerTest {};

// Unlimited lives fill the lives, count down, survive a restart and end with the tick; they belong to
// the player who has them.
TEST_F(UnlimitedLivesTest, FillCountDownAndEnd) {
    start();
    User* bob = addPlayer("bob", 3, 0);
    addPlayer("ann", 2, 0);
    startLives().setUnlimited(true);
    EXPECT_EQ(source("@lm.lives"), 5);
    EXPECT_EQ(state(), "unlimited");
    seconds += 1;
    lives->update();
    EXPECT_EQ(source("@lm.unlimitedTime"), 7199);
    EXPECT_EQ(storedPlayer("ann").get("lifeManagerUnlimitedDue").asLongLong(), kToday + 7200);
    lives->useLife();
    EXPECT_EQ(source("@lm.lives"), 5);

    // Another player's lives are not unlimited, also before the change of player is delivered.
    manager->selectUser(bob);
    lives->useLife();
    EXPECT_FALSE(lives->unlimited);
    EXPECT_EQ(storedLives(storedPlayer("bob")), 2);
    deliver();
    EXPECT_EQ(state(), "wait");
    manager->selectUser(manager->getUsers()[1]);
    deliver();
    EXPECT_TRUE(lives->unlimited);

    // A restart before the end keeps them on; the first tick after the end switches them off.
    lives.reset();
    seconds += 3600;
    startLives();
    EXPECT_EQ(state(), "unlimited");
    seconds += 3600;
    lives->update();
    EXPECT_EQ(state(), "full");
    EXPECT_FALSE(lives->unlimited);
    EXPECT_EQ(storedPlayer("ann").get("lifeManagerUnlimitedDue").asLongLong(), 0);
}

// The one-second timer drives the refill and is started again each time it fires.
TEST_F(LifeManagerTest, TimerKeepsTicking) {
    start();
    addPlayer("ann", 2, 0);
    startLives();
    for (int64_t expected : {3, 4}) {
        seconds += 30;
        tarn::Scheduler::instance().update(1.5f);
        EXPECT_EQ(source("@lm.lives"), expected);
    }
}

// Full lives leave nothing to count: the tick rests, so that a still screen is not woken every
// second, until a life is spent or unlimited lives begin, and rests again once they are over.
TEST_F(LifeManagerTest, TheTickRestsWhileLivesAreFull) {
    const float never = std::numeric_limits<float>::infinity();
    tarn::Scheduler& scheduler = tarn::Scheduler::instance();
    start();
    addPlayer("ann", 5, 0);
    LifeManager& service = startLives();
    EXPECT_EQ(scheduler.secondsUntilDue(), never);

    service.useLife();
    EXPECT_LE(scheduler.secondsUntilDue(), 1.0f);
    seconds += 30;
    scheduler.update(1.5f);
    EXPECT_EQ(source("@lm.lives"), 5);
    EXPECT_EQ(scheduler.secondsUntilDue(), never) << "the tick goes on after the refill";

    service.setUnlimited(true);
    seconds += 1;
    scheduler.update(1.5f);
    EXPECT_EQ(source("@lm.unlimitedTime"), 7199) << "unlimited lives count down every second";
    EXPECT_LE(scheduler.secondsUntilDue(), 1.0f);
    seconds += 7200;
    scheduler.update(1.5f);
    EXPECT_EQ(state(), "full");
    EXPECT_EQ(scheduler.secondsUntilDue(), never);

    // Another player's spent lives start it again.
    addPlayer("bob", 3, 0);
    deliver();
    EXPECT_LE(scheduler.secondsUntilDue(), 1.0f);
}

// Clock values and intervals that a hand-edited profile or configuration may hold never overflow
// (the sanitizer build stops on a signed overflow).
TEST_F(LifeManagerTest, ExtremeStoredClocksAreSurvived) {
    const long long huge = 9000000000000000000LL;
    for (const long long stored : {huge, -huge}) {
        for (const char* key : {"lifeManagerStart", "lifeManagerUnlimitedDue"}) {
            SCOPED_TRACE(std::string(key) + " " + std::to_string(stored));
            startEmpty();
            User* ann = addPlayer("ann", 1, 0);
            ann->setValue(Value(stored), key);
            startLives();
            seconds += 60;
            lives->update();
            lives->useLife();
            EXPECT_GE(source("@lm.lives"), 0);
            EXPECT_LE(source("@lm.lives"), 5);
        }
    }
}

// A count that a damaged or hand-edited profile holds outside 0 to 5 is read as the nearest bound,
// stored so and logged; the clock is read as it was.
TEST_F(LifeManagerTest, StoredCountOutsideTheRangeIsReadAsTheNearestBound) {
    struct Case {
        long long stored;
        int64_t expected;
        const char* expectedState;
    };
    const Case cases[] = {
        {-1, 0, "wait"}, {-1000000000LL, 0, "wait"}, {std::numeric_limits<long long>::min(), 0, "wait"},
        {6, 5, "full"},  {4294967301LL, 5, "full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        startEmpty();
        addPlayer("ann", c.stored, 10);
        testing::internal::CaptureStdout();
        startLives();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("\"ann\" has " + std::to_string(c.stored) + " lives stored; read as " +
                           std::to_string(c.expected)),
                  std::string::npos)
            << out;
        EXPECT_EQ(source("@lm.lives"), c.expected);
        EXPECT_EQ(source("@resources.lives"), c.expected);
        EXPECT_EQ(state(), c.expectedState);
        EXPECT_EQ(storedLives(storedPlayer("ann")), c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(source("@lm.lifeAddTime"), 20);
        }
    }
    // A count within the range says nothing.
    startEmpty();
    addPlayer("ann", 3, 10);
    testing::internal::CaptureStdout();
    startLives();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("lives stored"), std::string::npos);
}

// A refill start after now (the clock was set back, or the file was made by hand) is read as now, as
// spending a life reads it: the next life comes one interval later, not in years.
TEST_F(LifeManagerTest, ARefillStartAheadOfTheClockIsReadAsNow) {
    for (const int64_t ahead : {int64_t{10}, int64_t{365} * 24 * 3600}) {
        SCOPED_TRACE(ahead);
        startEmpty();
        addPlayer("ann", 1, -ahead);
        testing::internal::CaptureStdout();
        startLives();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("\"ann\" has a refill start " + std::to_string(ahead) + " s ahead of the clock"),
                  std::string::npos)
            << out;
        EXPECT_EQ(state(), "wait");
        EXPECT_EQ(source("@lm.lifeAddTime"), 30);
        seconds += 30;
        lives->update();
        EXPECT_EQ(source("@lm.lives"), 2);
        EXPECT_EQ(storedStart(storedPlayer("ann")), seconds);
    }
}

// However long the program was closed, the lives it missed are added in one step: a start that
// catches up five lives writes the profile no more often than one that catches up a single life.
// The menu's paid refill and unlimited lives fill the lives in one step as well, from any count.
TEST_F(LifeManagerTest, MissedAndBoughtLivesComeInOneStep) {
    auto writesWhileStarting = [this](int64_t count, int64_t startAgo) {
        startEmpty();
        addPlayer("ann", count, startAgo);
        int writes = 0;
        tarn::UserManager::setStorageHooks({}, [&writes](const tarn::ByteBuffer&) { ++writes; });
        startLives();
        tarn::UserManager::setStorageHooks({}, {});
        return writes;
    };
    const int oneLife = writesWhileStarting(4, 31);
    EXPECT_EQ(source("@lm.lives"), 5);
    const int fiveLives = writesWhileStarting(0, 100LL * 365 * 24 * 3600);
    EXPECT_EQ(source("@lm.lives"), 5);
    EXPECT_EQ(state(), "full");
    EXPECT_GE(oneLife, 1);
    EXPECT_LE(fiveLives, oneLife);

    // A count below 0 in the source itself, as only a broken writer could leave it.
    for (const bool unlimitedLives : {false, true}) {
        SCOPED_TRACE(unlimitedLives ? "unlimited" : "refill");
        startEmpty();
        addPlayer("ann", 0, 10);
        startLives();
        manager->getDataSource("@lm.lives")->setValue(Value(-1000LL));
        int writes = 0;
        tarn::UserManager::setStorageHooks({}, [&writes](const tarn::ByteBuffer&) { ++writes; });
        if (unlimitedLives) {
            lives->setUnlimited(true);
        } else {
            lives->fillLives();
        }
        tarn::UserManager::setStorageHooks({}, {});
        EXPECT_EQ(source("@lm.lives"), 5);
        EXPECT_EQ(manager->getSelectedUser()->getResourceCounter("lives").getAmount(), 5);
        EXPECT_LE(writes, oneLife + 3);
    }
}

// The refill interval comes from the configuration when it has one.
TEST_F(LifeManagerTest, ConfiguredIntervalIsUsed) {
    tarn_test::writeBytes(
        folder.file("config.plist"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict><key>lifeManager</key>"
        "<dict><key>lifeAddInterval</key><integer>60</integer></dict></dict>\n</plist>");
    tarn::Config::instance().load(folder.file("config.plist"));
    start();
    addPlayer("ann", 1, 45);
    startLives();
    tarn::Config::instance().load();
    EXPECT_EQ(lives->lifeAddInterval, 60);
    EXPECT_EQ(source("@lm.lives"), 1);
    EXPECT_EQ(source("@lm.lifeAddTime"), 15);
}

} // namespace
