#include "actions/ActionManager.h"
#include "core/Application.h"
#include "core/EventManager.h"
#include "core/Keys.h"
#include "core/ResourceCache.h"
#include "core/Scheduler.h"
#include "render/RecordingRender.h"
#include "render/VertexData.h"
#include "render/fonts/TTFFont.h"
#include "scene/Image.h"
#include "scene/Image9.h"
#include "scene/Sprite.h"
#include "scene/Text.h"
#include "screens/DemoScene.h"
#include "screens/PlayScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::Image;
using tarn::Node;

class DesignApp : public tarn::Application {
public:
    explicit DesignApp(glm::vec2 size) : size(size) {}
    glm::vec2 designSize() override { return size; }
    void setup() override {}

private:
    glm::vec2 size;
};

// The demo reads the real data folder through the process-wide resource cache, with a recording
// renderer that makes its textures and sees what it draws.
class DemoSceneTest : public testing::Test {
protected:
    void SetUp() override {
        reset();
        cache.setRenderer(&renderer);
        tarn::BaseRender::setCurrent(&renderer);
    }
    void TearDown() override {
        scene.reset();
        tarn::BaseRender::setCurrent(nullptr);
        reset();
    }

    void open() {
        scene = std::make_shared<DemoScene>(&app);
        scene->setup();
        scene->enterStage();
        // The pointer meets the nodes where the last frame drew them.
        renderer.beginFrame();
        scene->render();
        renderer.endFrame();
    }

    // The frame's passes that move things: scheduled timers, then actions, then events.
    void advance(float seconds) {
        tarn::Scheduler::instance().update(seconds);
        tarn::ActionManager::instance()->update(seconds);
        tarn::EventManager::instance().dispatch();
    }

    std::shared_ptr<Node> node(const std::string& name) {
        std::shared_ptr<Node> found = scene->findNode(name);
        EXPECT_TRUE(found) << "no node named " << name;
        return found;
    }

    float panelY() { return node("panel")->getPosition().y; }

    DesignApp app{{1920.0f, 1080.0f}};
    tarn_test::RecordingRender renderer;
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    std::shared_ptr<DemoScene> scene;

private:
    void reset() {
        cache.clearFrames();
        cache.clearXmlCache();
        cache.setSearchPaths({});
        cache.setRenderer(nullptr);
    }
};

// Every node of the subtree, parents before children.
void collect(const std::shared_ptr<Node>& root, std::vector<std::shared_ptr<Node>>& nodes) {
    for (const std::shared_ptr<Node>& child : root->getChildren()) {
        nodes.push_back(child);
        collect(child, nodes);
    }
}

std::vector<std::string> childNames(const std::shared_ptr<Node>& parent) {
    std::vector<std::string> names;
    for (const std::shared_ptr<Node>& child : parent->getChildren()) {
        names.push_back(child->getName());
    }
    return names;
}

TEST_F(DemoSceneTest, TakesTheApplicationsDesignSizeWhateverTheFileSays) {
    for (glm::vec2 design : {glm::vec2(1920.0f, 1080.0f), glm::vec2(1024.0f, 768.0f)}) {
        SCOPED_TRACE(testing::Message() << design.x << " x " << design.y);
        DesignApp sized(design);
        auto demo = std::make_shared<DemoScene>(&sized);
        EXPECT_EQ(glm::vec2(demo->getSize()), design);
        EXPECT_EQ(glm::vec2(demo->getPosition()), glm::vec2(0.0f));
    }
}

TEST_F(DemoSceneTest, LoadsItsTreeWithEveryPictureFound) {
    open();
    EXPECT_EQ(scene->getScenePath(), "data/scenes/demo.sg.xml");
    EXPECT_EQ(childNames(scene), (std::vector<std::string>{"background", "header", "panel", "Panel", "Play",
                                                           "musicLabel", "musicVolume", "muteMusic", "muteLabel", "title", "clock"}));
    EXPECT_EQ(node("header")->getChildren().size(), 5u);

    // The background is a picture file of its own, stretched over the design area.
    auto background = std::dynamic_pointer_cast<Image>(node("background"));
    ASSERT_TRUE(background);
    EXPECT_EQ(glm::vec2(background->getSize()), glm::vec2(1920.0f, 1080.0f));
    const std::shared_ptr<tarn::Texture> atlas = cache.getFrame("demo_panel").getTexture();
    ASSERT_TRUE(atlas);
    EXPECT_NE(background->getSourceFrame().getTexture(), atlas);

    // A misspelt sprite or a missing file would leave an image without a picture. (The controls'
    // plain looks are coloured quads without one.)
    std::vector<std::shared_ptr<Node>> nodes{background, node("panel")};
    collect(node("header"), nodes);
    collect(node("panel"), nodes);
    int images = 0;
    for (const std::shared_ptr<Node>& each : nodes) {
        auto image = std::dynamic_pointer_cast<Image>(each);
        if (!image) {
            continue;
        }
        ++images;
        SCOPED_TRACE(image->getName());
        const tarn::SpriteFrame& source = image->getSourceFrame();
        ASSERT_TRUE(source.getTexture());
        EXPECT_GT(source.getSize().x, 0.0f);
        EXPECT_GT(source.getSize().y, 0.0f);
        if (image != background) {
            EXPECT_EQ(source.getTexture(), atlas) << "every sprite shares the atlas texture";
        }
    }
    EXPECT_EQ(images, 13);
}

TEST_F(DemoSceneTest, PanelIsANinePatchFromTheAtlasWithAnOpenState) {
    open();
    auto panel = std::dynamic_pointer_cast<tarn::Image9>(node("panel"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->getCorner(), 24.0f);
    EXPECT_EQ(panel->getDisplayedFrame().mesh->vertices.size(), 16u);
    const tarn::NodeState* open = panel->findState("open");
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->hasPosition);
    EXPECT_EQ(glm::vec2(open->position), glm::vec2(360.0f, 300.0f));
    // Closed, the panel waits below the screen.
    EXPECT_GE(panelY(), 1080.0f);
}

TEST_F(DemoSceneTest, TrimmedStarSitsAtItsOffsetInsideItsNode) {
    open();
    auto star = std::dynamic_pointer_cast<Image>(node("star"));
    ASSERT_TRUE(star);
    // A 64 x 64 sprite trimmed to 48 x 48 at (8, 8), shown at 256 x 256: four times each.
    EXPECT_EQ(star->getSourceFrame().getSize(), glm::vec2(64.0f, 64.0f));
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const tarn::Vertex& vertex : star->getDisplayedFrame().mesh->vertices) {
        minX = std::min(minX, vertex.x), maxX = std::max(maxX, vertex.x);
        minY = std::min(minY, vertex.y), maxY = std::max(maxY, vertex.y);
    }
    EXPECT_FLOAT_EQ(minX, 32.0f);
    EXPECT_FLOAT_EQ(minY, 32.0f);
    EXPECT_FLOAT_EQ(maxX, 224.0f);
    EXPECT_FLOAT_EQ(maxY, 224.0f);
}

TEST_F(DemoSceneTest, StarPulsesByItsActionFileForEver) {
    open();
    std::shared_ptr<Node> star = node("star");
    EXPECT_EQ(star->getActionFile(), "data/actions/pulse.xml");
    // Swells to 1.16 over 0.6 s while warming to FFD9A0, then settles back over 0.6 s; and again.
    struct Moment {
        float after;
        float scale;
        float blue;
    };
    const Moment moments[] = {
        {0.3f, 1.08f, 0xD0},
        {0.3f, 1.16f, 0xA0},
        {0.6f, 1.0f, 0xFF},
        {0.3f, 1.08f, 0xD0},
    };
    float elapsed = 0.0f;
    for (const Moment& moment : moments) {
        advance(moment.after);
        elapsed += moment.after;
        SCOPED_TRACE(testing::Message() << "after " << elapsed << " s");
        EXPECT_NEAR(star->getScale().x, moment.scale, 1e-3f);
        EXPECT_NEAR(star->getScale().y, moment.scale, 1e-3f);
        EXPECT_NEAR(static_cast<float>(star->getColor().blue()), moment.blue, 1.0f);
    }
}

TEST_F(DemoSceneTest, PanelOpensOnceAfterTheDelayAndSlidesUpInHalfASecond) {
    open();
    const float closedY = panelY();
    advance(DemoScene::kOpenDelay - 0.1f);
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_EQ(panelY(), closedY);

    // The timer fires in the scheduler's pass, so the frame's action pass already moves the panel:
    // 0.2 s into the switch after this frame, 0.25 s after the next.
    advance(0.2f);
    EXPECT_EQ(scene->getCurrentState(), "open");
    advance(0.05f);
    EXPECT_NEAR(panelY(), (closedY + 300.0f) / 2.0f, 1.0f) << "midway through the switch";
    advance(0.3f);
    EXPECT_FLOAT_EQ(panelY(), 300.0f);
    // The switch neither stopped the star's pulse nor moved the panel's children.
    EXPECT_NE(node("star")->getScale().x, 1.0f);
    EXPECT_EQ(glm::vec2(node("tileOrange")->getPosition()), glm::vec2(120.0f, 120.0f));

    advance(5.0f);
    EXPECT_FLOAT_EQ(panelY(), 300.0f) << "the timer opens the panel once";
}

struct ToggleCase {
    const char* name;
    std::function<void(DemoScene&)> input;
    bool toggles;
};

TEST_F(DemoSceneTest, TheButtonAndSpaceToggleThePanelOtherClicksAndKeysDoNot) {
    const ToggleCase cases[] = {
        {"button",
         [](DemoScene& demo) {
             demo.pointerDown({168.0f, 88.0f});
             demo.pointerUp({168.0f, 88.0f});
         },
         true},
        {"click beside the button",
         [](DemoScene& demo) {
             demo.pointerDown({960.0f, 540.0f});
             demo.pointerUp({960.0f, 540.0f});
         },
         false},
        {"space", [](DemoScene& demo) { demo.keyDown(tarn::KEY_SPACE); }, true},
        {"escape", [](DemoScene& demo) { demo.keyDown(tarn::KEY_ESCAPE); }, false},
    };
    for (const ToggleCase& toggleCase : cases) {
        SCOPED_TRACE(toggleCase.name);
        open();
        const float closedY = panelY();
        toggleCase.input(*scene);
        tarn::EventManager::instance().dispatch();
        // A toggle makes the piece grow, once: it is back at rest when the panel has moved.
        auto piece = std::dynamic_pointer_cast<tarn::Sprite>(node("piece"));
        ASSERT_TRUE(piece && piece->getPlaying());
        EXPECT_EQ(piece->getPlaying()->getName(), toggleCase.toggles ? "grow" : "default");
        advance(0.6f);
        EXPECT_EQ(piece->getPlaying()->getName(), "default");
        EXPECT_EQ(scene->getCurrentState(), toggleCase.toggles ? "open" : "default");
        EXPECT_FLOAT_EQ(panelY(), toggleCase.toggles ? 300.0f : closedY);
        if (!toggleCase.toggles) {
            continue;
        }
        // Pressed again once open, it closes; the timer, due meanwhile, does not reopen it.
        toggleCase.input(*scene);
        tarn::EventManager::instance().dispatch();
        advance(0.6f);
        EXPECT_EQ(scene->getCurrentState(), "closed");
        EXPECT_FLOAT_EQ(panelY(), closedY);
        // Neither switch stopped the star's pulse.
        const float scale = node("star")->getScale().x;
        advance(0.3f);
        EXPECT_NE(node("star")->getScale().x, scale);
    }
}

// The "Play" button hands the application the play screen; a click beside it does not.
TEST_F(DemoSceneTest, ThePlayButtonSwitchesToThePlayScreen) {
    const struct {
        const char* name;
        glm::vec2 point;
        bool switches;
    } cases[] = {{"on the button", {1752.0f, 88.0f}, true}, {"beside it", {1752.0f, 200.0f}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tarn::setApplication(&app);
        scene = std::make_shared<DemoScene>(&app);
        app.setScene(scene);
        renderer.beginFrame();
        scene->render();
        renderer.endFrame();
        scene->pointerDown(c.point);
        scene->pointerUp(c.point);
        tarn::EventManager::instance().dispatch();
        const bool switched = std::dynamic_pointer_cast<PlayScene>(app.getScene()) != nullptr;
        EXPECT_EQ(switched, c.switches);
        if (switched) {
            EXPECT_FALSE(scene->isOnStage());
        }
        app.getScene()->exitStage();
        scene.reset();
        tarn::setApplication(nullptr);
    }
}

TEST_F(DemoSceneTest, DrawsTheBackgroundThenEveryAtlasPictureInOneBatch) {
    open();
    advance(2.0f);
    renderer.batches.clear();
    renderer.beginFrame();
    scene->render();
    renderer.endFrame();

    // The background, then every atlas picture in one batch; the controls and the texts after them.
    ASSERT_GE(renderer.batches.size(), 4u);
    EXPECT_EQ(renderer.batches[0].texture,
              std::dynamic_pointer_cast<Image>(node("background"))->getSourceFrame().getTexture());
    EXPECT_EQ(renderer.batches[0].vertices.size(), 4u);
    EXPECT_EQ(renderer.batches[1].texture, cache.getFrame("demo_panel").getTexture());
    // Five header tiles, the panel's sixteen vertices, six pictures and the piece's frame in it.
    EXPECT_EQ(renderer.batches[1].vertices.size(), 5u * 4u + 16u + 7u * 4u);
    const struct {
        const char* name;
        std::string shown;
    } texts[] = {{"title", "Tally Town Vadudevir"}, {"clock", "On this screen for 00:02"}};
    for (const auto& expected : texts) {
        SCOPED_TRACE(expected.name);
        auto text = std::dynamic_pointer_cast<tarn::Text>(node(expected.name));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->getText(), expected.shown);
        auto font = std::dynamic_pointer_cast<tarn::TTFFont>(text->getFont());
        ASSERT_TRUE(font) << "the game's TrueType font";
        EXPECT_TRUE(std::any_of(renderer.batches.begin(), renderer.batches.end(),
                                [&font](const auto& batch) { return batch.texture == font->getTexture(); }));
    }
    // The open panel's top-left corner sits where its state put it.
    const tarn::Vertex& panelCorner = renderer.batches[1].vertices[5 * 4];
    EXPECT_FLOAT_EQ(panelCorner.x, 360.0f);
    EXPECT_FLOAT_EQ(panelCorner.y, 300.0f);
}

} // namespace
