/*
 * Builds spin boxes from markup or in code, clicks their arrows at fixed scene positions and
 * compares the shown text, the held value and what is reported. A change is watched through three
 * channels: the on_change script fills spinBoxLog, ChangeEvent raises the changes counter, and a
 * bound data source passes its new values to the log made by recordWrites. Tests place a box first
 * and attach the recorders afterwards, so set-up itself is not counted. The text and the value are
 * checked separately because they can differ.
 */
#include "core/VM.h"
#include "scene/Button.h"
#include "scene/SpinBox.h"
#include "scene/Text.h"

#include "WidgetScene.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::SpinBox;
using tarn::Value;
using Log = std::vector<std::string>;

// Filled by the VM function, which captures nothing and so needs a log outside the fixture.
Log spinBoxLog;

// Names and values differ, so a test can tell whether the text (a name) or the written value is
// the wrong one.
const char* const kOptions =
    R"~(<option name="a" value="1"/><option name="b" value="2"/><option name="c" value="3"/>)~";

// A spin box of 200×40 at (100, 100): its "-" arrow covers x 100 to 140, its "+" arrow 260 to 300.
class SpinBoxTest : public WidgetScene {
protected:
    void SetUp() override {
        WidgetScene::SetUp();
        tarn::VM::registerFunction("spinBoxTestNote",
                                   std::function<void(const std::string&)>(
                                       [](const std::string& word) { spinBoxLog.push_back(word); }));
        spinBoxLog.clear();
    }

    std::shared_ptr<SpinBox> placeSpinBox(const std::string& attributes, const std::string& options) {
        spinBox = load<SpinBox>("<spinbox w=\"200\" h=\"40\" on_change=\"spinBoxTestNote('changed')\" " +
                                attributes + ">" + options + "</spinbox>");
        place(spinBox, {100, 100});
        // Delivery comes before the counter is attached, so events raised by loading and placing
        // the box do not show up in changes.
        deliver();
        changes = countEvents(spinBox.get(), typeid(SpinBox::ChangeEvent));
        return spinBox;
    }

    // Clicks the arrows named in the text ("-" or "+"), one after the other.
    void clickArrows(const std::string& arrows) {
        for (char arrow : arrows) {
            // These are the arrows' centres: 100 + 20 and 260 + 20 across, 100 + 20 down. A
            // character other than "-" counts as "+".
            click(arrow == '-' ? glm::vec2(120, 120) : glm::vec2(280, 120));
        }
    }

    std::string text() const {
        auto node = std::dynamic_pointer_cast<tarn::Text>(spinBox->findChild("text", false));
        return node ? node->getText() : "(no text)";
    }

    // Every value written to the source from now on, as text.
    std::shared_ptr<Log> recordWrites(tarn::DataSource* source) {
        // Shared with the callback, so the log stays valid for as long as the callback is
        // registered, even after the test drops its own pointer.
        auto writes = std::make_shared<Log>();
        tarn::EventManager::instance().addCallback(
            source, typeid(tarn::DataSource::ChangedEvent),
            [writes, source](tarn::Event*) { writes->push_back(source->value.toString()); });
        return writes;
    }

    std::shared_ptr<SpinBox> spinBox;
    std::shared_ptr<int> changes;
};

TEST_F(SpinBoxTest, AChildlessSpinBoxGetsACentredTextAndTwoSquareArrows) {
    placeSpinBox("", kOptions);
    const auto children = spinBox->getChildren();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_NE(dynamic_cast<tarn::Text*>(children[0].get()), nullptr);
    EXPECT_EQ(children[0]->getName(), "text");
    EXPECT_TRUE(children[0]->isCenterParent());
    // An arrow is as wide as the box is high, 40, so "+" starts at 200 - 40 = 160 within the box.
    const struct {
        const char* name;
        glm::vec2 position;
    } arrows[] = {{"-", {0, 0}}, {"+", {160, 0}}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(arrows[i].name);
        EXPECT_NE(dynamic_cast<tarn::Button*>(children[i + 1].get()), nullptr);
        EXPECT_EQ(children[i + 1]->getName(), arrows[i].name);
        EXPECT_EQ(glm::vec2(children[i + 1]->getSize()), glm::vec2(40, 40));
        EXPECT_EQ(glm::vec2(children[i + 1]->getPosition()), arrows[i].position);
    }
}

TEST_F(SpinBoxTest, TheArrowsStepThroughTheOptionsWithoutWrapping) {
    // At either end a further press does nothing: the third "+" of "+++" adds no write after "3",
    // and "-" on the first option writes nothing at all. "++--" goes to c and back, writing 2, 3,
    // 2, 1.
    const struct {
        const char* arrows;
        const char* shown;
        Log writes;
    } cases[] = {
        {"+", "b", {"2"}},
        {"++", "c", {"2", "3"}},
        {"+++", "c", {"2", "3"}},
        {"-", "a", {}},
        {"++--", "a", {"2", "3", "2", "1"}},
        {"++-+", "c", {"2", "3", "2", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arrows);
        spinBoxLog.clear();
        tarn::DataSource* source = freshSource("spinBoxTest.options");
        placeSpinBox(R"~(dataSource="spinBoxTest.options")~", kOptions);
        EXPECT_EQ(text(), "a");
        // The first option is shown without being taken as the value; only a step writes one.
        EXPECT_EQ(spinBox->getValue(), Value()) << "a new source hands over nil";
        auto writes = recordWrites(source);
        clickArrows(c.arrows);
        EXPECT_EQ(text(), c.shown);
        EXPECT_EQ(*writes, c.writes);
        EXPECT_EQ(spinBoxLog.size(), c.writes.size());
        EXPECT_EQ(*changes, static_cast<int>(c.writes.size()));
        if (!c.writes.empty()) {
            EXPECT_EQ(source->value, Value(c.writes.back())) << "a text, as the option holds it";
        }
        // The box leaves the scene before its source is removed, and the next case creates both
        // again under the same name and at the same place.
        scene->removeChild(spinBox);
        tarn::EventManager::instance().removeSource(source);
    }
}

TEST_F(SpinBoxTest, WithoutOptionsTheArrowsCountWholeNumbersAndAnUnboundBoxWritesNothing) {
    const struct {
        const char* arrows;
        Value value;
        const char* shown;
    } cases[] = {
        {"+++", Value(3), "3"},
        {"-", Value(-1), "-1"},
        {"++-", Value(1), "1"},
    };
    // Catches a write from a box that names no source. It is checked once after the loop, when all
    // seven clicks of the three cases are done.
    tarn::DataSource* nameless = freshSource("", Value("untouched"));
    auto writes = recordWrites(nameless);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arrows);
        spinBoxLog.clear();
        placeSpinBox("", "");
        clickArrows(c.arrows);
        EXPECT_EQ(spinBox->getValue(), c.value);
        EXPECT_EQ(text(), c.shown);
        // Without options there is no end to stop at, so the number of reports equals the number
        // of presses.
        EXPECT_EQ(spinBoxLog.size(), std::string(c.arrows).size());
        scene->removeChild(spinBox);
    }
    EXPECT_TRUE(writes->empty());
    EXPECT_EQ(nameless->value, Value("untouched"));
}

TEST_F(SpinBoxTest, SetValueFindsTheOptionByTextAndAnUnknownValueKeepsTheSelectionButIsReported) {
    // The integer 3 matches the option's text "3", and the box then holds the option's text, not
    // the integer. With 7 the selection and the held value stay as they were, yet one change is
    // reported; setting the value already held reports none.
    const struct {
        const char* name;
        Value set;
        const char* shown;
        Value held;
        int changes;
    } cases[] = {
        {"an option's value as an integer", Value(3), "c", Value("3"), 1},
        {"no option's value", Value(7), "a", Value(), 1},
        {"the value held", Value(), "a", Value(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        spinBoxLog.clear();
        tarn::DataSource* source = freshSource("spinBoxTest.set");
        placeSpinBox(R"~(dataSource="spinBoxTest.set")~", kOptions);
        auto writes = recordWrites(source);
        spinBox->setValue(c.set);
        deliver();
        EXPECT_EQ(text(), c.shown);
        EXPECT_EQ(spinBox->getValue(), c.held);
        EXPECT_EQ(*changes, c.changes);
        EXPECT_EQ(static_cast<int>(spinBoxLog.size()), c.changes);
        EXPECT_EQ(static_cast<int>(writes->size()), c.changes);
        scene->removeChild(spinBox);
        tarn::EventManager::instance().removeSource(source);
    }
}

TEST_F(SpinBoxTest, ASourceChangeTakesTheValueButTheTextFollowsTheSelection) {
    tarn::DataSource* source = freshSource("spinBoxTest.follow");
    placeSpinBox(R"~(dataSource="spinBoxTest.follow")~", kOptions);
    source->setValue(Value("3"));
    deliver();
    EXPECT_EQ(spinBox->getValue(), Value("3"));
    EXPECT_EQ(text(), "a");
    // Taking a value from the source is not reported back as a change, although "3" is the value
    // of option c and the text still shows a.
    EXPECT_EQ(*changes, 0);
    EXPECT_TRUE(spinBoxLog.empty());
}

TEST_F(SpinBoxTest, SelectedTakesTheValueReadBeforeIt) {
    // Attributes count in the order they are written. In the second case "selected" comes before
    // "value", so b is shown while the value is still nil. With two selected options the later one
    // wins, and "no" selects nothing, leaving the unbound box at 0.
    const struct {
        const char* options;
        const char* shown;
        Value value;
    } cases[] = {
        {R"~(<option name="a" value="1"/><option name="b" value="2" selected="1"/>)~", "b", Value("2")},
        {R"~(<option name="a" value="1"/><option name="b" selected="yes" value="2"/>)~", "b", Value()},
        {R"~(<option name="a" value="1" selected="1"/><option name="b" value="2" selected="1"/>)~", "b",
         Value("2")},
        {R"~(<option name="a" value="1" selected="no"/><option name="b" value="2"/>)~", "a", Value(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        placeSpinBox("", c.options);
        EXPECT_EQ(text(), c.shown);
        EXPECT_EQ(spinBox->getValue(), c.value);
        scene->removeChild(spinBox);
    }
}

TEST_F(SpinBoxTest, AStepBetweenOptionsOfEqualValueMovesTheSelectionButReportsNothing) {
    tarn::DataSource* source = freshSource("spinBoxTest.equal", Value("1"));
    placeSpinBox(R"~(dataSource="spinBoxTest.equal")~",
                 R"~(<option name="a" value="1" selected="1"/><option name="b" value="1"/>)~");
    auto writes = recordWrites(source);
    // The step goes from a to b, but both hold "1", which the source has too, so there is no new
    // value to write.
    clickArrows("+");
    EXPECT_EQ(text(), "b");
    EXPECT_TRUE(writes->empty());
    EXPECT_EQ(*changes, 0);
}

TEST_F(SpinBoxTest, ASpinBoxWithChildrenOfItsOwnShowsTheOptionInItsTextAndNoneOfThemSteps) {
    // The container sits where the plain "+" arrow would be, 100 + 160 = 260 to 300, so the click
    // lands on it; its name alone does not make it an arrow.
    placeSpinBox("", std::string(R"~(<text name="text"/><container name="+" x="160" w="40" h="40"/>)~") +
                         kOptions);
    ASSERT_EQ(spinBox->getChildren().size(), 2u) << "no plain look beside its own children";
    EXPECT_EQ(text(), "a");
    clickArrows("+");
    EXPECT_EQ(text(), "a");
    EXPECT_EQ(*changes, 0);
}

TEST_F(SpinBoxTest, ASpinBoxMadeInCodeGetsItsPlainLookAtSetUp) {
    spinBox = std::make_shared<SpinBox>();
    // No markup is read here, so the size must be set before placing for the arrows to lie where
    // clickArrows clicks. Without an on_change attribute only the event is counted.
    spinBox->setSize({200, 40});
    place(spinBox, {100, 100});
    changes = countEvents(spinBox.get(), typeid(SpinBox::ChangeEvent));
    EXPECT_EQ(text(), "0");
    clickArrows("++");
    EXPECT_EQ(spinBox->getValue(), Value(2));
    EXPECT_EQ(text(), "2");
    EXPECT_EQ(*changes, 2);
}

} // namespace
