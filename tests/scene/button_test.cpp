/*
 * Drives a button the way a user does and checks the look it shows and the clicks it reports. A
 * test loads the button from XML, places it in the scene and sends moves, presses and releases
 * through the scene. It reads the result as a text of the visible look or as a count of events.
 * Listeners run only after a delivery, while a press shows and a click script runs within the
 * pointer call itself.
 */
#include "core/VM.h"
#include "scene/Button.h"
#include "scene/Effect.h"
#include "scene/Image.h"
#include "scene/Text.h"

#include "WidgetScene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::Button;
using Log = std::vector<std::string>;

// Scripts and listeners append to this one log, so the order of its entries shows which of them
// ran first.
Log scriptLog;

// A button of 100×40 at (50, 50) of the scene.
class ButtonTest : public WidgetScene {
protected:
    // The log outlives a fixture, so it is emptied here; otherwise a test would find the words of
    // the one before it.
    void SetUp() override {
        WidgetScene::SetUp();
        tarn::VM::registerFunction("buttonTestNote",
                                   std::function<void(const std::string&)>(
                                       [](const std::string& word) { scriptLog.push_back(word); }));
        scriptLog.clear();
    }

    // Stores the button in the fixture, so it must run before look(), which reads it from there. A
    // button of 100 by 40 then covers x 50 to 150 and y 50 to 90.
    std::shared_ptr<Button> placeButton(const std::string& xml) {
        button = load<Button>(xml);
        place(button, {50, 50});
        return button;
    }

    // The visible look and how it looks; the click effects played on the button are left out.
    std::string look() const {
        // Looks are joined without a separator, so a second visible one breaks the comparison with
        // a single expected text. With none visible the result is empty.
        std::string result;
        for (const auto& child : button->getChildren()) {
            if (child->isVisible() && !dynamic_cast<tarn::Effect*>(child.get())) {
                result += child->getName();
                char text[64];
                std::snprintf(text, sizeof(text), " %08X %gx%g at (%g,%g)", child->getColor().value,
                              child->getSize().x, child->getSize().y, child->getPosition().x,
                              child->getPosition().y);
                result += text;
            }
        }
        return result;
    }

    std::shared_ptr<Button> button;
    // The centre of the button: 50 + 100 / 2 = 100 and 50 + 40 / 2 = 70.
    const glm::vec2 inside{100, 70};
    const glm::vec2 outside{300, 250};
};

TEST_F(ButtonTest, AChildlessButtonGetsGreyRestingAndGreenActiveAndPressedLooks) {
    placeButton(R"~(<button w="100" h="40"/>)~");
    EXPECT_EQ(look(), "default A0A0A0A0 100x40 at (0,0)");

    move(inside);
    deliver();
    EXPECT_EQ(look(), "active FFAAD696 100x40 at (0,0)");

    press(inside);
    EXPECT_EQ(look(), "pressed FFAAD696 100x40 at (2,2)") << "a press shows at once";

    release(inside);
    EXPECT_EQ(look(), "active FFAAD696 100x40 at (0,0)");

    move(outside);
    deliver();
    EXPECT_EQ(look(), "default A0A0A0A0 100x40 at (0,0)");
}

TEST_F(ButtonTest, TheClickScriptRunsAtOnceAndItsEventsListenersAfterIt) {
    placeButton(R"~(<button w="100" h="40" on_click="buttonTestNote('script')"/>)~");
    tarn::EventManager::instance().addCallback(button.get(), typeid(Button::ClickEvent),
                                               [](tarn::Event*) { scriptLog.push_back("listener"); });
    press(inside);
    release(inside);
    EXPECT_EQ(scriptLog, Log{"script"}) << "the listener waits for the delivery";
    deliver();
    EXPECT_EQ(scriptLog, (Log{"script", "listener"}));
}

// The button ends at x 150 and y 90, so (140,85) is still on it and (151,70) is one unit past its
// right edge. A press at (300,250) released at (140,85) therefore counts as one click.
TEST_F(ButtonTest, AReleaseOverTheButtonClicksWhereverThePressBegan) {
    const struct {
        const char* name;
        glm::vec2 pressAt;
        glm::vec2 releaseAt;
        int clicks;
    } cases[] = {
        {"press and release on it", {100, 70}, {100, 70}, 1},
        {"pressed elsewhere, released on it", {300, 250}, {140, 85}, 1},
        {"pressed on it, released elsewhere", {100, 70}, {300, 250}, 0},
        {"just outside its right edge", {151, 70}, {151, 70}, 0},
    };
    placeButton(R"~(<button w="100" h="40"/>)~");
    auto clicks = countEvents(button.get(), typeid(Button::ClickEvent));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter runs on through all cases, so a case is judged by the difference.
        const int before = *clicks;
        press(c.pressAt);
        release(c.releaseAt);
        deliver();
        EXPECT_EQ(*clicks - before, c.clicks);
    }
}

// The child fills the button, so the click point lies on both. click() delivers before the counts
// are read, so zero means that nothing was posted, not that events still wait in the queue.
TEST_F(ButtonTest, ThePressAndReleaseStopAtTheButton) {
    placeButton(R"~(<button w="100" h="40"><container name="default" w="100" h="40"/></button>)~");
    auto downs = countEvents(button.get(), typeid(tarn::MouseDownEvent));
    auto ups = countEvents(button.get(), typeid(tarn::MouseUpEvent));
    std::shared_ptr<tarn::Node> child = button->findChild("default", false);
    auto childDowns = countEvents(child.get(), typeid(tarn::MouseDownEvent));
    auto childUps = countEvents(child.get(), typeid(tarn::MouseUpEvent));
    click(inside);
    EXPECT_EQ(*downs + *ups + *childDowns + *childUps, 0);
}

// load() alone builds the looks; these buttons never enter the scene. The pressed offset of (2,2)
// sits on the container, so the image and the label inside it move together.
TEST_F(ButtonTest, ANamedChildlessButtonShowsItsNameOrItsTextOnEveryLook) {
    const struct {
        const char* xml;
        const char* label;
    } cases[] = {
        {R"~(<button name="ok" w="100" h="40"/>)~", "ok"},
        {R"~(<button name="ok" text="Go on" w="100" h="40"/>)~", "Go on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        auto loaded = load<Button>(c.xml);
        const struct {
            const char* name;
            unsigned int color;
            glm::vec2 position;
        } looks[] = {
            {"default", 0xA0A0A0A0, {0, 0}}, {"active", 0xA0AAD696, {0, 0}}, {"pressed", 0xA0AAD696, {2, 2}}};
        ASSERT_EQ(loaded->getChildren().size(), 3u);
        for (const auto& expected : looks) {
            SCOPED_TRACE(expected.name);
            std::shared_ptr<tarn::Node> container = loaded->findChild(expected.name, false);
            ASSERT_NE(container, nullptr);
            EXPECT_EQ(glm::vec2(container->getPosition()), expected.position);
            EXPECT_EQ(glm::vec2(container->getSize()), glm::vec2(100, 40));
            auto images = container->findChildrenByType(typeid(tarn::Image), false);
            auto texts = container->findChildrenByType(typeid(tarn::Text), false);
            ASSERT_EQ(images.size(), 1u);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(images[0]->getColor().value, expected.color);
            EXPECT_EQ(dynamic_cast<tarn::Text&>(*texts[0]).getText(), c.label);
            EXPECT_TRUE(texts[0]->isCenterParent());
        }
    }
}

// With no disabled look to show, disabling hides all looks. A press must not bring one back, and
// the release must not click.
TEST_F(ButtonTest, EnablingShowsDefaultAndDisablingADisabledLookOrNothing) {
    placeButton(R"~(<button w="100" h="40"/>)~");
    auto clicks = countEvents(button.get(), typeid(Button::ClickEvent));
    button->setEnabled(false);
    EXPECT_EQ(shown(*button), "") << "no disabled look was built";
    press(inside);
    EXPECT_EQ(shown(*button), "");
    release(inside);
    deliver();
    EXPECT_EQ(*clicks, 0);
    button->setEnabled(true);
    EXPECT_EQ(shown(*button), "default");
}

TEST_F(ButtonTest, AHoveredButtonDisabledShowsNothingThenItsRestingLookWhenLeft) {
    placeButton(R"~(<button w="100" h="40"/>)~");
    move(inside);
    deliver();
    button->setEnabled(false);
    EXPECT_EQ(shown(*button), "");
    move(outside);
    deliver();
    EXPECT_EQ(shown(*button), "default") << "hovering follows the pointer, enabled or not";
}

// The text is a sibling of the look, so shown() would return "default label" if the setup left it
// visible.
TEST_F(ButtonTest, ALabelBesideTheLooksIsHiddenOnceTheButtonIsSetUp) {
    placeButton(R"~(<button w="100" h="40"><container name="default" w="100" h="40"/>)~"
                R"~(<text name="label" text="Play"/></button>)~");
    EXPECT_EQ(shown(*button), "default");
}

} // namespace
