/*
 * Checks how a text node turns a string or a bound value into placed lines and glyphs, and when it
 * reuses geometry it has built. Most tests add a node to a parent already on stage, which is when
 * the text is set up, measured and laid out. The test font has round metrics and records its
 * measuring and building, so results can be worked out by hand and repeated work can be counted. A
 * changed data source reaches its text when events are dispatched, so that call separates a change
 * from its effect.
 */
#include "scene/TestFont.h"
#include "services/ProfileFixture.h"

#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/Value.h"
#include "render/DrawData.h"
#include "render/RecordingRender.h"
#include "scene/Node.h"
#include "scene/Text.h"
#include "scene/UiDefaults.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tarn::Text;
using tarn::Value;
using tarn_test::TestFont;

// Delivers the queued events now. setValue() on a data source leaves the texts bound to it showing
// the old value until this runs.
void dispatchEvents() {
    tarn::EventManager::instance().dispatch();
}

// Text nodes in the test font (which is also the UI's default font while a test runs), below a
// 300 x 200 parent on stage, drawn through a recording renderer.
class TextTest : public testing::Test {
protected:
    void SetUp() override {
        // Events left in the shared queue by an earlier test are delivered before this test's font
        // and renderer are in place.
        dispatchEvents();
        // The default font is shared by the whole program, so the old one is kept here and put
        // back in TearDown().
        previousDefault = tarn::UiDefaults::instance().font;
        tarn::UiDefaults::instance().setFont(font);
        tarn::BaseRender::setCurrent(&renderer);
        parent->setSize(glm::vec2(300.0f, 200.0f));
        // The parent has its size before it enters the stage, so a child added later is laid out
        // against 300 x 200 at once.
        parent->enterStage();
    }
    void TearDown() override {
        // The renderer is a member of the fixture and is destroyed after this, so the shared
        // pointer to it has to be cleared.
        tarn::BaseRender::setCurrent(nullptr);
        tarn::UiDefaults::instance().setFont(previousDefault);
        dispatchEvents();
    }

    // A text node loaded from the attributes of a "text" element, as a scene file gives it.
    std::shared_ptr<Text> load(const std::string& attributes) {
        // The attributes are pasted into the XML as they stand and bring their own quotes. The
        // returned node is not on stage, so its text is not measured until it is added to the
        // parent; place() does both.
        tinyxml2::XMLDocument document;
        const std::string xml = "<text " + attributes + "/>";
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
        auto text = std::make_shared<Text>();
        text->Node::load(document.RootElement());
        return text;
    }

    // Loaded and added to the parent on stage: set up, entered, laid out.
    std::shared_ptr<Text> place(const std::string& attributes) {
        std::shared_ptr<Text> text = load(attributes);
        parent->addChild(text);
        return text;
    }

    // One frame of drawing the parent; the vertices it submitted.
    std::vector<tarn::Vertex> drawFrame() {
        // The batches of the previous frame are dropped, so the result holds the vertices of this
        // frame alone, in the order of submission.
        renderer.batches.clear();
        renderer.beginFrame();
        parent->render();
        renderer.endFrame();
        std::vector<tarn::Vertex> vertices;
        for (const auto& batch : renderer.batches) {
            vertices.insert(vertices.end(), batch.vertices.begin(), batch.vertices.end());
        }
        return vertices;
    }

    // Data sources are looked up by name and outlive a test, so the running test's name goes in
    // front to keep one test's values out of another's.
    std::string key(const std::string& name) const {
        return std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "." + name;
    }

    std::shared_ptr<TestFont> font = std::make_shared<TestFont>();
    std::shared_ptr<tarn::Font> previousDefault;
    tarn_test::RecordingRender renderer;
    std::shared_ptr<tarn::Node> parent = std::make_shared<tarn::Node>();
};

// --- Loading. ---

TEST_F(TextTest, LoadsItsAttributesAndTakesTheDefaultFontAtSetUp) {
    std::shared_ptr<Text> text =
        load("text='Hello' template='[{{text}}]' template_one='<{{text}}>' align='center' w='120' "
             "fontSize='12' dataSource='x'");
    EXPECT_EQ(text->getText(), "Hello");
    EXPECT_EQ(text->getTemplate(), "[{{text}}]");
    EXPECT_EQ(text->getSingularTemplate(), "<{{text}}>");
    EXPECT_EQ(text->getAlign(), Text::CENTER);
    // A width without a height is enough to make a fixed box; the missing height stays 0 in the
    // size.
    EXPECT_TRUE(text->isFixedSize());
    EXPECT_EQ(text->getSize(), glm::vec3(120.0f, 0.0f, 0.0f));
    EXPECT_EQ(text->getDataSourceKey(), "x");

    text->setup();
    EXPECT_EQ(text->getFont(), font);
    EXPECT_EQ(font->uploads, 1);
    // The node keeps its font when the default changes later.
    tarn::UiDefaults::instance().setFont(std::make_shared<TestFont>());
    text->onSetup();
    EXPECT_EQ(text->getFont(), font);
    // The second pass uploads again the font the node already has, so the count rises while the
    // font stays the same.
    EXPECT_EQ(font->uploads, 2);
}

TEST_F(TextTest, AlignAttributeNamesTheFourAlignmentsAndIgnoresOthers) {
    const struct {
        const char* value;
        Text::Align expected;
    } cases[] = {{"left", Text::LEFT},   {"right", Text::RIGHT}, {"center", Text::CENTER},
                 {"width", Text::WIDTH}, {"Right", Text::WIDTH}, {"", Text::WIDTH}};
    for (const auto& alignment : cases) {
        tinyxml2::XMLDocument document;
        document.Parse(("<text align='" + std::string(alignment.value) + "'/>").c_str());
        auto text = std::make_shared<Text>();
        // The node starts with WIDTH, so a value that is ignored shows as WIDTH left in place.
        // Names are case-sensitive: "Right" is not recognised and changes nothing.
        text->setAlign(Text::WIDTH);
        text->Node::load(document.RootElement());
        EXPECT_EQ(text->getAlign(), alignment.expected) << alignment.value;
    }
}

TEST_F(TextTest, HeightAloneAlsoMakesAFixedBoxAndTextWaitsForTheStage) {
    std::shared_ptr<Text> text = load("text='abc' h='30'");
    EXPECT_TRUE(text->isFixedSize());
    EXPECT_EQ(text->getSize(), glm::vec3(0.0f, 30.0f, 0.0f));
    // Not on stage: nothing is measured yet.
    EXPECT_EQ(text->getTextSize(), glm::vec2(0.0f));
    parent->addChild(text);
    // Entering the stage measures the text: 3 characters of 10 make 30, on one line of the font's
    // height. The box's own height of 30 plays no part in this.
    EXPECT_EQ(text->getTextSize(), glm::vec2(30.0f, TestFont::height));
}

// --- Values and templates. ---

struct FormatCase {
    // Becomes part of the test's name, for which gtest accepts letters, digits and underscores,
    // and has to be unique within the suite.
    const char* label;
    const char* textTemplate;
    Value value;
    const char* shown;
    // The template for a value of 1; empty for none.
    const char* singular = "";
};

// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const FormatCase& format, std::ostream* out) {
    *out << format.label;
}

// Filling a template needs neither a font nor a stage, so this fixture does without the set-up of
// TextTest.
class TextFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(TextFormat, FillsThePlaceholdersOfTheTemplate) {
    Text text;
    text.setTemplate(GetParam().textTemplate);
    // The singular template is chosen when it is not empty and the value is 1, be it the number or
    // the text "1". Values such as 0 and 11 take the ordinary template.
    text.setSingularTemplate(GetParam().singular);
    EXPECT_EQ(text.formatValue(GetParam().value), GetParam().shown);
}

// Time counts whole seconds, with fractions cut off, so 61.9 shows as 01:01. Hours appear from
// 3600 on: 3725 is 3600 + 2 * 60 + 5 and gives 01:02:05, while 3599 still gives 59:59.
// Placeholders are filled in a single pass, so a value that itself reads "{{time}}" stays as it
// is. An unknown lower-case name becomes empty, but "{{Text}}" does not count as a placeholder and
// is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFormat,
    testing::Values(
        FormatCase{"no_template_shows_the_value", "", Value(12), "12"},
        FormatCase{"prefix_and_text", "Score: {{text}}", Value(12), "Score: 12"},
        FormatCase{"minutes_and_seconds", "{{time}}", Value(75), "01:15"},
        FormatCase{"just_below_an_hour", "{{time}}", Value(3599), "59:59"},
        FormatCase{"one_hour", "{{time}}", Value(3600), "01:00:00"},
        FormatCase{"hours_minutes_seconds", "{{time}}", Value(3725), "01:02:05"},
        FormatCase{"time_of_a_number_text", "{{time}}", Value("75"), "01:15"},
        FormatCase{"time_of_a_real", "left {{time}}", Value(61.9), "left 01:01"},
        FormatCase{"time_of_no_number_is_empty", "[{{time}}]", Value("soon"), "[]"},
        FormatCase{"time_of_a_list_is_empty", "[{{time}}]", Value(Value::ARRAY), "[]"},
        FormatCase{"capital_letters_are_no_placeholder", "{{Text}}", Value(1), "{{Text}}"},
        FormatCase{"unknown_names_are_empty", "a{{value}}b{{text}}", Value(1), "ab1"},
        FormatCase{"inserted_text_is_not_searched_again", "{{text}}", Value("{{time}}"), "{{time}}"},
        FormatCase{"every_placeholder_is_replaced", "{{text}}/{{text}}", Value(2), "2/2"},
        FormatCase{"one_takes_the_singular", "Break {{text}} crates", Value(1), "Break 1 crate",
                   "Break {{text}} crate"},
        FormatCase{"one_as_text_takes_the_singular", "{{text}} moves", Value("1"), "1 move", "{{text}} move"},
        FormatCase{"other_counts_take_the_plural", "Break {{text}} crates", Value(0), "Break 0 crates",
                   "Break {{text}} crate"},
        FormatCase{"eleven_is_plural", "{{text}} moves", Value(11), "11 moves", "{{text}} move"},
        FormatCase{"one_without_a_singular_keeps_the_template", "x {{text}}", Value(1), "x 1"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.label); });

TEST_F(TextTest, BoundTemplateShowsTheNewValueOneDeliveryAfterTheChange) {
    tarn::DataSource* score = tarn::getDataSource(key("score"));
    score->setValue(Value(3));
    // This change is delivered before the text exists, so the text can show 3 only by reading the
    // source's current value when it is placed.
    dispatchEvents();
    std::shared_ptr<Text> text = place("template='Score: {{text}}' dataSource='" + key("score") + "'");
    EXPECT_EQ(text->getText(), "Score: 3");

    score->setValue(Value(12));
    EXPECT_EQ(text->getText(), "Score: 3");
    dispatchEvents();
    EXPECT_EQ(text->getText(), "Score: 12");
    // "Score: 12" has 9 characters of 10, and this size is right before anything is drawn.
    EXPECT_EQ(text->getTextSize(), glm::vec2(90.0f, TestFont::height));
    drawFrame();
    ASSERT_FALSE(font->built.empty());
    EXPECT_EQ(font->built.back().text, "Score: 12");
}

// A value with no whole number in it must not throw out of the event delivery.
TEST_F(TextTest, BoundTimeTemplateShowsNothingForAValueThatIsNoNumber) {
    tarn::DataSource* clock = tarn::getDataSource(key("clock"));
    std::shared_ptr<Text> text = place("template='Left: {{time}}' dataSource='" + key("clock") + "'");
    clock->setValue(Value(75));
    dispatchEvents();
    EXPECT_EQ(text->getText(), "Left: 01:15");
    // A valid time is on show when the bad value arrives, so the check below also makes sure that
    // 01:15 does not stay.
    clock->setValue(Value("later"));
    EXPECT_NO_THROW(dispatchEvents());
    EXPECT_EQ(text->getText(), "Left: ");
}

// --- Alignment. ---

struct AlignCase {
    const char* label;
    Text::Align align;
    float width;
    // "abcd" is 40 wide. In a node of 200, RIGHT gives 200 - 40 = 160 and CENTER (200 - 40) / 2 =
    // 80; in a node without width, RIGHT gives 0 - 40 = -40, so the text ends at the origin.
    float offsetX;
};

void PrintTo(const AlignCase& alignment, std::ostream* out) {
    *out << alignment.label;
}

class TextAlign : public TextTest, public testing::WithParamInterface<AlignCase> {};

// Without layout flags or a fixed box the node keeps its size, and the text is placed in it.
TEST_P(TextAlign, PlacesUnwrappedTextInTheNodesWidth) {
    auto text = std::make_shared<Text>();
    text->setFont(font);
    // A size set in code does not make a fixed box, unlike the w and h attributes, so the text
    // stays on one line.
    text->setSize(glm::vec2(GetParam().width, 0.0f));
    text->setAlign(GetParam().align);
    text->setText("abcd");
    parent->addChild(text);
    EXPECT_EQ(text->getOffset(), glm::vec3(GetParam().offsetX, 0.0f, 0.0f));
    EXPECT_EQ(text->getSize().x, GetParam().width);
    EXPECT_FALSE(text->isWrapped());

    drawFrame();
    ASSERT_NE(text->getDrawData(), nullptr);
    const float x = GetParam().offsetX;
    // The first glyph starts at the offset and the others follow 10 apart, which shows that the
    // offset reaches the drawn geometry and is not merely stored in the node.
    EXPECT_EQ(TestFont::glyphLefts(*text->getDrawData()), (std::vector<float>{x, x + 10, x + 20, x + 30}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextAlign,
    testing::Values(AlignCase{"left", Text::LEFT, 200.0f, 0.0f},
                    AlignCase{"right", Text::RIGHT, 200.0f, 160.0f},
                    AlignCase{"center", Text::CENTER, 200.0f, 80.0f},
                    AlignCase{"width_keeps_its_offset", Text::WIDTH, 200.0f, 0.0f},
                    AlignCase{"right_ends_at_the_origin_without_width", Text::RIGHT, 0.0f, -40.0f}),
    [](const testing::TestParamInfo<AlignCase>& info) { return std::string(info.param.label); });

// --- Wrapping in a fixed box. ---

struct WrapCase {
    const char* label;
    const char* align;
    const char* text;
    std::vector<std::string> lines;
    // Where each line is drawn and with what spacing after its spaces.
    std::vector<float> lineX;
    // Read with the index of a line, as lineX is, so both lists need as many entries as there are
    // lines.
    std::vector<float> spacing;
};

void PrintTo(const WrapCase& wrap, std::ostream* out) {
    *out << wrap.label;
}

class TextWrap : public TextTest, public testing::WithParamInterface<WrapCase> {};

// The box is 100 wide, the font 10 per character and 20 per line, its baseline 16 below a line's top.
TEST_P(TextWrap, BreaksAtSpacesAndDrawsEachLineOneLineHeightApart) {
    const WrapCase& wrap = GetParam();
    std::shared_ptr<Text> text = place("w='100' align='" + std::string(wrap.align) + "'");
    // The node is on stage already, so the text is wrapped by the time getLines() is asked, before
    // a frame is drawn.
    text->setText(wrap.text);
    EXPECT_TRUE(text->isWrapped());
    EXPECT_EQ(text->getLines(), wrap.lines);

    // Clearing the record leaves the builds of the coming frame: one per line, in line order.
    font->built.clear();
    drawFrame();
    ASSERT_EQ(font->built.size(), wrap.lines.size());
    for (size_t i = 0; i < wrap.lines.size(); ++i) {
        EXPECT_EQ(font->built[i].text, wrap.lines[i]);
        // The y given to the font is the line's baseline, not its top: 16 for the first line, then
        // 36 and 56.
        EXPECT_EQ(font->built[i].position,
                  glm::vec3(wrap.lineX[i], 16.0f + 20.0f * static_cast<float>(i), 0.0f))
            << "line " << i;
        EXPECT_EQ(font->built[i].spacing, wrap.spacing[i]) << "line " << i;
    }
}

// In the test font "one two" is 70 wide, "three four" 100 and "five six" 80. Adding the next word
// to the first or second line would pass 100.
const char* const kSentence = "one two three four five six";

// In a box of 100 the three lines of the sentence have 30, 0 and 20 to spare. Right alignment
// shifts a line by all of it, centring by half, giving 15, 0 and 10, and justifying adds it after
// the line's one space. "a b" is 30 wide, so its space grows by 70. "verylongword" is 120 wide and
// is not split; it gets a line of its own with no shift and no spacing.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextWrap,
    testing::Values(
        // "three four" is exactly as wide as the box and still fits.
        WrapCase{"left", "left", kSentence, {"one two", "three four", "five six"}, {0, 0, 0}, {0, 0, 0}},
        WrapCase{"right", "right", kSentence, {"one two", "three four", "five six"}, {30, 0, 20}, {0, 0, 0}},
        WrapCase{
            "center", "center", kSentence, {"one two", "three four", "five six"}, {15, 0, 10}, {0, 0, 0}},
        // Every line is stretched to the box by its spaces, the last one too.
        WrapCase{
            "justified", "width", kSentence, {"one two", "three four", "five six"}, {0, 0, 0}, {30, 0, 20}},
        WrapCase{"justified_line_without_spaces",
                 "width",
                 "a b verylongword",
                 {"a b", "verylongword"},
                 {0, 0},
                 {70, 0}},
        WrapCase{"a_longer_word_keeps_a_line",
                 "left",
                 "a verylongword b",
                 {"a", "verylongword", "b"},
                 {0, 0, 0},
                 {0, 0, 0}},
        // Only the last line counts against the box: "cd ef" fits after a line break of the text.
        WrapCase{"line_breaks_of_the_text_stay",
                 "left",
                 "abcdefgh\ncd ef gh",
                 {"abcdefgh", "cd ef gh"},
                 {0, 0},
                 {0, 0}},
        WrapCase{"double_spaces_make_empty_words", "left", "ab  cd", {"ab  cd"}, {0}, {0}}),
    [](const testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.label); });

// --- Layout against the parent. ---

TEST_F(TextTest, CenterParentTakesTheTextsSizeAndCentresItOnItsBaseline) {
    // The node takes the text's size, 4 * 10 by 20, and the requested right alignment gives way to
    // LEFT. The position is the parent's centre, 300 / 2 and 200 / 2, and the anchor is half the
    // node's size. The offset of 16 leads from the top of the line down to its baseline.
    std::shared_ptr<Text> text = place("text='abcd' align='right' centerParent='1'");
    EXPECT_EQ(text->getAlign(), Text::LEFT);
    EXPECT_EQ(text->getSize(), glm::vec3(40.0f, 20.0f, 0.0f));
    EXPECT_EQ(text->getOffset(), glm::vec3(0.0f, TestFont::baseline, 0.0f));
    EXPECT_EQ(text->getPosition(), glm::vec3(150.0f, 100.0f, 0.0f));
    EXPECT_EQ(text->getAnchor(), glm::vec3(20.0f, 10.0f, 0.0f));
}

TEST_F(TextTest, ParentAlignmentPlacesTheTextsOwnSize) {
    // The text is 40 x 20 in a parent of 300 x 200. Right is 300 - 40 = 260, the horizontal centre
    // (300 - 40) / 2 = 130, the bottom 200 - 20 = 180 and the vertical centre (200 - 20) / 2 = 90.
    // The two cases placed vertically also get an offset of 16 down to the baseline; the first
    // case has none.
    const struct {
        const char* attributes;
        Text::Align align;
        glm::vec3 position;
        glm::vec3 offset;
    } cases[] = {
        {"parentAlign='right'", Text::LEFT, {260, 0, 0}, {0, 0, 0}},
        {"parentAlign='center' parentVAlign='bottom'", Text::LEFT, {130, 180, 0}, {0, 16, 0}},
        // Only vertical placement: the alignment stays, against the node's width of 0.
        {"parentVAlign='center' align='right'", Text::RIGHT, {0, 90, 0}, {-40, 16, 0}},
    };
    for (const auto& layout : cases) {
        std::shared_ptr<Text> text = place(std::string("text='abcd' ") + layout.attributes);
        EXPECT_EQ(text->getAlign(), layout.align) << layout.attributes;
        EXPECT_EQ(text->getSize(), glm::vec3(40.0f, 20.0f, 0.0f)) << layout.attributes;
        EXPECT_EQ(text->getPosition(), layout.position) << layout.attributes;
        EXPECT_EQ(text->getOffset(), layout.offset) << layout.attributes;
    }
}

TEST_F(TextTest, FillParentWrapsInTheParentsWidth) {
    // The size has to be set before the text is added, because the lines are broken on entering
    // the stage. "aa bb" is 50 wide and fits into 60, while "aa bb cc" would need 80.
    parent->setSize(glm::vec2(60.0f, 200.0f));
    std::shared_ptr<Text> text = place("fillParent='1' text='aa bb cc'");
    EXPECT_EQ(text->getSize(), glm::vec3(60.0f, 200.0f, 0.0f));
    EXPECT_EQ(text->getLines(), (std::vector<std::string>{"aa bb", "cc"}));
}

// --- The cached geometry. ---

TEST_F(TextTest, BuildsItsGeometryOnceAndAgainOnlyWhenTextFontOrLayoutChange) {
    // "aaa bbb ccc" is 110 wide and fits into 200, so at first the text is one line and needs one
    // build.
    parent->setSize(glm::vec2(200.0f, 100.0f));
    std::shared_ptr<Text> text = place("fillParent='1' text='aaa bbb ccc'");
    text->setFont(font);
    drawFrame();
    drawFrame();
    drawFrame();
    EXPECT_EQ(font->built.size(), 1u) << "one line, built once for three frames";

    // A layout that comes out the same keeps the geometry.
    text->exitStage();
    text->enterStage();
    drawFrame();
    EXPECT_EQ(font->built.size(), 1u);

    text->setText("aaa bbb");
    drawFrame();
    drawFrame();
    ASSERT_EQ(font->built.size(), 2u);
    EXPECT_EQ(font->built.back().text, "aaa bbb");

    // A narrower parent wraps the text differently at the next layout.
    parent->setSize(glm::vec2(50.0f, 100.0f));
    text->exitStage();
    text->enterStage();
    drawFrame();
    // "aaa bbb" is 70 wide and no longer fits into 50, so it breaks in two. The two new builds
    // follow the two earlier ones, at index 2 and 3.
    ASSERT_EQ(font->built.size(), 4u);
    EXPECT_EQ(font->built[2].text, "aaa");
    EXPECT_EQ(font->built[3].text, "bbb");

    auto other = std::make_shared<TestFont>();
    // A new font makes the geometry stale although text and lines stay the same. Both lines are
    // built in it once for the two frames, and the old font gets no more work.
    text->setFont(other);
    drawFrame();
    drawFrame();
    EXPECT_EQ(font->built.size(), 4u);
    EXPECT_EQ(other->built.size(), 2u);
}

// A bound value that shows as the text already shown (the same value again, or another kind that
// reads the same) is neither measured, wrapped nor built again; a value that shows differently is.
TEST_F(TextTest, AValueShownAsTheCurrentTextIsNotLaidOutAgain) {
    const struct {
        const char* label;
        const char* attributes;
    } cases[] = {
        {"one_line_template", "template='Moves: {{text}}'"},
        {"wrapped_in_a_box", "w='70' template='Score {{text}} of the level'"},
    };
    for (const auto& bound : cases) {
        tarn::DataSource* source = tarn::getDataSource(key(bound.label));
        source->setValue(Value(12));
        dispatchEvents();
        std::shared_ptr<Text> text =
            place(std::string(bound.attributes) + " dataSource='" + key(bound.label) + "'");
        // The first frame builds the geometry, so the counts to compare with are taken after it.
        const std::vector<tarn::Vertex> shown = drawFrame();
        const int measures = font->measures;
        const size_t builds = font->built.size();

        for (const Value& same : {Value(12), Value("12")}) {
            source->setValue(same);
            dispatchEvents();
            EXPECT_EQ(drawFrame().size(), shown.size()) << bound.label;
        }
        EXPECT_EQ(font->measures, measures) << bound.label;
        EXPECT_EQ(font->built.size(), builds) << bound.label;

        // The counterpart shows that the counters do react: 345 reads differently from 12, so the
        // text has to be measured and built again.
        source->setValue(Value(345));
        dispatchEvents();
        drawFrame();
        EXPECT_NE(text->getText().find("345"), std::string::npos) << bound.label;
        EXPECT_GT(font->measures, measures) << bound.label;
        EXPECT_GT(font->built.size(), builds) << bound.label;
        // drawFrame() draws whatever is below the parent, so this text has to go before the next
        // case takes its counts.
        parent->removeChild(text);
    }
}

// A text that wrapped once and then changes never draws the lines of its old text: emptied (in code
// or by a NIL source) it draws nothing, and a new text that cannot be wrapped (the box has no width
// left) is drawn as it is.
TEST_F(TextTest, AChangedWrappedTextNeverDrawsTheOldLines) {
    const struct {
        const char* label;
        // Gets the node and its source, since a change may come from either side. A change made
        // through the source has to dispatch the events itself, because the checks follow
        // directly.
        std::function<void(Text&, tarn::DataSource&)> change;
        const char* text;
        // Glyph quads drawn afterwards.
        size_t glyphs;
    } cases[] = {
        {"set_empty", [](Text& text, tarn::DataSource&) { text.setText(""); }, "", 0},
        {"source_becomes_nil",
         [](Text&, tarn::DataSource& source) {
             source.setValue(Value());
             dispatchEvents();
         },
         "", 0},
        {"new_text_in_a_box_of_no_width",
         [](Text& text, tarn::DataSource&) {
             // The order matters: the width goes first, so that the new text finds no room to be
             // wrapped in.
             text.setSize(glm::vec2(0.0f, 50.0f));
             text.setText("x y");
         },
         "x y", 2},
    };
    for (const auto& changing : cases) {
        tarn::DataSource* words = tarn::getDataSource(key(changing.label));
        words->setValue(Value("aaa bbb ccc ddd"));
        dispatchEvents();
        std::shared_ptr<Text> text = place("w='50' dataSource='" + key(changing.label) + "'");
        ASSERT_TRUE(text->isWrapped()) << changing.label;
        // Two words would take 70 of the 50 available, so each of the four words has its own line.
        // That makes 12 letters with 4 vertices each; the spaces at the breaks add none.
        ASSERT_EQ(drawFrame().size(), 4u * 12u) << changing.label;

        changing.change(*text, *words);
        EXPECT_EQ(text->getText(), changing.text) << changing.label;
        // "x y" has three characters but two quads, because its space draws nothing. Any leftover
        // of the old lines would raise the count towards 48.
        EXPECT_EQ(drawFrame().size(), 4u * changing.glyphs) << changing.label;
        parent->removeChild(text);
    }
}

// --- Bound to the selected player's values. ---

class TextPlayerTest : public tarn_test::ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        previousDefault = tarn::UiDefaults::instance().font;
        // The text in this fixture's test is given no font of its own, so it depends on this
        // default when it is added to the stage.
        tarn::UiDefaults::instance().setFont(std::make_shared<TestFont>());
    }
    void TearDown() override {
        tarn::UiDefaults::instance().setFont(previousDefault);
        ProfileTest::TearDown();
    }
    std::shared_ptr<tarn::Font> previousDefault;
};

TEST_F(TextPlayerTest, GoldFollowsTheSelectedPlayer) {
    tarn::UserManager& players = start();
    players.addUser("ann");
    // Adding a player also selects it, so this is the player just added. Bob comes second and is
    // the one selected when the text is bound.
    tarn::User* ann = players.getSelectedUser();
    ann->getResourceCounter("gold").setAmount(5);
    players.addUser("bob");
    tarn::User* bob = players.getSelectedUser();
    bob->getResourceCounter("gold").setAmount(40);
    // The changes so far are delivered before the text exists, so the 40 has to be read when the
    // text enters the stage.
    dispatchEvents();

    auto root = std::make_shared<tarn::Node>();
    root->enterStage();
    auto text = std::make_shared<Text>();
    text->setTemplate("{{text}} gold");
    // The key names no player. It stands for the gold of whoever is selected, and the text has to
    // move to another counter when the selection changes.
    text->setDataSource("@resources.gold");
    root->addChild(text);
    EXPECT_EQ(text->getText(), "40 gold");

    // Bob's 40 less 15 is 25, which reaches the text through the counter's change once events are
    // dispatched.
    bob->getResourceCounter("gold").addAmount(-15);
    dispatchEvents();
    EXPECT_EQ(text->getText(), "25 gold");

    // Ann's amount has not changed since the text was bound, so no change of a counter can bring
    // the 5; the switch of player alone has to update the text.
    players.selectUser(ann);
    dispatchEvents();
    EXPECT_EQ(text->getText(), "5 gold");
}

} // namespace
