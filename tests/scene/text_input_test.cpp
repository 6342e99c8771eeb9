/*
 * Drives text inputs through a scene as a player would, with clicks, characters and key presses,
 * and checks the field's text, its cursor, the focus and the data source it writes to. A test
 * places fields with placeField(), gives one the focus by click, by setTextInput() or by script,
 * and then sends input to the scene, which hands it to the focused field. A write shows in the
 * source's value at once, while change events wait for deliver(), so a test that counts events
 * calls it before checking.
 */
#include "core/Application.h"
#include "core/VM.h"
#include "render/fonts/Font.h"
#include "scene/Text.h"
#include "scene/TextInput.h"

#include "WidgetScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::TextInput;
using tarn::Value;

class InputApp : public tarn::Application {
public:
    // The second field ends at (300, 190), so both fields lie inside this design size.
    glm::vec2 designSize() override { return {400.0f, 300.0f}; }
    void setup() override {}
};

// The scene is the application's current scene, which a text input asks for when it is clicked.
// Text fields of 200×40 sit at (100, 50) and, for a second one, (100, 150).
class TextInputTest : public WidgetScene {
protected:
    void SetUp() override {
        WidgetScene::SetUp();
        tarn::setApplication(&application);
        application.setScene(scene);
    }

    void TearDown() override {
        WidgetScene::TearDown();
        // The application is a member of the fixture, so a pointer left behind here would dangle
        // once the test object is destroyed.
        tarn::setApplication(nullptr);
    }

    // The attributes are pasted into the element as XML and have to bring their own quotes, hence
    // the raw strings in the tests. With the default point the field covers x 100 to 300 and y 50
    // to 90, which is where the default click of focus() lands.
    std::shared_ptr<TextInput> placeField(const std::string& attributes, glm::vec2 point = {100, 50}) {
        auto field = load<TextInput>("<text_input w=\"200\" h=\"40\" " + attributes + "/>");
        place(field, point);
        return field;
    }

    // Focuses the field with a click on it.
    void focus(glm::vec2 point = {150, 70}) { click(point); }

    // Types the text as the window does: one call per character.
    void type(const std::string& text) {
        // The split is by byte, so this suits ASCII text; a character such as é would arrive as
        // two calls with half a character each.
        for (char c : text) {
            scene->textInput(std::string(1, c));
        }
    }

    // Every value written to the source, in order, from now on.
    std::shared_ptr<std::vector<std::string>> recordWrites(tarn::DataSource* source) {
        auto writes = std::make_shared<std::vector<std::string>>();
        // The callback reads the value when the event is delivered, not when it was written. Two
        // writes before one delivery would both be recorded with the later value, so a test that
        // wants the steps in between calls deliver() after each of them. The callback shares
        // ownership of the list, which therefore lives as long as the callback does.
        tarn::EventManager::instance().addCallback(
            source, typeid(tarn::DataSource::ChangedEvent),
            [writes, source](tarn::Event*) { writes->push_back(source->value.toString()); });
        return writes;
    }

    InputApp application;
};

TEST_F(TextInputTest, WithALimitOfFiveTypingAToGKeepsFourLettersAndBackspaceTakesOneBack) {
    tarn::DataSource* source = freshSource("textInputTest.name");
    auto writes = recordWrites(source);
    auto field = placeField(R"~(limit="5" dataSource="textInputTest.name")~");
    focus();
    for (char letter : std::string("abcdefg")) {
        type(std::string(1, letter));
        deliver();
    }
    // The new length has to stay below the limit: "abcd" has 4 characters and passes, "abcde"
    // would have 5 and is refused. Refused letters write nothing either, so seven letters lead to
    // four writes.
    EXPECT_EQ(field->getContent(), "abcd");
    EXPECT_EQ(*writes, (std::vector<std::string>{"a", "ab", "abc", "abcd"}));

    EXPECT_TRUE(scene->keyDown(tarn::KEY_BACKSPACE));
    deliver();
    EXPECT_EQ(field->getContent(), "abc");
    EXPECT_EQ(source->value, Value("abc"));
}

TEST_F(TextInputTest, TypedTextThatWouldReachTheLimitIsDroppedWhole) {
    // One call can carry several characters, and they are accepted or refused together: with limit
    // 5, "abc" plus "de" makes 5 and nothing is added, not even the d that would fit alone. A
    // limit of 0 or -1, like a missing one, sets no bound.
    const struct {
        const char* attributes;
        const char* typed;
        const char* content;
    } cases[] = {
        {R"~(limit="5" text="abc")~", "de", "abc"},
        {R"~(limit="5" text="abc")~", "d", "abcd"},
        {R"~(limit="0" text="abc")~", "defghij", "abcdefghij"},
        {R"~(limit="-1" text="abc")~", "defghij", "abcdefghij"},
        {R"~(text="abc")~", "defghij", "abcdefghij"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        auto field = placeField(c.attributes);
        scene->setTextInput(field);
        scene->textInput(c.typed);
        EXPECT_EQ(field->getContent(), c.content);
        scene->removeChild(field);
    }
}

TEST_F(TextInputTest, BackspaceRemovesAWholeCharacterAndWritesWhatIsLeft) {
    // Backspace takes the last lead byte with the bytes that belong to it. The cut-off sequence E2
    // 82 goes as one, but in C3 A9 80 the lead byte C3 announces two bytes, so the 80 is not part
    // of it and goes alone, leaving é. Stepping back over all continuation bytes would remove
    // three.
    const struct {
        const char* name;
        std::string text;
        std::string left;
    } cases[] = {
        {"a letter", "ab", "a"},
        {"two bytes", "a\xC3\xA9", "a"},
        {"three bytes", "ab\xE2\x82\xAC", "ab"},
        {"four bytes", "a\xF0\x9F\x98\x80", "a"},
        {"a character cut short", "a\xE2\x82", "a"},
        {"a stray continuation byte", "\xC3\xA9\x80", "\xC3\xA9"},
        {"a lone lead byte", "a\xC3", "a"},
        {"only a two-byte character", "\xC3\xA9", ""},
    };
    tarn::DataSource* source = freshSource("textInputTest.backspace");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases leave "a", so without this reset a missing write could pass on the value
        // from the case before.
        source->value = Value();
        auto field = placeField(R"~(dataSource="textInputTest.backspace")~");
        // Such texts can come from the "text" attribute or a font whose filter lets them through.
        field->getTextNode()->setText(c.text);
        scene->setTextInput(field);
        EXPECT_TRUE(scene->keyDown(tarn::KEY_BACKSPACE));
        EXPECT_EQ(field->getContent(), c.left);
        EXPECT_EQ(source->value, Value(c.left));
        scene->removeChild(field);
    }
}

TEST_F(TextInputTest, BackspaceOnAnEmptyFieldWritesNothingAndOtherKeysAreNeitherTakenNorPosted) {
    tarn::DataSource* source = freshSource("textInputTest.empty");
    auto writes = recordWrites(source);
    auto field = placeField(R"~(dataSource="textInputTest.empty")~");
    auto keyEvents = countEvents(scene.get(), typeid(tarn::KeyDownEvent));
    focus();
    // The key counts as taken although there is nothing to remove, so the return value does not
    // tell whether the text changed.
    EXPECT_TRUE(scene->keyDown(tarn::KEY_BACKSPACE));
    EXPECT_FALSE(scene->keyDown(tarn::KEY_RETURN));
    EXPECT_FALSE(scene->keyDown(tarn::KEY_ESCAPE));
    // Queued events have to arrive first, or the checks for no writes and no key events would hold
    // whatever the field had done.
    deliver();
    EXPECT_TRUE(writes->empty());
    EXPECT_EQ(*keyEvents, 0);
    EXPECT_EQ(field->getContent(), "");
}

TEST_F(TextInputTest, AFieldBoundToNoKeyWritesNothing) {
    tarn::DataSource* nameless = freshSource("", Value("untouched"));
    auto writes = recordWrites(nameless);
    auto field = placeField(R"~(text="ab")~");
    focus();
    // The text goes from "ab" to "abc", back to "ab" and then to "a", so both typing and removing
    // are tried.
    type("c");
    scene->keyDown(tarn::KEY_BACKSPACE);
    scene->keyDown(tarn::KEY_BACKSPACE);
    deliver();
    EXPECT_EQ(field->getContent(), "a");
    EXPECT_TRUE(writes->empty());
    EXPECT_EQ(nameless->value, Value("untouched"));
}

TEST_F(TextInputTest, AClickFocusesTheFieldAndAClickOnAnotherMovesTheFocus) {
    auto first = placeField("");
    auto second = placeField("", {100, 150});
    ASSERT_NE(first->getCursor(), nullptr);
    const float cursorHeight = first->getTextNode()->getFont()->base();
    EXPECT_EQ(glm::vec2(first->getCursor()->getSize()), glm::vec2(4, cursorHeight));
    EXPECT_FALSE(first->getCursor()->isVisible());

    focus({150, 70});
    EXPECT_EQ(scene->getTextInputNode(), first);
    EXPECT_TRUE(first->getCursor()->isVisible());
    // Positions are relative to the field: 100 is half its width of 200, and 20 is half its height
    // of 40, less half the cursor's height.
    EXPECT_EQ(glm::vec2(first->getCursor()->getPosition()), glm::vec2(100, 20 - cursorHeight / 2))
        << "an empty field has its cursor in the middle";

    focus({150, 170});
    EXPECT_EQ(scene->getTextInputNode(), second);
    EXPECT_FALSE(first->getCursor()->isVisible());
    EXPECT_TRUE(second->getCursor()->isVisible());

    click({10, 10});
    EXPECT_EQ(scene->getTextInputNode(), second) << "a click elsewhere keeps the focus";
}

TEST_F(TextInputTest, AfterTypingTheCursorSitsAtTheRightEdgeOfTheCentredText) {
    auto field = placeField("");
    focus();
    type("abc");
    const auto& text = *field->getTextNode();
    ASSERT_GT(text.getSize().x, 0.0f);
    // Position less anchor is the text's left edge, so half the width more is its middle, expected
    // at 100 in a field 200 wide.
    EXPECT_NEAR(text.getPosition().x - text.getAnchor().x + text.getSize().x / 2, 100.0f, 0.5f)
        << "the text is centred in the field";
    const float cursorHeight = field->getCursor()->getSize().y;
    EXPECT_EQ(glm::vec2(field->getCursor()->getPosition()),
              glm::vec2(text.getPosition().x - text.getAnchor().x + text.getSize().x,
                        text.getPosition().y - text.getAnchor().y + (text.getSize().y - cursorHeight) / 2));
}

TEST_F(TextInputTest, TheTextInputScriptsFocusAndBlurTheField) {
    auto field = placeField(R"~(name="player_name")~");
    // The scripts find the field by its name attribute. Losing the focus hides the cursor and
    // keeps the text; the "x" typed later has no field to go to.
    tarn::VM::execute("setTextInput('player_name')");
    EXPECT_EQ(scene->getTextInputNode(), field);
    EXPECT_TRUE(field->getCursor()->isVisible());
    type("Al");
    EXPECT_EQ(field->getContent(), "Al");

    tarn::VM::execute("unsetTextInput('player_name')");
    EXPECT_EQ(scene->getTextInputNode(), nullptr);
    EXPECT_FALSE(field->getCursor()->isVisible());
    type("x");
    EXPECT_EQ(field->getContent(), "Al");
}

// Return submits a field that has an "on_submit" script: the script runs at once, with what was typed
// already in the source, and the key is taken; without a script Return stays the scene's to drop.
TEST_F(TextInputTest, ReturnRunsTheSubmitScriptWithTheTypedTextInTheSource) {
    tarn::DataSource* source = freshSource("textInputTest.submitted");
    std::vector<std::string> submitted;
    tarn::VM::registerFunction("textInputTestSubmit", std::function<void()>([&submitted, source] {
                                   submitted.push_back(source->value.toString());
                               }));
    auto keyEvents = countEvents(scene.get(), typeid(tarn::KeyDownEvent));
    auto field = placeField(R"~(dataSource="textInputTest.submitted" on_submit="textInputTestSubmit()")~");
    auto plain = placeField("", {100, 150});
    focus();
    type("Ann");
    // No deliver() comes between typing and this key, so the script sees "Ann" only because typing
    // writes the value at once.
    EXPECT_TRUE(scene->keyDown(tarn::KEY_RETURN));
    EXPECT_EQ(submitted, std::vector<std::string>{"Ann"});
    EXPECT_EQ(field->getContent(), "Ann") << "submitting changes nothing of the field";

    focus({150, 170});
    EXPECT_FALSE(scene->keyDown(tarn::KEY_RETURN));
    deliver();
    EXPECT_EQ(submitted.size(), 1u);
    EXPECT_EQ(*keyEvents, 0);
    // The registered function holds a reference to a local list and stays registered after the
    // test, so an empty one replaces it before the list goes away.
    tarn::VM::registerFunction("textInputTestSubmit", std::function<void()>([] {}));
}

TEST_F(TextInputTest, TheSourceIsNeverRead) {
    tarn::DataSource* source = freshSource("textInputTest.unread", Value("from the source"));
    auto field = placeField(R"~(dataSource="textInputTest.unread" text="own")~");
    // The source holds a value before the field is made and gets another afterwards, so a read at
    // creation and a reaction to the change would both show as a text other than "own".
    source->setValue(Value("changed elsewhere"));
    deliver();
    EXPECT_EQ(field->getContent(), "own");
    EXPECT_EQ(source->value, Value("changed elsewhere")) << "the initial text is not written";
}

} // namespace
