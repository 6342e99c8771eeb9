/*
 * Checks that check boxes and radio buttons keep their state, their marks and a bound data source
 * in step. Values flow both ways: a click changes the widget, which writes to its source, and a
 * value in the source changes the widget on entry or after a delivery. The tests watch four
 * outcomes separately: the visible children, the script log, the change events and the writes to
 * the source. A source must hold its starting value before the widget enters the stage, and
 * recorders see only what is delivered after they are added.
 */
#include "core/VM.h"
#include "scene/CheckBox.h"
#include "scene/Image.h"
#include "scene/RadioButton.h"

#include "WidgetScene.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::CheckBox;
using tarn::RadioButton;
using tarn::Value;
using Log = std::vector<std::string>;

Log toggleLog;

// A look of its own with both marks.
const char* const kOwnLook = R"~(<image name="default" w="40" h="40"/><image name="active" w="40" h="40"/>)~"
                             R"~(<image name="pressed" w="40" h="40"/><image name="mark" w="20" h="20"/>)~"
                             R"~(<image name="off_mark" w="20" h="20"/>)~";

class ToggleTest : public WidgetScene {
protected:
    // The log is shared by all tests here, so a test starts by emptying it.
    void SetUp() override {
        WidgetScene::SetUp();
        tarn::VM::registerFunction("toggleTestNote",
                                   std::function<void(const std::string&)>(
                                       [](const std::string& word) { toggleLog.push_back(word); }));
        toggleLog.clear();
    }

    // Every value written to the source from now on, as text.
    std::shared_ptr<Log> recordWrites(tarn::DataSource* source) {
        // The callback reads the source when the event is delivered, so an entry holds the value
        // of that moment, not of the write. It shares ownership of the log, which therefore stays
        // valid for as long as the callback is registered.
        auto writes = std::make_shared<Log>();
        tarn::EventManager::instance().addCallback(
            source, typeid(tarn::DataSource::ChangedEvent),
            [writes, source](tarn::Event*) { writes->push_back(source->value.toString()); });
        return writes;
    }
};

using CheckBoxTest = ToggleTest;

// load() builds the four images in this order, with no look for the unchecked mark. The mark of 32
// is centred in the box of 40: (40 - 32) / 2 = 4. After entry the unchecked box shows its resting
// look and no mark.
TEST_F(CheckBoxTest, AChildlessCheckBoxGetsPlainLooksAndAMarkAndShowsItsRestingLook) {
    auto box = load<CheckBox>(R"~(<checkbox w="40" h="40"/>)~");
    const struct {
        const char* name;
        glm::vec2 size;
        unsigned int color;
        glm::vec2 position;
    } expected[] = {
        {"default", {40, 40}, 0xA0A0A0A0, {0, 0}},
        {"active", {40, 40}, 0xFFAAD696, {0, 0}},
        {"pressed", {40, 40}, 0xFFAAD696, {2, 2}},
        {"mark", {32, 32}, 0xFFFFFFFF, {4, 4}},
    };
    const auto children = box->getChildren();
    ASSERT_EQ(children.size(), 4u);
    for (std::size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_NE(dynamic_cast<tarn::Image*>(children[i].get()), nullptr);
        EXPECT_EQ(children[i]->getName(), expected[i].name);
        EXPECT_EQ(glm::vec2(children[i]->getSize()), expected[i].size);
        EXPECT_EQ(children[i]->getColor().value, expected[i].color);
        EXPECT_EQ(glm::vec2(children[i]->getPosition()), expected[i].position);
    }
    place(box, {50, 50});
    EXPECT_EQ(shown(*box), "default");
}

// The look and the mark change independently: a press changes only the look, and the release
// changes the mark as well. The second click shows that unchecking is written, scripted and
// announced just like checking.
TEST_F(CheckBoxTest, ClicksToggleItAndEachChangeIsWrittenScriptedAndAnnounced) {
    tarn::DataSource* source = freshSource("checkBoxTest.toggle");
    auto box = load<CheckBox>(std::string(R"~(<checkbox w="40" h="40" dataSource="checkBoxTest.toggle")~"
                                          R"~( on_change="toggleTestNote('changed')">)~") +
                              kOwnLook + "</checkbox>");
    place(box, {50, 50});
    auto changes = countEvents(box.get(), typeid(CheckBox::ChangeEvent));
    EXPECT_EQ(shown(*box), "default off_mark");

    press({60, 60});
    deliver();
    EXPECT_EQ(shown(*box), "pressed off_mark");
    release({60, 60});
    deliver();
    EXPECT_EQ(shown(*box), "active mark");
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(source->value, Value(true));
    EXPECT_EQ(toggleLog, Log{"changed"});
    EXPECT_EQ(*changes, 1);

    click({60, 60});
    EXPECT_EQ(shown(*box), "active off_mark");
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(source->value, Value(false));
    EXPECT_EQ(toggleLog, (Log{"changed", "changed"}));
    EXPECT_EQ(*changes, 2);
}

TEST_F(CheckBoxTest, TheSourcesValueOnEntrySetsItAndOnlyAChangeActs) {
    const struct {
        const char* name;
        Value initial;
        bool checked;
    } cases[] = {
        {"true", Value(true), true},       {"the text yes", Value("yes"), true},
        {"the integer 1", Value(1), true}, {"false", Value(false), false},
        {"nil", Value(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp empties the log once per test, not once per case.
        toggleLog.clear();
        tarn::DataSource* source = freshSource("checkBoxTest.entry", c.initial);
        auto box = load<CheckBox>(
            R"~(<checkbox w="40" h="40" dataSource="checkBoxTest.entry" on_change="toggleTestNote('changed')"/>)~");
        // The counter and the recorder must be in place before the box enters the stage, because
        // entering is what makes it act.
        auto changes = countEvents(box.get(), typeid(CheckBox::ChangeEvent));
        auto writes = recordWrites(source);
        place(box, {50, 50});
        deliver();
        EXPECT_EQ(box->isChecked(), c.checked);
        // A new box is unchecked, so false and nil change nothing. With the text yes the box
        // becomes checked and writes to the source itself: one script run, one event and one
        // write. The test's own write then makes it two, or one for a box that never acted.
        const int acted = c.checked ? 1 : 0;
        EXPECT_EQ(static_cast<int>(toggleLog.size()), acted);
        EXPECT_EQ(*changes, acted);
        EXPECT_EQ(static_cast<int>(writes->size()), acted);

        // The value it already has: nothing more happens.
        source->setValue(Value(c.checked));
        deliver();
        EXPECT_EQ(static_cast<int>(toggleLog.size()), acted);
        EXPECT_EQ(*changes, acted);
        EXPECT_EQ(static_cast<int>(writes->size()), acted + 1) << "only the test's own write";
        // The next case uses the same key, so this box leaves the scene and the source leaves the
        // event manager first.
        scene->removeChild(box);
        tarn::EventManager::instance().removeSource(source);
    }
}

TEST_F(CheckBoxTest, ABoxBoundToNoKeyTogglesButWritesNothing) {
    tarn::DataSource* nameless = freshSource("", Value("untouched"));
    auto writes = recordWrites(nameless);
    auto box = load<CheckBox>(R"~(<checkbox w="40" h="40" on_change="toggleTestNote('changed')"/>)~");
    place(box, {50, 50});
    auto changes = countEvents(box.get(), typeid(CheckBox::ChangeEvent));
    click({60, 60});
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(toggleLog, Log{"changed"});
    EXPECT_EQ(*changes, 1);
    EXPECT_TRUE(writes->empty());
    EXPECT_EQ(nameless->value, Value("untouched"));
}

// Both widgets hold the same image, which has a state of width 80, so a different width can come
// only from the widget around it. The check box moves to x 5 while its image stays at 40; the
// radio button's image grows to 80.
TEST_F(ToggleTest, AnAncestorsStateReachesARadioButtonsChildrenButNotACheckBoxs) {
    const std::string look =
        R"~(<image name="default" w="40" h="40"><state name="wide" w="80" h="40"/></image>)~";
    auto box =
        load<CheckBox>(R"~(<checkbox w="40" h="40"><state name="wide" x="5"/>)~" + look + "</checkbox>");
    auto radio = load<RadioButton>(R"~(<radio_button w="40" h="40">)~" + look + "</radio_button>");
    auto parent = std::make_shared<tarn::Node>();
    parent->addChild(box);
    parent->addChild(radio);
    place(parent, {0, 0});

    parent->setState("wide", 0.0f);
    EXPECT_EQ(box->getPosition().x, 5.0f) << "the check box itself switches";
    EXPECT_EQ(box->findChild("default", false)->getSize().x, 40.0f);
    EXPECT_EQ(radio->findChild("default", false)->getSize().x, 80.0f);
}

// No value on the button and nil in the source count as equal, so it is selected on entry. A
// button that has a value is not selected by nil.
TEST_F(ToggleTest, ARadioButtonWithoutAValueIsSelectedByANilSource) {
    freshSource("radioTest.nil");
    auto radio = load<RadioButton>(R"~(<radio_button w="40" h="40" dataSource="radioTest.nil"/>)~");
    place(radio, {50, 50});
    EXPECT_TRUE(radio->isSelected());
    EXPECT_EQ(shown(*radio), "default mark");
}

// Three radio buttons of 40×40 bound to one key with the values a, b and c, at x 50, 150 and 250.
class RadioGroupTest : public ToggleTest {
protected:
    // The source gets its value before start(), since the buttons read it on entry. The delivery
    // comes before the recorder is added, so nothing queued by the setup counts as a write of the
    // test. An empty key leaves the attribute out, and the buttons are then unbound.
    void makeGroup(const Value& initial, const std::string& key = "radioTest.group") {
        source = freshSource(key, initial);
        const char* values[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            std::string xml = std::string("<radio_button w=\"40\" h=\"40\" value=\"") + values[i] + "\"" +
                              (key.empty() ? "" : " dataSource=\"" + key + "\"") +
                              " on_change=\"toggleTestNote('" + values[i] + "')\">" + kOwnLook +
                              "</radio_button>";
            buttons.push_back(load<RadioButton>(xml));
            buttons.back()->setPosition({50.0f + 100.0f * i, 50.0f});
            scene->addChild(buttons.back());
        }
        start();
        deliver();
        writes = recordWrites(source);
    }

    // One place per button in order, a dash for an unselected one: "-b-" means only the second is
    // selected, and two selected at once would show as "ab-".
    std::string selection() const {
        std::string result;
        for (const auto& button : buttons) {
            result += button->isSelected() ? button->getValue().toString() : "-";
        }
        return result;
    }

    tarn::DataSource* source = nullptr;
    std::vector<std::shared_ptr<RadioButton>> buttons;
    std::shared_ptr<Log> writes;
};

TEST_F(RadioGroupTest, ClickingAnotherMemberWritesItsValueAndTheOthersLetGo) {
    makeGroup(Value("a"));
    EXPECT_EQ(selection(), "a--");
    // The point lies on the second button, which covers x 150 to 190. It writes b to the source,
    // and the first lets go because that text is not its own. The single entry in the log shows
    // that letting go writes nothing.
    click({160, 60});
    EXPECT_EQ(selection(), "-b-");
    EXPECT_EQ(source->value, Value("b"));
    EXPECT_EQ(*writes, Log{"b"});
    EXPECT_EQ(toggleLog, Log{"b"});
    EXPECT_EQ(shown(*buttons[0]), "default off_mark");
    EXPECT_EQ(shown(*buttons[1]), "active mark");
    EXPECT_EQ(shown(*buttons[2]), "default off_mark");

    // Unlike a check box, a selected radio button is not switched off by another click.
    click({160, 60});
    EXPECT_EQ(selection(), "-b-");
    EXPECT_EQ(*writes, Log{"b"}) << "the selected member clicked again writes nothing";
    EXPECT_EQ(toggleLog, Log{"b"});
}

TEST_F(RadioGroupTest, TheSourcesValueSelectsTheMemberWithTheSameText) {
    const struct {
        const char* name;
        Value value;
        const char* selection;
    } cases[] = {
        {"a text", Value("c"), "--c"},
        {"no member's value", Value("d"), "---"},
        {"nil", Value(), "---"},
    };
    // The cases run on one group without a reset, so the first must move the selection from a to
    // c, and the next must clear it.
    makeGroup(Value("a"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source->setValue(c.value);
        deliver();
        EXPECT_EQ(selection(), c.selection);
    }
    EXPECT_TRUE(toggleLog.empty()) << "a change from the source runs no script";
}

TEST_F(RadioGroupTest, TheInteger2SelectsTheMemberWhoseValueIsTheText2) {
    auto two =
        load<RadioButton>(R"~(<radio_button w="40" h="40" value="2" dataSource="radioTest.number"/>)~");
    auto three =
        load<RadioButton>(R"~(<radio_button w="40" h="40" value="3" dataSource="radioTest.number"/>)~");
    // The value is set after loading but before either button is placed, so it is their entry that
    // reads it. The integer matches because the comparison goes by text.
    freshSource("radioTest.number", Value(2));
    place(two, {50, 50});
    place(three, {150, 50});
    EXPECT_TRUE(two->isSelected());
    EXPECT_FALSE(three->isSelected());
    EXPECT_EQ(shown(*two), "default mark");
}

TEST_F(RadioGroupTest, AMemberLettingGoWritesNothingAndStaysUnselected) {
    makeGroup(Value("a"));
    // The source still holds a afterwards, yet the delivery does not select the button again: the
    // selection and the source may differ until the source is next written.
    buttons[0]->setSelected(false);
    deliver();
    EXPECT_TRUE(writes->empty());
    EXPECT_EQ(selection(), "---");
    EXPECT_EQ(shown(*buttons[0]), "default off_mark");
}

// A click selects and runs the script without a source, but there is then nothing through which
// the buttons could make each other let go.
TEST_F(RadioGroupTest, MembersBoundToNoKeyAreSelectedByAClickButWriteNothing) {
    makeGroup(Value("untouched"), "");
    click({260, 60});
    EXPECT_EQ(selection(), "--c");
    EXPECT_EQ(toggleLog, Log{"c"});
    EXPECT_TRUE(writes->empty());
    EXPECT_EQ(source->value, Value("untouched"));
}

} // namespace
