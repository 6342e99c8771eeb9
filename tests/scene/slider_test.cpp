// The slider: its default parts and key placement, pointer drags through the scene's routing, and its
// exchange of values with the bound data source.

#include "core/DataSource.h"
#include "core/Event.h"
#include "core/EventManager.h"
#include "core/Value.h"
#include "scene/Image.h"
#include "scene/Scene.h"
#include "scene/Slider.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

using tarn::EventManager;
using tarn::Slider;
using tarn::Value;

// The slider of one scene-file element, loaded as the node factory loads it.
std::shared_ptr<Slider> loadSlider(const std::string& xml) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    auto slider = std::make_shared<Slider>();
    slider->load(document.RootElement());
    return slider;
}

glm::vec2 keyCentre(const Slider& slider) {
    return glm::vec2(slider.getKey()->getPosition());
}

// Counts the change events of one source as they are delivered.
struct ChangeCounter {
    explicit ChangeCounter(tarn::DataSource* source) {
        registration = EventManager::instance().addCallback(source, typeid(tarn::DataSource::ChangedEvent),
                                                            [this](tarn::Event*) { ++changes; });
    }
    ~ChangeCounter() { EventManager::instance().removeRegistration(registration); }
    int changes = 0;
    tarn::RegistrationId registration = 0;
};

class SliderTest : public testing::Test {
protected:
    void SetUp() override {
        EventManager::instance().dispatch();
        scene = std::make_shared<tarn::Scene>(nullptr);
        scene->setSize({400, 400});
        scene->setup();
        scene->enterStage();
    }
    void TearDown() override { EventManager::instance().dispatch(); }

    // A slider in the scene, on the stage.
    std::shared_ptr<Slider> place(const std::string& xml) {
        auto slider = loadSlider(xml);
        scene->addChild(slider);
        return slider;
    }

    std::shared_ptr<tarn::Scene> scene;
};

// Without children a slider builds a grey bar of its size and a green square key as thick as the bar,
// whose centre travels from half the thickness to the length less half the thickness.
TEST_F(SliderTest, DefaultPartsAndTheKeyAtBothEnds) {
    struct Case {
        const char* xml;
        glm::vec2 bar;
        glm::vec2 key;
        glm::vec2 atMinimum;
        glm::vec2 atMaximum;
    };
    const Case cases[] = {
        {"<slider w='200' h='20'/>", {200, 20}, {20, 20}, {10, 10}, {190, 10}},
        {"<slider w='20' h='200' orientation='vertical'/>", {20, 200}, {20, 20}, {10, 10}, {10, 190}},
        {"<slider w='200' h='20' min='-5' max='5'/>", {200, 20}, {20, 20}, {10, 10}, {190, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        auto slider = loadSlider(c.xml);
        auto back = std::dynamic_pointer_cast<tarn::Image>(slider->findChild("back", false));
        ASSERT_TRUE(back);
        EXPECT_EQ(glm::vec2(back->getSize()), c.bar);
        EXPECT_EQ(back->getColor().value, 0xA0A0A0A0u);
        ASSERT_NE(slider->getKey(), nullptr);
        EXPECT_EQ(slider->getKey()->getParent(), slider) << "the key is one of the children";
        EXPECT_EQ(glm::vec2(slider->getKey()->getSize()), c.key);
        EXPECT_EQ(slider->getKey()->getColor().value, 0xFFAAD696u);

        slider->setValue(slider->getMinimum());
        slider->setValue(slider->getMaximum());
        EXPECT_EQ(keyCentre(*slider), c.atMaximum);
        slider->setValue(slider->getMinimum());
        EXPECT_EQ(keyCentre(*slider), c.atMinimum);
    }
}

// A press takes the value under the pointer and captures it; moves anywhere drag the key and hold
// the value at the ends; the release ends the drag. Every change reaches the bound source.
TEST_F(SliderTest, PressAndDragThroughTheScene) {
    tarn::DataSource* source = tarn::getDataSource("slider_test.volume");
    auto slider = place("<slider w='200' h='20' dataSource='slider_test.volume'/>");
    int pressesPosted = 0;
    EventManager::instance().addCallback(slider.get(), typeid(tarn::MouseDownEvent),
                                         [&](tarn::Event*) { ++pressesPosted; });

    scene->pointerDown({110, 10});
    EXPECT_FLOAT_EQ(slider->getValue(), 100.0f / 180.0f);
    EXPECT_FLOAT_EQ(source->value.asFloat(), 100.0f / 180.0f);
    EXPECT_FLOAT_EQ(keyCentre(*slider).x, 110.0f);
    EXPECT_TRUE(slider->isDragging());
    EXPECT_EQ(scene->getCaptureNode(), slider);

    struct Move {
        glm::vec2 point;
        float value;
    };
    const Move moves[] = {{{55, 300}, 45.0f / 180.0f}, {{-80, 10}, 0.0f}, {{900, -40}, 1.0f}};
    for (const Move& move : moves) {
        scene->pointerMove(move.point);
        EXPECT_FLOAT_EQ(slider->getValue(), move.value) << move.point.x;
        EXPECT_FLOAT_EQ(source->value.asFloat(), move.value) << move.point.x;
    }

    scene->pointerUp({30, 10});
    EXPECT_FLOAT_EQ(slider->getValue(), 1.0f) << "the release changes nothing";
    EXPECT_FALSE(slider->isDragging());
    EXPECT_EQ(scene->getCaptureNode(), nullptr);
    scene->pointerMove({30, 10});
    EXPECT_FLOAT_EQ(slider->getValue(), 1.0f) << "moves after the release do not drag";

    EventManager::instance().dispatch();
    EXPECT_EQ(pressesPosted, 0) << "the slider takes the press without posting it";
    EXPECT_FLOAT_EQ(slider->getValue(), 1.0f) << "the echoes of its own writes change nothing";
}

// The source sets the value, limited to the range; a limited value is written back.
TEST_F(SliderTest, TakesItsSourceValueWithinTheRange) {
    tarn::DataSource* source = tarn::getDataSource("slider_test.level");
    source->setValue(Value(5));
    EventManager::instance().dispatch();
    auto slider = place("<slider w='200' h='20' dataSource='slider_test.level'/>");
    EXPECT_FLOAT_EQ(slider->getValue(), 1.0f);
    EXPECT_EQ(source->value, Value(1.0f));
    EXPECT_EQ(keyCentre(*slider), glm::vec2(190, 10));

    source->setValue(Value("0.25"));
    EventManager::instance().dispatch();
    EXPECT_FLOAT_EQ(slider->getValue(), 0.25f);
    EXPECT_EQ(keyCentre(*slider), glm::vec2(55, 10));
}

// A value that is not a number is refused: it would differ from itself, and each echo of its write
// would be written again.
TEST_F(SliderTest, IgnoresAValueThatIsNotANumber) {
    tarn::DataSource* source = tarn::getDataSource("slider_test.nan");
    source->setValue(Value(0.5));
    EventManager::instance().dispatch();
    // Heard before the slider. Past 50 changes it unbinds the slider, so that an endless exchange
    // shows as a count rather than a hang.
    int changes = 0;
    std::shared_ptr<Slider> slider;
    const tarn::RegistrationId watch = EventManager::instance().addCallback(
        source, typeid(tarn::DataSource::ChangedEvent), [&](tarn::Event*) {
            if (++changes > 50) {
                slider->setDataSource("");
            }
        });
    slider = place("<slider w='200' h='20' dataSource='slider_test.nan'/>");
    EventManager::instance().dispatch();
    changes = 0;

    source->setValue(Value(std::numeric_limits<double>::quiet_NaN()));
    EventManager::instance().dispatch();
    EXPECT_EQ(changes, 1) << "only the source's own change";
    EXPECT_FLOAT_EQ(slider->getValue(), 0.5f);
    EXPECT_EQ(keyCentre(*slider), glm::vec2(100, 10));
    EventManager::instance().removeRegistration(watch);
}

// Ranges and shapes that leave nothing to divide by: the key rests at its start, a press keeps the
// value, and nothing that is not a number reaches the source.
TEST_F(SliderTest, EmptyRangeOrNoRoomForTheKeyGiveNumbers) {
    struct Case {
        const char* xml;
        float pressX;
        float value;
        glm::vec2 key;
    };
    const Case cases[] = {
        {"<slider w='200' h='20' min='3' max='3' dataSource='slider_test.flat'/>", 150, 3, {10, 10}},
        {"<slider w='20' h='20' dataSource='slider_test.flat'/>", 10, 0, {10, 10}},
        {"<slider w='20' h='20' dataSource='slider_test.flat'/>", 15, 0, {10, 10}},
        {"<slider w='20' h='20' orientation='vertical' dataSource='slider_test.flat'/>", 15, 0, {10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        tarn::getDataSource("slider_test.flat")->setValue(Value(0.0));
        EventManager::instance().dispatch();
        auto slider = place(c.xml);
        scene->pointerDown({c.pressX, 15});
        scene->pointerUp({c.pressX, 15});
        EventManager::instance().dispatch();
        EXPECT_FLOAT_EQ(slider->getValue(), c.value);
        EXPECT_FALSE(std::isnan(tarn::getDataSource("slider_test.flat")->value.asFloat()));
        EXPECT_EQ(keyCentre(*slider), c.key);
        scene->removeChild(slider);
    }
}

// A slider whose own children carry no key still takes values; one bound to no key writes nowhere.
TEST_F(SliderTest, WithoutKeyOrSourceItStillTakesValues) {
    ChangeCounter unnamed(tarn::getDataSource(""));
    auto slider = std::make_shared<Slider>();
    slider->setSize({200, 20});
    slider->addChild(std::make_shared<tarn::Node>());
    scene->addChild(slider);

    scene->pointerDown({110, 10});
    scene->pointerMove({200, 10});
    scene->pointerUp({200, 10});
    slider->setValue(0.25f);
    EventManager::instance().dispatch();

    EXPECT_FLOAT_EQ(slider->getValue(), 0.25f);
    EXPECT_EQ(slider->getKey(), nullptr);
    EXPECT_EQ(unnamed.changes, 0) << "nothing written to the source of the empty key";
}

} // namespace
