// The saves the game asks for during its frames: held, and written once at the end of the frame, and
// once more by the at-exit save.
#include "services/ProfileFixture.h"

#include "core/Application.h"
#include "core/Value.h"
#include "render/HeadlessRender.h"
#include "services/User.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using tarn::UserManager;
using tarn::Value;

class FrameApplication : public tarn::Application {
public:
    glm::vec2 designSize() override { return {320.0f, 240.0f}; }
    void setup() override {}
};

class FrameSavesTest : public tarn_test::ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        tarn::BaseRender::setCurrent(&render);
        tarn::setApplication(&application);
    }
    void TearDown() override {
        tarn::setApplication(nullptr);
        tarn::BaseRender::setCurrent(nullptr);
        ProfileTest::TearDown();
    }

    // Each written document's selected player, and the threads that wrote them.
    std::vector<std::string> writes;
    std::vector<std::thread::id> writers;
    void countWrites() {
        UserManager::setStorageHooks({}, [this](const tarn::ByteBuffer& bytes) {
            writes.push_back(Value::fromPlistText(bytes).get("selected_user_name").toString());
            writers.push_back(std::this_thread::get_id());
        });
    }

    tarn::HeadlessRender render;
    FrameApplication application;
};

// Before the first frame a save writes at once. From then on a change of player, which asks for a
// save per setting (five) at the next event delivery, and anything asked for between frames are one
// write handed over at the end of the frame and made off the main thread, so that the disk never
// holds a frame; a frame that asks for nothing writes nothing. The at-exit save writes what is still
// pending, and the file then holds it.
TEST_F(FrameSavesTest, SavesAskedForWithinAFrameAreWrittenOnceAtItsEnd) {
    UserManager& players = start();
    players.addUser("one");
    players.addUser("two");
    deliver();
    countWrites();
    players.save();
    EXPECT_EQ(writes, std::vector<std::string>{"two"}) << "no frame yet: written at once";
    writes.clear();

    application.update(0.0f);
    EXPECT_TRUE(writes.empty()) << "nothing asked for";
    players.selectUser(players.getUsers()[0]);
    players.getSelectedUser()->getResourceCounter("gold").setAmount(7);
    EXPECT_TRUE(writes.empty()) << "held until the frame ends";
    application.update(0.0f);
    players.waitForWrites();
    EXPECT_EQ(writes, std::vector<std::string>{"one"});
    ASSERT_FALSE(writers.empty());
    EXPECT_NE(writers.back(), std::this_thread::get_id()) << "written on the main thread";
    application.update(0.0f);
    players.waitForWrites();
    EXPECT_EQ(writes.size(), 1u) << "a still frame writes nothing";

    UserManager::setStorageHooks({}, {});
    players.getSelectedUser()->getResourceCounter("gold").setAmount(8);
    EXPECT_TRUE(players.isSavePending());
    UserManager::saveAtExit();
    EXPECT_FALSE(players.isSavePending());
    EXPECT_EQ(Value::fromPlistFile(usersFile()).get("users").at(0).get("resourceAmounts").get("gold"),
              Value(8));
}

} // namespace
