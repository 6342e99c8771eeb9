// The "flat" theme and the board's effects as the game reads them: the files that the theme's path
// builders and the board name, loaded through the resource cache from the repository's data/.

#include "actions/Action.h"
#include "actions/ActionManager.h"
#include "actions/ActionRegistry.h"
#include "board/Board.h"
#include "board/Cell.h"
#include "board/Theme.h"
#include "core/Scheduler.h"
#include "render/HeadlessRender.h"
#include "render/VertexData.h"
#include "scene/Animation.h"
#include "scene/Effect.h"
#include "scene/Image.h"
#include "scene/Node.h"
#include "scene/ResourceCache.h"
#include "scene/Sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using tarn::Animation;
using tarn::Node;
using tarn::ResourceCache;
using tarn::SpriteFrame;

const int kValues[] = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};

// Every sprite file a board of the default theme can load: numbered pieces and their targets
// through the theme's builders, the special pieces from their fixed paths, the cell overlays.
std::vector<std::string> themeSpriteFiles() {
    const std::string& theme = defaultThemeName();
    std::vector<std::string> files;
    for (int value : kValues) {
        files.push_back(themePieceSpritePath(theme, value));
        files.push_back(themeTargetSpritePath(theme, value));
    }
    for (const char* special :
         {"data/pieces/bad.sprite.xml", "data/themes/flat/pieces/lock.sprite.xml",
          "data/themes/flat/pieces/key.sprite.xml", "data/themes/flat/pieces/in.sprite.xml",
          "data/themes/flat/pieces/yan.sprite.xml"}) {
        files.push_back(special);
    }
    files.push_back(themeCrateSpritePath(theme));
    files.push_back(themeBlockSpritePath(theme));
    files.push_back(themeLockSpritePath(theme));
    files.push_back(themeIceSpritePath(theme));
    return files;
}

// The effects the board, its screen and the buttons play.
const char* const kEffects[] = {"no_power",
                                "no_undo",
                                "click",
                                "click_inact",
                                "win",
                                "lose",
                                "lose_no_moves",
                                "merge",
                                "merge_max",
                                "open_lock",
                                "yin_yang",
                                "unlock",
                                "undo",
                                "target",
                                "objective_step",
                                "objective_step_score",
                                "objective_complete",
                                "no_move",
                                "move_left",
                                "move_right",
                                "move_up",
                                "move_down",
                                "explode",
                                "remove_ice",
                                "remove_crate_w"};

// A cache that starts empty, holds the two atlases and uploads to a renderer without a device. The
// atlases' pictures are decoded once for the suite's tests (megabytes of fresh memory each time);
// every test reads the documents afresh.
class ThemeArt : public testing::Test {
protected:
    static void SetUpTestSuite() {
        reset();
        renderer = new tarn::HeadlessRender();
        ResourceCache::instance().setRenderer(renderer);
        themeTexture = ResourceCache::instance().loadAtlas("theme_flat.xml").getTexture();
        effectsTexture = ResourceCache::instance().loadAtlas("effects.xml").getTexture();
    }
    static void TearDownTestSuite() {
        themeTexture.reset();
        effectsTexture.reset();
        reset();
        delete renderer;
        renderer = nullptr;
    }
    void SetUp() override {
        cache.clearXmlCache();
        tarn::BaseRender::setCurrent(renderer);
        stage->enterStage();
    }
    void TearDown() override {
        stage->exitStage();
        stage.reset();
        tarn::BaseRender::setCurrent(nullptr);
        cache.clearXmlCache();
    }
    static void reset() {
        ResourceCache::instance().clearFrames();
        ResourceCache::instance().clearXmlCache();
        ResourceCache::instance().setRenderer(nullptr);
    }

    ResourceCache& cache = ResourceCache::instance();
    static tarn::HeadlessRender* renderer;
    static std::shared_ptr<tarn::Texture> themeTexture;
    static std::shared_ptr<tarn::Texture> effectsTexture;
    std::shared_ptr<Node> stage = std::make_shared<Node>();
};
tarn::HeadlessRender* ThemeArt::renderer = nullptr;
std::shared_ptr<tarn::Texture> ThemeArt::themeTexture;
std::shared_ptr<tarn::Texture> ThemeArt::effectsTexture;

// Where a frame's picture lies in the texture and how large it is drawn within its box, as the
// draw sees it: two frames with the same key look the same.
using Look = std::tuple<float, float, float, float, float, float, float, float>;

Look look(const SpriteFrame& frame) {
    const auto uv = frame.getUVBounds();
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    if (!frame.getMesh().vertices.empty()) {
        left = right = frame.getMesh().vertices[0].x;
        top = bottom = frame.getMesh().vertices[0].y;
    }
    for (const auto& vertex : frame.getMesh().vertices) {
        left = std::min(left, vertex.x);
        right = std::max(right, vertex.x);
        top = std::min(top, vertex.y);
        bottom = std::max(bottom, vertex.y);
    }
    // Relative to the box, so that frames of different logical sizes compare.
    const glm::vec2 box = frame.getSize();
    return {uv.x, uv.y, uv.width, uv.height, left / box.x, top / box.y, right / box.x, bottom / box.y};
}

// The drawn picture's width as a share of its box: 1 fills the cell, more spills over it.
float drawnShare(const SpriteFrame& frame) {
    return std::get<6>(look(frame)) - std::get<4>(look(frame));
}

TEST_F(ThemeArt, EverySpriteLoadsWithStillDefaultAndPopsThatSettleOnItsAtlasFrames) {
    ASSERT_TRUE(themeTexture) << "data/atlases/theme_flat.xml did not load";
    EXPECT_EQ(themeTexture->getSize(), glm::vec2(1024, 1024)) << "the atlas picture did not decode";
    std::map<Look, std::string> stills;
    for (const std::string& file : themeSpriteFiles()) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(cache.fileExists(file));
        testing::internal::CaptureStdout();
        auto sprite = std::make_shared<tarn::Sprite>(file);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "complaints while loading";
        std::map<std::string, std::shared_ptr<Animation>> animations;
        for (const char* name : {"default", "grow", "merge"}) {
            animations[name] = std::dynamic_pointer_cast<Animation>(sprite->getAnimation(name));
            ASSERT_TRUE(animations[name]) << "no animation " << name;
            ASSERT_FALSE(animations[name]->getFrames().empty()) << name;
            for (const SpriteFrame& frame : animations[name]->getFrames()) {
                EXPECT_EQ(frame.getTexture(), themeTexture) << name << ": a frame that is not in the atlas";
                EXPECT_GT(frame.getSize().x, 0.0f) << name;
            }
        }

        // "default" stands still and never ends (a still that ended would restart every frame).
        const auto& still = animations["default"]->getFrames();
        EXPECT_EQ(still.size(), 1u);
        EXPECT_TRUE(animations["default"]->isLoop());
        EXPECT_FLOAT_EQ(drawnShare(still[0]), 1.0f);
        auto [other, fresh] = stills.emplace(look(still[0]), file);
        EXPECT_TRUE(fresh) << "looks like " << other->second;

        for (const char* pop : {"grow", "merge"}) {
            SCOPED_TRACE(pop);
            const auto& frames = animations[pop]->getFrames();
            EXPECT_FALSE(animations[pop]->isLoop());
            EXPECT_EQ(look(frames.back()), look(still[0])) << "does not settle on the still picture";
            float largest = 0.0f;
            for (const SpriteFrame& frame : frames) {
                EXPECT_EQ(frame.getUVBounds(), still[0].getUVBounds()) << "another picture";
                largest = std::max(largest, drawnShare(frame));
            }
            EXPECT_GT(largest, 1.0f) << "never larger than at rest";
            EXPECT_LE(largest, 1.2f) << "more than slightly larger";
            EXPECT_LE(animations[pop]->getFrameTime() * frames.size(), 0.25f) << "not quick";
        }
        EXPECT_LT(drawnShare(animations["grow"]->getFrames().front()), 1.0f) << "a new piece grows in";
    }
}

TEST_F(ThemeArt, PicturesByPathFindTheAtlasFrames) {
    // Screens show a piece's or a target's picture by its theme path.
    for (int value : kValues) {
        for (const std::string& path : {themePieceImagePath(defaultThemeName(), value),
                                        themeTargetImagePath(defaultThemeName(), value)}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(cache.getFrame(path).getTexture(), themeTexture);
        }
    }
    // The board shows its empty cells by theirs, under what each cell holds.
    EXPECT_EQ(cache.getFrame(themeCellImagePath(defaultThemeName())).getTexture(), themeTexture);
    auto board = std::make_shared<Board>(4u);
    stage->addChild(board);
    for (Cell* cell : board->cells) {
        ASSERT_FALSE(cell->getChildren().empty());
        const auto* empty = dynamic_cast<tarn::Image*>(cell->getChildren().front().get());
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->getDisplayedFrame().getTexture(), themeTexture);
        EXPECT_EQ(glm::vec2(empty->getSize()), glm::vec2(cell->getSize()));
    }
}

// The colour a node is drawn in, its ancestors' colours multiplied in up to the root.
float drawnAlpha(Node* node, const Node* root) {
    float alpha = 1.0f;
    for (; node != nullptr; node = node->getParent().get()) {
        alpha *= node->getColor().alpha() / 255.0f;
        if (node == root) {
            break;
        }
    }
    return alpha;
}

void forEachNode(Node* node, const std::function<void(Node*)>& visit) {
    visit(node);
    for (const auto& child : node->getChildren()) {
        forEachNode(child.get(), visit);
    }
}

// The log without the cache's notes of the samples it makes for an effect's sounds, which are no
// complaint (whether the sounds load is the audio tests' business).
std::string withoutSampleNotices(const std::string& log) {
    std::string kept;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("getSample data/sounds/", 0) != 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

TEST_F(ThemeArt, EveryEffectLoadsItsPicturesAndActionsAndFadesOutWithinThreeSeconds) {
    ASSERT_TRUE(effectsTexture) << "data/atlases/effects.xml did not load";
    std::vector<std::shared_ptr<tarn::Effect>> effects;
    for (const char* name : kEffects) {
        const std::string file = std::string("data/effects/") + name + ".xml";
        SCOPED_TRACE(file);
        ASSERT_TRUE(cache.fileExists(file));
        // Playing it also starts the actions of its nodes.
        testing::internal::CaptureStdout();
        auto effect = stage->playEffect(file, glm::vec2(500.0f, 400.0f));
        EXPECT_EQ(withoutSampleNotices(testing::internal::GetCapturedStdout()), "")
            << "complaints while loading";
        ASSERT_FALSE(effect->getChildren().empty()) << "shows nothing";
        int pictures = 0;
        forEachNode(effect.get(), [&](Node* node) {
            if (auto* image = dynamic_cast<tarn::Image*>(node)) {
                ++pictures;
                EXPECT_EQ(image->getSourceFrame().getTexture(), effectsTexture)
                    << "a picture not in the atlas";
            }
            if (!node->getActionFile().empty()) {
                SCOPED_TRACE(node->getActionFile());
                ASSERT_TRUE(cache.fileExists(node->getActionFile()));
                std::unique_ptr<tarn::Action> action(
                    tarn::ActionRegistry::instance()->create(cache.getXml(node->getActionFile())));
                EXPECT_TRUE(action) << "not an action";
            }
        });
        EXPECT_GT(pictures, 0);
        effects.push_back(effect);
    }
    // Three seconds of frames: whatever an effect shows has faded by then (the effect node itself
    // stays until its five seconds are over).
    for (int frame = 0; frame < 180; ++frame) {
        tarn::Scheduler::instance().update(1.0f / 60.0f);
        tarn::ActionManager::instance()->update(1.0f / 60.0f);
    }
    for (std::size_t i = 0; i < effects.size(); ++i) {
        SCOPED_TRACE(kEffects[i]);
        forEachNode(effects[i].get(), [&](Node* node) {
            if (dynamic_cast<tarn::Image*>(node)) {
                EXPECT_LT(drawnAlpha(node, effects[i].get()), 1.0f / 255.0f)
                    << "still showing " << node->getName();
            }
        });
    }
}

} // namespace
