#include "ScreenFixture.h"

#include "board/Board.h"
#include "board/Cell.h"
#include "board/Level.h"
#include "board/LevelFixtures.h"
#include "board/Piece.h"
#include "core/Config.h"
#include "core/DataSource.h"
#include "core/VM.h"
#include "render/Texture.h"
#include "screens/GameScene.h"
#include "screens/LoadScene.h"
#include "screens/MainScene.h"
#include "services/User.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using tarn::Value;

class LoadSceneTest : public tarn_test::ScreenTest {
protected:
    // Preloads the list of the fixture folder (its data/preload.plist) with the levels' episodes.
    std::shared_ptr<LoadScene> open(const std::string& listFolder) {
        cache.searchPaths = {tarn_test::screenFixture("load_scene/" + listFolder),
                             tarn_test::levelFixtureFolder()};
        auto scene = std::make_shared<LoadScene>(&app);
        app.setScene(scene);
        return scene;
    }

    double progress() { return tarn::getDataSource(LoadScene::kProgressSource)->value.asDouble(); }

    tarn::User& player() {
        manager->addUser("Ann");
        return *manager->getSelectedUser();
    }
};

Value dict(std::initializer_list<std::pair<const char*, Value>> entries) {
    Value::Dict result;
    for (const auto& entry : entries) {
        result[entry.first] = entry.second;
    }
    return Value(result);
}

// A saved game the board can restore (version 1, an empty board), with the entries given.
Value usableSave(std::initializer_list<std::pair<const char*, Value>> entries) {
    Value save = dict(entries);
    save.set(Value(1), "ver");
    save.set(Value(Value::DICT), "state");
    return save;
}

// The free-play sides the main menu offers, the only ones a saved game is resumed on.
unsigned smallestOffered() {
    const std::vector<unsigned>& sides = MainScene::endlessBoardSizes();
    return *std::min_element(sides.begin(), sides.end());
}

unsigned largestOffered() {
    const std::vector<unsigned>& sides = MainScene::endlessBoardSizes();
    return *std::max_element(sides.begin(), sides.end());
}

TEST_F(LoadSceneTest, UploadsEveryEntryAndCountsEachOneWhateverTheCacheFound) {
    std::weak_ptr<LoadScene> loading = open("list");
    ASSERT_EQ(loading.lock()->getItemCount(), 4u);
    ASSERT_TRUE(framesUntil([&] { return current<MainScene>() != nullptr; }));

    // Every sprite of the atlas shares the one uploaded texture; the image is uploaded too.
    for (const char* name : {"demo_tile_orange", "demo_star", "data/images/background.png"}) {
        SCOPED_TRACE(name);
        tarn::SpriteFrame frame = cache.getFrame(name);
        ASSERT_TRUE(frame.getTexture());
        EXPECT_GT(frame.getTexture()->width, 0u);
    }
    EXPECT_DOUBLE_EQ(progress(), 1.0);
    // The screen goes the frame after the scene change, its worker joined.
    frame();
    EXPECT_TRUE(loading.expired());
}

TEST_F(LoadSceneTest, ReplacedFromItsOwnUpdateItStaysAliveUntilTheFrameIsDone) {
    std::weak_ptr<LoadScene> loading = open("empty");
    // The application holds the only reference: the switch happens inside the screen's update.
    tarn::Scheduler::instance().update(1.0f / 60.0f);
    ASSERT_NE(current<MainScene>(), nullptr);
    EXPECT_FALSE(loading.expired());
    // The rest of the frame still finds it.
    tarn::ActionManager::instance()->update(1.0f / 60.0f);
    tarn::EventManager::instance().dispatch();
    EXPECT_FALSE(loading.expired());
    // Let go at the next frame.
    frame();
    EXPECT_TRUE(loading.expired());
}

TEST_F(LoadSceneTest, AnEmptyListIsAllDoneAtTheFirstFrame) {
    open("empty");
    frame();
    EXPECT_FALSE(std::isnan(progress()));
    EXPECT_DOUBLE_EQ(progress(), 1.0);
    EXPECT_NE(current<MainScene>(), nullptr);
}

TEST_F(LoadSceneTest, APreloadListOfTheWrongKindIsLoggedAndLoadsNothing) {
    testing::internal::CaptureStdout();
    open("damaged");
    frame();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("data/preload.plist: \"the file\" is DICT, not an array"), std::string::npos) << log;
    EXPECT_DOUBLE_EQ(progress(), 1.0);
    EXPECT_NE(current<MainScene>(), nullptr);
}

TEST_F(LoadSceneTest, WaitsForThePlayersToBeRead) {
    manager->setLoadedForTesting(false);
    open("empty");
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    EXPECT_NE(current<LoadScene>(), nullptr);
    manager->setLoadedForTesting(true);
    frame();
    EXPECT_NE(current<MainScene>(), nullptr);
}

TEST_F(LoadSceneTest, AScreenThatGoesBeforeItsWorkerIsDoneLeavesNothingRunning) {
    // Replaced at once, before a single frame: the worker still has the list to go through. A thread
    // object destroyed while it runs would end the process here.
    for (int round = 0; round < 3; ++round) {
        std::weak_ptr<LoadScene> loading = open("list");
        app.setScene(std::make_shared<tarn::Scene>(&app));
        EXPECT_TRUE(loading.expired());
    }
    // What the cache holds is whole: a later loading screen still finds every item.
    open("list");
    EXPECT_TRUE(framesUntil([&] { return current<MainScene>() != nullptr; }));
}

TEST_F(LoadSceneTest, AListOfMorePixelsThanTheWorkerKeepsDecodedAheadIsUploadedWhole) {
    // The game's two atlases, each decoded twice, and one picture listed twice: several times what
    // the worker decodes ahead of the uploads, so it waits for the screen's frames again and again.
    for (int round = 0; round < 3; ++round) {
        std::weak_ptr<LoadScene> loading = open("large");
        app.setScene(std::make_shared<tarn::Scene>(&app));
        EXPECT_TRUE(loading.expired());
    }
    std::weak_ptr<LoadScene> loading = open("large");
    const uint32_t items = loading.lock()->getItemCount();
    ASSERT_EQ(items, 6u);
    ASSERT_TRUE(framesUntil([&] { return current<MainScene>() != nullptr; }));
    for (const char* name : {"data/images/background.png", "data/themes/flat/gfx/pieces/0002.png"}) {
        SCOPED_TRACE(name);
        tarn::SpriteFrame frame = cache.getFrame(name);
        ASSERT_TRUE(frame.getTexture());
        EXPECT_GT(frame.getTexture()->width, 0u);
    }
    EXPECT_DOUBLE_EQ(progress(), 1.0);
}

// The worker decodes only so far ahead of the uploads: with no frame to upload what it handed over, it
// stops and waits with most of the list still to decode, and goes on once a frame has made room.
TEST_F(LoadSceneTest, TheWorkerWaitsForTheUploadsInsteadOfDecodingTheWholeListAhead) {
    // Each atlas of the list decodes to more than the worker keeps ahead.
    std::shared_ptr<LoadScene> loading = open("large");
    const uint32_t items = loading->getItemCount();
    auto workerUntil = [&](const std::function<bool(const LoadScene::WorkerProgress&)>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!condition(loading->getWorkerProgress())) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    auto waitsOrIsDone = [](const LoadScene::WorkerProgress& p) { return p.waitingForRoom || p.done; };
    ASSERT_TRUE(workerUntil(waitsOrIsDone));
    const LoadScene::WorkerProgress stalled = loading->getWorkerProgress();
    EXPECT_TRUE(stalled.waitingForRoom);
    EXPECT_FALSE(stalled.done);
    EXPECT_GE(stalled.handedOver, 1u);
    EXPECT_LT(stalled.handedOver, items);

    // The frame uploads what was handed over; the room its first upload makes may already have let the
    // worker hand over a small entry that the same frame takes too.
    frame();
    EXPECT_GE(loading->getDoneCount(), stalled.handedOver);
    EXPECT_LE(loading->getDoneCount(), items);
    EXPECT_TRUE(workerUntil([&](const LoadScene::WorkerProgress& p) {
        return p.handedOver > stalled.handedOver && waitsOrIsDone(p);
    }));
    loading.reset();
    ASSERT_TRUE(framesUntil([&] { return current<MainScene>() != nullptr; }));
}

// A usable game that is not resumed stays in the profile, and the player is told why; one whose side no
// board can have is dropped, with nothing to tell.
TEST_F(LoadSceneTest, ResumesOnlyASaveThatNamesAnExistingLevelOrAnEndlessSide) {
    cache.searchPaths = {tarn_test::levelFixtureFolder()};
    const std::string noSuch =
        "Your stored game is kept but not resumed: it names no level or board the game has";
    auto unoffered = [](unsigned side) {
        const std::string board = std::to_string(side) + "x" + std::to_string(side);
        return "Your game on a " + board + " board is kept but not resumed: free play has no such board";
    };
    struct Case {
        const char* what;
        Value save;
        const char* levelId;
        unsigned side;
        std::string kept;
    };
    const Case cases[] = {
        {"no save", Value(), nullptr, 0, ""},
        {"a level of the first episode", usableSave({{"episode_id", Value(1)}, {"level_id", Value("2")}}),
         "2", 0, ""},
        {"a level id the episode lacks, even with a side",
         usableSave({{"episode_id", Value(1)}, {"level_id", Value("99")}, {"w", Value(4)}}), nullptr, 0,
         noSuch},
        {"an episode past the last one", usableSave({{"episode_id", Value(9)}, {"level_id", Value("1")}}),
         nullptr, 0, noSuch},
        {"free play on 4 x 4", usableSave({{"w", Value(4)}}), nullptr, 4, ""},
        {"free play on the smallest side the menu offers", usableSave({{"w", Value(smallestOffered())}}),
         nullptr, smallestOffered(), ""},
        {"free play on the largest side the menu offers", usableSave({{"w", Value(largestOffered())}}),
         nullptr, largestOffered(), ""},
        {"a side the endless mode does not offer", usableSave({{"w", Value(largestOffered() + 1)}}), nullptr,
         0, unoffered(largestOffered() + 1)},
        {"a side of 2", usableSave({{"w", Value(2)}}), nullptr, 0, unoffered(2)},
        {"a side of 0", usableSave({{"w", Value(0)}}), nullptr, 0, ""},
        {"a negative side", usableSave({{"w", Value(-4)}}), nullptr, 0, ""},
        {"a huge side", usableSave({{"w", Value(1000000)}}), nullptr, 0, ""},
        // Dropped as unusable by the board's check, not kept: no build could resume it.
        {"neither a level nor a side", usableSave({}), nullptr, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadScene::Resumption resumption = LoadScene::findResumption(c.save);
        if (c.levelId) {
            ASSERT_NE(resumption.level, nullptr);
            EXPECT_EQ(resumption.level->id, c.levelId);
        } else {
            EXPECT_EQ(resumption.level, nullptr);
        }
        EXPECT_EQ(resumption.side, c.side);
        EXPECT_EQ(resumption.kept, c.kept);
    }
}

TEST_F(LoadSceneTest, ASavedLevelGameOpensTheGameScreenAndAnUnofferedSideTheMenu) {
    tarn::User& ann = player();
    ann.setValue(usableSave({{"episode_id", Value(1)}, {"level_id", Value("2")}}), "save");
    open("empty");
    frame();
    EXPECT_NE(current<GameScene>(), nullptr);

    ann.setValue(usableSave({{"w", Value(largestOffered() + 1)}}), "save");
    open("empty");
    frame();
    EXPECT_NE(current<MainScene>(), nullptr);
}

TEST_F(LoadSceneTest, ASaveOfTheWrongKindIsDroppedAndTheMenuOpens) {
    tarn::User& ann = player();
    const Value offered(static_cast<long long>(smallestOffered()));
    struct Case {
        const char* what;
        Value save;
    };
    const Case cases[] = {
        {"text", Value("a game")},
        {"numeric text", Value("4")},
        {"an integer", Value(4)},
        {"NaN", Value(std::nan(""))},
        {"1e308", Value(1e308)},
        {"an array", Value(Value::ARRAY)},
        {"a bool", Value(true)},
        {"a side of text", usableSave({{"w", Value("four")}})},
        {"a side array", usableSave({{"w", Value(Value::ARRAY)}})},
        {"a side dictionary", usableSave({{"w", Value(Value::DICT)}})},
        {"a side of NaN", usableSave({{"w", Value(std::nan(""))}})},
        {"an episode of text",
         usableSave({{"episode_id", Value("first")}, {"level_id", Value("2")}, {"w", offered}})},
        {"an episode dictionary", usableSave({{"episode_id", Value(Value::DICT)}, {"level_id", Value("2")}})},
        {"a level id array", usableSave({{"episode_id", Value(1)}, {"level_id", Value(Value::ARRAY)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ann.setValue(c.save, "save");
        testing::internal::CaptureStdout();
        open("empty");
        frame();
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(current<MainScene>(), nullptr);
        EXPECT_TRUE(ann.getValue("save").isNil());
        EXPECT_NE(output.find("the saved game is dropped"), std::string::npos) << output;
    }
}

// The loading screen and the board judge a saved game by one test: a game the screen opens is one the
// board restores (numbers written as text included), and one the board could not restore is dropped
// before any game screen opens; a game of another version is neither opened nor dropped.
TEST_F(LoadSceneTest, ASavedGameIsOpenedExactlyWhenTheBoardRestoresIt) {
    tarn::User& ann = player();
    Value eight(Value::ARRAY);
    for (int number : {0, 0, 8}) {
        eight.push(Value(number));
    }
    Value pieces(Value::ARRAY);
    pieces.push(eight);
    const Value state = dict({{"ps", pieces}, {"score", Value(8)}});
    Value damaged = state;
    damaged.set(Value("8 at the corner"), "ps");
    auto save = [](const Value& board, std::initializer_list<std::pair<const char*, Value>> entries) {
        Value made = usableSave(entries);
        made.set(board, "state");
        made.set(Value(8), "score");
        return made;
    };
    Value newer = save(state, {{"w", Value(4)}});
    newer.set(Value(3), "ver");
    struct Case {
        const char* what;
        Value save;
        bool opened;
        bool kept;
    };
    const Case cases[] = {
        {"free play, its side written as text", save(state, {{"w", Value("4")}, {"h", Value("4")}}), true,
         true},
        {"a level, its episode and moves written as text",
         save(state, {{"episode_id", Value("1")}, {"level_id", Value("2")}, {"movesMade", Value("3")}}), true,
         true},
        {"free play on a damaged board", save(damaged, {{"w", Value(4)}}), false, false},
        {"a level on a damaged board", save(damaged, {{"episode_id", Value(1)}, {"level_id", Value("2")}}),
         false, false},
        {"a game of another version", newer, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ann.setValue(c.save, "save");
        open("empty");
        ASSERT_TRUE(framesUntil([this] { return current<LoadScene>() == nullptr; }));
        frame();
        GameScene* game = current<GameScene>();
        EXPECT_EQ(game != nullptr, c.opened);
        EXPECT_EQ(current<MainScene>() != nullptr, !c.opened);
        EXPECT_EQ(ann.getValue("save").notNil(), c.kept);
        if (game) {
            // The saved board, not a fresh game.
            const Cell* corner = game->getBoard() ? game->getBoard()->cellAt(0, 0) : nullptr;
            EXPECT_TRUE(corner && corner->piece && corner->piece->value == 8);
            EXPECT_EQ(tarn::getDataSource("score")->value.asLongLong(), 8);
        }
    }
}

class StoreFunctions : public LoadSceneTest {
protected:
    void SetUp() override {
        LoadSceneTest::SetUp();
        tarn::Config::instance().load(tarn_test::screenFixture("load_scene/config/config.plist"));
        open("empty");
        frame();
        // The functions act on whatever screen is current.
        shown = std::make_shared<tarn::Scene>(&app);
        app.setScene(shown);
        shown->setState("undo_shop", 0.0f);
    }
    void TearDown() override {
        tarn::Config::instance().load();
        LoadSceneTest::TearDown();
    }

    std::shared_ptr<tarn::Scene> shown;
};

TEST_F(StoreFunctions, APackIsBoughtWhenTheGoldIsAtLeastItsPrice) {
    struct Case {
        long long gold;
        bool bought;
    };
    for (const Case& c : {Case{100, true}, Case{101, true}, Case{99, false}, Case{0, false}}) {
        SCOPED_TRACE(c.gold);
        tarn::User& ann = player();
        ann.getResourceCounter("gold").addAmount(c.gold);
        shown->pushState();
        shown->setState("undo_shop", 0.0f);
        const size_t depth = shown->getStateStack().size();

        tarn::VM::execute("buyPowerup('undo')");
        if (c.bought) {
            EXPECT_EQ(ann.getResourceCounter("gold").getAmount(), c.gold - 100);
            EXPECT_EQ(ann.getResourceCounter("undo").getAmount(), 3);
            EXPECT_EQ(shown->getStateStack().size(), depth - 1);
        } else {
            EXPECT_EQ(ann.getResourceCounter("gold").getAmount(), c.gold);
            EXPECT_EQ(ann.getResourceCounter("undo").getAmount(), 0);
            EXPECT_EQ(shown->getCurrentState(), "gold_shop");
            EXPECT_EQ(shown->getStateStack().back(), "undo_shop");
        }
    }
}

TEST_F(StoreFunctions, APackWithoutAPriceIsUnknownAndGivesNothing) {
    tarn::User& ann = player();
    ann.getResourceCounter("gold").addAmount(500);
    for (const char* name : {"hammer", "freeze", "nothing"}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStdout();
        tarn::VM::execute(std::string("buyPowerup('") + name + "')");
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find(std::string("unknown pack ") + name), std::string::npos) << output;
        EXPECT_EQ(ann.getResourceCounter("gold").getAmount(), 500);
        EXPECT_EQ(ann.getResourceCounter(name).getAmount(), 0);
        EXPECT_EQ(shown->getCurrentState(), "undo_shop");
        EXPECT_TRUE(shown->getStateStack().empty());
    }
}

TEST_F(StoreFunctions, APurchaseTheStoreRefusesReturnsToTheStateBefore) {
    player();
    testing::internal::CaptureStdout();
    tarn::VM::execute("startPurchase('no.such.product')");
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("starting purchase no.such.product"), std::string::npos) << output;
    EXPECT_NE(output.find("could not start"), std::string::npos) << output;
    EXPECT_EQ(shown->getCurrentState(), "undo_shop");
    EXPECT_TRUE(shown->getStateStack().empty());
}

TEST_F(LoadSceneTest, ItsLayoutLoadsWithEveryFileFound) {
    cache.searchPaths = {};
    testing::internal::CaptureStdout();
    auto scene = std::make_shared<LoadScene>(&app);
    scene->setup();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.find("File not found"), std::string::npos) << output;
    EXPECT_EQ(output.find("Can't open or parse"), std::string::npos) << output;
    EXPECT_TRUE(scene->findNode("progressBar"));
}

} // namespace
