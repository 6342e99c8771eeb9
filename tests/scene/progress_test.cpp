// The progress bar's clip and the variant container's choice of children, both fed by their bound
// data source.

#include "ImageFixture.h"

#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/Value.h"
#include "scene/Progress.h"
#include "scene/VariantContainer.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using tarn::Rect;
using tarn::Value;
using Attributes = std::map<std::string, Value>;

// Bars built here go through the same steps a loaded scene would give them, and their clips are
// read back from the batches collected by the inherited renderer.
class ProgressBar : public tarn_test::ImageFixture {
protected:
    // A 100 x 20 bar showing the fixture picture, placed at (10, 5).
    std::shared_ptr<tarn::Progress> makeBar(const Attributes& extra) {
        Attributes attributes{{"filename", Value("quadrants40x20.png")},
                              {"x", Value("10")},
                              {"y", Value("5")},
                              {"w", Value("100")},
                              {"h", Value("20")}};
        // Assignment by key lets a test replace one of the defaults above as well as add
        // attributes such as value or dataSource.
        for (const auto& attribute : extra) {
            attributes[attribute.first] = attribute.second;
        }
        auto bar = std::make_shared<tarn::Progress>();
        // The attributes must be in place before the stage is entered, because a bound bar reads
        // its source on entry and needs to know the key by then.
        bar->loadAttributes(attributes);
        bar->setup();
        bar->enterStage();
        return bar;
    }

    // The clip of the one batch a drawing of the bar submits.
    Rect drawnClip(const std::shared_ptr<tarn::Progress>& bar) {
        drawFrame(bar);
        EXPECT_EQ(renderer.batches.size(), 1u);
        // EXPECT_EQ records a failure and carries on, so the empty list has to be caught before
        // batches[0] is read.
        if (renderer.batches.empty()) {
            return Rect();
        }
        // A clip of width 0 still has to be an enabled clip: with clipping off, a bar at zero
        // would show the whole picture.
        EXPECT_TRUE(renderer.batches[0].clipEnabled);
        return renderer.batches[0].clip;
    }
};

// The picture is cut at the fraction of the width, from the left edge and over the full height; the
// clip is never narrower than nothing.
TEST_F(ProgressBar, ClipsThePictureAtItsValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        // Without a value setValue is not called, so that case tests the bar's own starting value.
        std::optional<float> value;
        float clipWidth;
    };
    // The bar is 100 wide, so 0.25 gives 25 and 1.5 gives 150: the width is limited at the bottom
    // but not at the top.
    const Case cases[] = {
        {"no value: half", std::nullopt, 50},
        {"a quarter", 0.25f, 25},
        {"whole", 1.0f, 100},
        {"above one: whole and wider", 1.5f, 150},
        {"zero: nothing", 0.0f, 0},
        {"negative: nothing", -0.5f, 0},
        {"not a number: nothing", nan, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new bar, so no value is left over from the case before.
        auto bar = makeBar({});
        if (c.value) {
            bar->setValue(*c.value);
        }
        EXPECT_EQ(drawnClip(bar), Rect(10, 5, c.clipWidth, 20));
    }
}

TEST_F(ProgressBar, FollowsItsBoundSourceFromEntryOn) {
    tarn::DataSource* source = tarn::getDataSource("progress_test.fraction");
    // The change is delivered before the bar exists, so the bar can learn 0.25 only by reading the
    // source when it enters the stage.
    source->setValue(Value("0.25"));
    tarn::EventManager::instance().dispatch();

    // Both a loaded value and a source are given; a clip of 25 rather than 90 shows that the
    // source wins.
    auto bar = makeBar({{"value", Value("0.9")}, {"dataSource", Value("progress_test.fraction")}});
    EXPECT_EQ(drawnClip(bar), Rect(10, 5, 25, 20)) << "a decimal text read at entry";

    // Setting the source only queues a change event, so a drawing before the dispatch still shows
    // the old quarter.
    source->setValue(Value(0.75));
    EXPECT_EQ(drawnClip(bar), Rect(10, 5, 25, 20)) << "changes arrive with the delivery";
    tarn::EventManager::instance().dispatch();
    EXPECT_EQ(drawnClip(bar), Rect(10, 5, 75, 20));

    auto unbound = makeBar({{"value", Value("0.9")}});
    EXPECT_EQ(drawnClip(unbound), Rect(10, 5, 90, 20)) << "the loaded value";
}

class VariantContainerTest : public testing::Test {
protected:
    // Children named "", "1", "2", "2" and "2.000000", all visible as loaded.
    std::shared_ptr<tarn::VariantContainer> makeContainer(const std::string& key) {
        auto container = std::make_shared<tarn::VariantContainer>();
        // An empty key leaves the dataSource attribute out altogether, which gives the unbound
        // container.
        container->loadAttributes(key.empty() ? Attributes{} : Attributes{{"dataSource", Value(key)}});
        // The repeated 2 checks that every match is shown, and 2.000000 is there to be told apart
        // from it.
        for (const char* name : {"", "1", "2", "2", "2.000000"}) {
            auto child = std::make_shared<tarn::Node>();
            child->setName(name);
            container->addChild(child);
        }
        container->setup();
        container->enterStage();
        return container;
    }

    // A multiset keeps duplicates and ignores child order, so two visible children of one name
    // count as two.
    static std::multiset<std::string> visibleNames(const tarn::Node& container) {
        std::multiset<std::string> names;
        for (const auto& child : container.getChildren()) {
            if (child->isVisible()) {
                names.insert(child->getName());
            }
        }
        return names;
    }
};

// The bound value's text picks the children: every child of that name, and no other.
TEST_F(VariantContainerTest, ShowsTheChildrenNamedByTheValue) {
    struct Case {
        const char* name;
        Value value;
        std::multiset<std::string> visible;
    };
    const Case cases[] = {
        {"INTEGER 2: both children named 2", Value(2), {"2", "2"}},
        {"REAL 2: six decimals", Value(2.0), {"2.000000"}},
        {"STRING", Value("1"), {"1"}},
        {"no such child: none", Value("7"), {}},
        {"NIL: the nameless child", Value(), {""}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own key, since a source still holds the text 1 at the end of its
        // case and the NIL case needs one that was never set.
        const std::string key = "variant_test.mode" + std::to_string(index++);
        if (!c.value.isNil()) {
            tarn::getDataSource(key)->setValue(c.value);
        }
        // Nothing has been dispatched since the value was set, so the first choice has to come
        // from entering the stage.
        auto container = makeContainer(key);
        EXPECT_EQ(visibleNames(*container), c.visible) << "at entry";

        // Where 1 was hidden at entry, this also shows that a hidden child can come back.
        tarn::getDataSource(key)->setValue(Value("1"));
        tarn::EventManager::instance().dispatch();
        EXPECT_EQ(visibleNames(*container), (std::multiset<std::string>{"1"})) << "after a change";
    }
}

TEST_F(VariantContainerTest, UnboundKeepsItsChildrenAsLoaded) {
    auto container = makeContainer("");
    EXPECT_EQ(visibleNames(*container), (std::multiset<std::string>{"", "1", "2", "2", "2.000000"}));
    EXPECT_FALSE(container->isListening());
}

} // namespace
