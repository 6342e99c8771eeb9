/*
 * Checks how a sprite picks, shows and ends its named animations by stepping time with advance and
 * reading back the frames that were drawn. Most tests put the fixture's piece on the stage, where
 * it starts with "default", then play "grow", which lasts 0.3 s and hands back to "default" when
 * it ends. Further tests cover the callbacks around that hand-over, including ones that empty or
 * reload the sprite during the update, and the difference between an animation that is playing and
 * one that is also visible. The last tests build sprites from scene files and from the demo atlas.
 */
#include "AnimationFixture.h"
#include "ImageFixture.h"
#include "actions/ActionManager.h"
#include "actions/MoveAction.h"
#include "scene/Animation.h"
#include "scene/NodeFactory.h"
#include "scene/ResourceCache.h"
#include "scene/Sprite.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tarn::Animation;
using tarn::Sprite;
using tarn_test::AnimationFixture;

// "default" shows frame 3 for ever; "grow" shows frames 0, 1 and 2 at 0.1 s each, once.
const char* const kPiece = "tests/fixtures/sprites/piece.sprite.xml";

class SpriteNode : public AnimationFixture {
protected:
    // Adding to the stage is what starts "default"; a sprite that was only constructed plays
    // nothing.
    std::shared_ptr<Sprite> pieceOnStage() {
        auto sprite = std::make_shared<Sprite>(kPiece);
        stage->addChild(sprite);
        return sprite;
    }

    static std::string playingName(const Sprite& sprite) {
        // A sprite off the stage may have nothing playing, so the null case gets a readable name
        // for failure messages.
        return sprite.getPlaying() ? sprite.getPlaying()->getName() : std::string("(none)");
    }
};

TEST_F(SpriteNode, AFileGivesItsNamedAnimationsAndChildrenAndEveryStageEntryShowsDefault) {
    auto sprite = std::make_shared<Sprite>(kPiece);
    EXPECT_EQ(sprite->getName(), "piece");
    EXPECT_EQ(sprite->getAnimationNames(), (std::vector<std::string>{"default", "grow"}));
    // The "animations" element makes the container; "state" elements are not read by a sprite.
    ASSERT_EQ(sprite->getChildren().size(), 2u);
    // Child 0 is the container that holds the animations, so the file's own child comes second.
    EXPECT_EQ(sprite->getChildren()[1]->getName(), "extra");
    EXPECT_EQ(sprite->findState("big"), nullptr);
    auto grow = sprite->getAnimation("grow");
    ASSERT_TRUE(grow);
    EXPECT_FALSE(grow->isVisible());
    EXPECT_EQ(glm::vec2(grow->getSize()), glm::vec2(40, 40));
    // Half of the 40×40 size for both position and anchor, which centres the animation on the
    // sprite.
    EXPECT_EQ(glm::vec2(grow->getPosition()), glm::vec2(20, 20));
    EXPECT_EQ(glm::vec2(grow->getAnchor()), glm::vec2(20, 20));
    EXPECT_EQ(sprite->getPlaying(), nullptr);

    stage->addChild(sprite);
    EXPECT_EQ(playingName(*sprite), "default");
    EXPECT_EQ(drawnFrames(stage), std::vector<int>{3});

    sprite->play("grow");
    // Leaving in the middle of "grow" does not resume it: the next entry starts "default" again.
    sprite->exitStage();
    sprite->enterStage();
    EXPECT_EQ(playingName(*sprite), "default");
    EXPECT_EQ(drawnFrames(stage), std::vector<int>{3});
}

TEST_F(SpriteNode, AnAnimationThatPlaysOnceHandsOverToDefaultAndThenRunsItsFunctionOnce) {
    auto sprite = pieceOnStage();
    std::vector<std::string> showingWhenCalled;
    sprite->play("grow", [&] { showingWhenCalled.push_back(playingName(*sprite)); });
    EXPECT_EQ(drawnFrames(stage), std::vector<int>{0});
    // The first step of 0.05 s keeps later totals in the middle of a frame, away from rounding at
    // the 0.1 s borders: 0.05, 0.15 and 0.25 show frames 0, 1 and 2, and 0.35 is past the end at
    // 0.3 s.
    const float steps[] = {0.05f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
    const int frames[] = {0, 1, 2, 3, 3, 3};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("after update " + std::to_string(i + 1));
        advance(steps[i]);
        EXPECT_EQ(drawnFrames(stage), std::vector<int>{frames[i]});
        // The function runs in the fourth update and already finds "default" playing; the two
        // updates after it add no second call.
        EXPECT_EQ(showingWhenCalled,
                  (i < 3 ? std::vector<std::string>{} : std::vector<std::string>{"default"}));
    }
    EXPECT_FALSE(sprite->getAnimation("grow")->isVisible());
}

TEST_F(SpriteNode, PlayingAnUnknownNameLogsAndKeepsWhatIsOnShow) {
    auto sprite = pieceOnStage();
    sprite->play("grow");
    advance(0.15f);
    int runs = 0;
    // The log goes to standard output, so it is captured around this one call.
    testing::internal::CaptureStdout();
    sprite->play("shrink", [&runs] { ++runs; });
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no animation"), std::string::npos);
    EXPECT_EQ(playingName(*sprite), "grow");
    EXPECT_EQ(drawnFrames(stage), std::vector<int>{1});
    // "grow" ends within these two seconds, which shows that the function given with the unknown
    // name was dropped and not attached to the running animation.
    advance(1.0f);
    advance(1.0f);
    EXPECT_EQ(runs, 0);
}

TEST_F(SpriteNode, PlayingTheAnimationOnShowRestartsIt) {
    auto sprite = pieceOnStage();
    sprite->play("grow");
    advance(0.15f);
    EXPECT_EQ(drawnFrames(stage), std::vector<int>{1});
    sprite->play("grow");
    EXPECT_EQ(drawnFrames(stage), std::vector<int>{0});
    // Scheduled once, not once per play.
    advance(0.1f);
    EXPECT_EQ(drawnFrames(stage), std::vector<int>{1});
}

TEST_F(SpriteNode, EndFunctionsRunOnlyForTheEndOfTheRunTheyWereGivenWith) {
    auto sprite = pieceOnStage();
    int loopingRuns = 0;
    // A looping animation has no run end, so its function stays uncalled through 10 s.
    sprite->play("default", [&loopingRuns] { ++loopingRuns; });
    advance(5.0f);
    advance(5.0f);
    EXPECT_EQ(loopingRuns, 0);

    // The function given while the first one runs is dropped with it when it returns.
    int firstRuns = 0;
    int secondRuns = 0;
    sprite->play("grow", [&] {
        ++firstRuns;
        sprite->play("grow", [&secondRuns] { ++secondRuns; });
    });
    // The run ends at 0.3 s and the function starts "grow" again. The remaining 0.2 s is not
    // passed on to the new run, which therefore stands at frame 0.
    advance(0.5f);
    EXPECT_EQ(playingName(*sprite), "grow");
    EXPECT_EQ(drawnFrames(stage), std::vector<int>{0});
    advance(0.5f);
    advance(0.5f);
    EXPECT_EQ(playingName(*sprite), "default");
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(secondRuns, 0);
}

TEST_F(SpriteNode, ALaterAnimationOfTheSameNameReplacesTheEarlier) {
    auto sprite = std::make_shared<Sprite>();
    sprite->load(element(R"(<sprite w="10" h="10"><animations>
        <animation name="default"><frame filename="strip_0"/></animation>
        <animation name="default"><frame filename="strip_2"/></animation>
        <animation><frame filename="strip_1"/></animation>
    </animations></sprite>)"));
    // The names come sorted, not in file order: the unnamed animation is last in the file but
    // first here, and the two called "default" make one entry.
    EXPECT_EQ(sprite->getAnimationNames(), (std::vector<std::string>{"", "default"}));
    stage->addChild(sprite);
    EXPECT_EQ(drawnFrames(stage), std::vector<int>{2});
}

TEST_F(SpriteNode, AfterClearNothingShowsUntilAnimationsAreReadAgain) {
    auto sprite = pieceOnStage();
    sprite->clear();
    EXPECT_TRUE(sprite->getChildren().empty());
    // Clearing drops the children but not the table of animations, so "grow" can still be played;
    // with its container gone from the sprite, nothing is drawn.
    EXPECT_EQ(sprite->getAnimationNames(), (std::vector<std::string>{"default", "grow"}));
    sprite->play("grow");
    EXPECT_EQ(playingName(*sprite), "grow");
    EXPECT_TRUE(drawnFrames(stage).empty());

    sprite->load(tarn::ResourceCache::instance().getXml(kPiece));
    sprite->play("grow");
    EXPECT_EQ(drawnFrames(stage), std::vector<int>{0});
    advance(0.15f);
    EXPECT_EQ(drawnFrames(stage), std::vector<int>{1});
}

TEST_F(SpriteNode, AnimationsReadWithoutAContainerArePlayedWithoutShowing) {
    auto sprite = std::make_shared<Sprite>();
    sprite->setSize(glm::vec2(10, 10));
    // Reading the animations directly registers them by name but makes no container child, so they
    // can play without being part of the drawn tree.
    sprite->loadAnimations(element(R"(<animations><animation name="default"><frame filename="strip_0"/>
        </animation></animations>)"));
    stage->addChild(sprite);
    EXPECT_EQ(playingName(*sprite), "default");
    EXPECT_TRUE(drawnFrames(stage).empty());
}

TEST_F(SpriteNode, AnAnimationThatOutlivesItsSpriteNoLongerCallsIt) {
    std::shared_ptr<tarn::Node> grow;
    {
        auto sprite = pieceOnStage();
        grow = sprite->getAnimation("grow");
        // The callback is set while the sprite lives. The block then releases the last pointer to
        // the sprite, and the check after it shows that the sprite took its callback back.
        ASSERT_TRUE(std::dynamic_pointer_cast<Animation>(grow)->getRunEndCallback());
        sprite->play("grow");
        stage->removeChild(sprite);
    }
    EXPECT_FALSE(grow->isOnStage());
    EXPECT_FALSE(std::dynamic_pointer_cast<Animation>(grow)->getRunEndCallback());
}

TEST_F(SpriteNode, AnActionEndingOnTheAnimationOnShowDoesNotRestartDefault) {
    // In both cases an action of 0.05 s runs on "grow" itself. Its end must not be mistaken for
    // the end of the animation's run, which would hand over to "default" too early.
    const struct {
        const char* name;
        std::function<void(Sprite&, tarn::Node&)> start;
    } cases[] = {
        {"a move action",
         [](Sprite&, tarn::Node& grow) {
             grow.runAction(new tarn::MoveAction({1, 0}, 0.05f));
         }},
        {"a state switch back to default",
         [](Sprite& sprite, tarn::Node&) {
             sprite.setState("x", 0.0f);
             sprite.setState("default", 0.05f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sprite = pieceOnStage();
        int ends = 0;
        sprite->play("grow", [&ends] { ++ends; });
        auto grow = sprite->getAnimation("grow");
        c.start(*sprite, *grow);
        ASSERT_TRUE(tarn::ActionManager::instance()->hasAction(grow.get()));
        // Moves only the actions: 0.1 s ends the action but does not count for the animation, so
        // the next 0.15 s still shows frame 1, and 0.2 s more passes the end at 0.3 s.
        tarn::ActionManager::instance()->update(0.1f);
        ASSERT_FALSE(tarn::ActionManager::instance()->hasAction(grow.get()));
        EXPECT_EQ(playingName(*sprite), "grow");
        advance(0.15f);
        EXPECT_EQ(drawnFrames(stage), std::vector<int>{1}) << "the run goes on";
        EXPECT_EQ(ends, 0);

        // The run's own end still hands over.
        advance(0.2f);
        EXPECT_EQ(playingName(*sprite), "default");
        EXPECT_EQ(drawnFrames(stage), std::vector<int>{3});
        EXPECT_EQ(ends, 1);
        stage->removeChild(sprite);
        sprite->exitStage();
    }
}

TEST_F(SpriteNode, TheRunEndStillCallsAFinishCallbackTheAnimationsOwnerSet) {
    auto sprite = pieceOnStage();
    std::vector<std::string> calls;
    sprite->play("grow", [&] { calls.push_back("end function"); });
    sprite->getAnimation("grow")->setFinishCallback(
        [&] { calls.push_back("finish callback on " + playingName(*sprite)); });
    advance(0.35f);
    // The order is fixed: the sprite switches to "default", then the owner's finish callback runs,
    // then the function given to play.
    EXPECT_EQ(calls, (std::vector<std::string>{"finish callback on default", "end function"}));
}

TEST_F(SpriteNode, ResizingTheSpriteResizesAndRecentresOnlyTheAnimationOnShow) {
    auto sprite = pieceOnStage();
    sprite->play("grow");
    sprite->setSize(glm::vec2(60, 30));
    auto grow = sprite->getAnimation("grow");
    EXPECT_EQ(glm::vec2(grow->getSize()), glm::vec2(60, 30));
    // Half of 60×30. The hidden "default" keeps its 40×40, because only the animation on show
    // follows the sprite's size.
    EXPECT_EQ(glm::vec2(grow->getPosition()), glm::vec2(30, 15));
    EXPECT_TRUE(grow->isVisible());
    // Centred on the sprite, which sits at the stage's origin: the quad covers the sprite.
    EXPECT_EQ(drawnFrames(stage), std::vector<int>{0});
    // drawnFrames has just rendered the stage, and these batches are what it left in the renderer.
    ASSERT_EQ(renderer.batches.size(), 1u);
    EXPECT_EQ(tarn_test::positionBounds(renderer.batches[0].vertices), tarn::Rect(0, 0, 60, 30));
    EXPECT_EQ(glm::vec2(sprite->getAnimation("default")->getSize()), glm::vec2(40, 40));
    for (const tarn::SpriteFrame& frame : std::dynamic_pointer_cast<Animation>(grow)->getFrames()) {
        EXPECT_EQ(glm::vec2(frame.getSize()), glm::vec2(60, 30));
    }
}

// What an end or finish callback does to the sprite whose animation is ending. Emptying or loading the
// sprite again from the callback releases that animation while its update is still running.
struct CallbackOnSprite {
    // Becomes part of the generated test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    // True sets the callback on the animation itself, false passes it to play as the end function.
    bool fromFinishCallback;
    bool reload;
};

// All four combinations of where the callback hangs and what it does.
const CallbackOnSprite kCallbacksOnSprite[] = {
    {"endClears", false, false},
    {"endReloads", false, true},
    {"finishClears", true, false},
    {"finishReloads", true, true},
};

// GoogleTest finds this by argument type, so it must stay in the struct's namespace; without it a
// failure would print the struct's raw bytes.
void PrintTo(const CallbackOnSprite& callback, std::ostream* out) {
    *out << callback.name;
}

class SpriteEmptiedByItsAnimation : public SpriteNode,
                                    public testing::WithParamInterface<CallbackOnSprite> {};

TEST_P(SpriteEmptiedByItsAnimation, TheEndingAnimationSurvivesItsOwnRelease) {
    const CallbackOnSprite& callback = GetParam();
    auto sprite = pieceOnStage();
    // The callback gets a plain pointer: a shared one, stored with the sprite's own animation,
    // would keep the sprite alive through itself.
    Sprite* raw = sprite.get();
    int runs = 0;
    auto emptyOrReload = [raw, &runs, &callback] {
        ++runs;
        // As the game's pieces change their look: empty the sprite, then read another file into it.
        raw->clear();
        if (callback.reload) {
            raw->load(tarn::ResourceCache::instance().getXml(kPiece));
        }
    };
    // Weak, so that the test does not keep the old animation alive and hide an early release.
    std::weak_ptr<tarn::Node> oldGrow = sprite->getAnimation("grow");
    if (callback.fromFinishCallback) {
        sprite->play("grow");
        oldGrow.lock()->setFinishCallback(emptyOrReload);
    } else {
        sprite->play("grow", emptyOrReload);
    }
    advance(0.5f);
    EXPECT_EQ(runs, 1);
    // Loading again replaced the animation, which nothing holds any more.
    EXPECT_EQ(oldGrow.expired(), callback.reload);
    advance(0.5f);
    if (callback.reload) {
        // The new container is on show again with "default" (which the reload did not start): the
        // stage entry of the sprite is over, so it is played by hand.
        sprite->play("default");
        EXPECT_EQ(drawnFrames(stage), std::vector<int>{3});
    } else {
        EXPECT_TRUE(drawnFrames(stage).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Sprite, SpriteEmptiedByItsAnimation, testing::ValuesIn(kCallbacksOnSprite),
                         [](const testing::TestParamInfo<CallbackOnSprite>& info) {
                             // The suite's test names end in this text, for instance "endClears".
                             return info.param.name;
                         });

TEST_F(SpriteNode, TheFactoryBuildsAnimationsAndSpritesFromSceneFileElements) {
    auto root = std::make_shared<tarn::Node>();
    root->loadFromFile("tests/fixtures/sprites/scene.sg.xml");

    auto blink = std::dynamic_pointer_cast<Animation>(root->findChild("blink", false));
    ASSERT_TRUE(blink);
    EXPECT_FALSE(blink->isLoop());
    EXPECT_FLOAT_EQ(blink->getFrameTime(), 0.25f);
    ASSERT_EQ(blink->getFrames().size(), 2u);
    EXPECT_EQ(glm::vec2(blink->getFrames()[0].getSize()), glm::vec2(16, 16));

    auto inlineSprite = std::dynamic_pointer_cast<Sprite>(root->findChild("inline", false));
    ASSERT_TRUE(inlineSprite);
    EXPECT_EQ(inlineSprite->getAnimationNames(), (std::vector<std::string>{"default", "spin"}));

    // The included file gives the animations, sized as the sprite was while they were read; its own
    // width wins and is given to "default" when it is played.
    auto included = std::dynamic_pointer_cast<Sprite>(root->findChild("included", false));
    ASSERT_TRUE(included);
    EXPECT_EQ(included->getAnimationNames(), (std::vector<std::string>{"default", "grow"}));
    stage->addChild(root);
    // The width of 60 is the sprite's own and the height of 40 comes from the included file;
    // "default" takes this size when the stage entry plays it.
    EXPECT_EQ(glm::vec2(included->getSize()), glm::vec2(60, 40));
    EXPECT_EQ(glm::vec2(included->getPlaying()->getSize()), glm::vec2(60, 40));
    EXPECT_EQ(playingName(*inlineSprite), "default");
    // Blink's frame 1, the inline sprite's frame 0, the included sprite's frame 3.
    EXPECT_EQ(drawnFrames(stage), (std::vector<int>{1, 0, 3}));
}

TEST_F(SpriteNode, TheDemoPieceLoopsDefaultAndGrowsOnceFromTheDemoAtlas) {
    // The atlas must be loaded before the sprite is read, so that the frame names resolve to its
    // sprites.
    cache.loadAtlas("demo.xml");
    // One frame known to be in the atlas supplies the texture that the animations' frames are
    // compared with.
    const std::shared_ptr<tarn::Texture> atlas = cache.getFrame("demo_tile_orange").getTexture();
    ASSERT_TRUE(atlas);
    auto sprite = std::make_shared<Sprite>("data/sprites/demo_piece.sprite.xml");
    EXPECT_EQ(sprite->getAnimationNames(), (std::vector<std::string>{"default", "grow"}));
    const struct {
        const char* name;
        bool loop;
    } expected[] = {{"default", true}, {"grow", false}};
    for (const auto& entry : expected) {
        SCOPED_TRACE(entry.name);
        auto animation = std::dynamic_pointer_cast<Animation>(sprite->getAnimation(entry.name));
        ASSERT_TRUE(animation);
        EXPECT_EQ(animation->isLoop(), entry.loop);
        EXPECT_GT(animation->getFrames().size(), 1u);
        // Every frame name is a sprite of the atlas: a misspelt one would be a missing picture file.
        for (const tarn::SpriteFrame& frame : animation->getFrames()) {
            EXPECT_EQ(frame.getTexture(), atlas);
            EXPECT_EQ(glm::vec2(frame.getSize()), glm::vec2(56, 56));
        }
    }
}

} // namespace
