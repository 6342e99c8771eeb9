#pragma once

#include "core/Scheduler.h"
#include "render/BaseRender.h"
#include "render/RecordingRender.h"
#include "scene/Node.h"
#include "scene/ResourceCache.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tarn_test {

// Animations and sprites read their frames from the fixture atlas "strip.xml": four 8 x 8 frames
// side by side, so the texture coordinates of a drawn quad tell which frame it is. Each test starts
// with only those frames in the cache, a recording renderer that is current, and a root node on the
// stage that nodes can be added to.
class AnimationFixture : public testing::Test {
protected:
    void SetUp() override {
        reset();
        cache.setRenderer(&renderer);
        cache.setSearchPaths({"tests/fixtures/sprites"});
        cache.loadAtlas("strip.xml");
        tarn::BaseRender::setCurrent(&renderer);
        stage->enterStage();
    }
    void TearDown() override {
        stage->exitStage();
        stage.reset();
        tarn::BaseRender::setCurrent(nullptr);
        reset();
    }

    // One frame of the scheduler, as the application advances it.
    static void advance(float dt) { tarn::Scheduler::instance().update(dt); }

    // The frames of the strip atlas drawn for the tree, in drawing order: one entry per textured quad.
    std::vector<int> drawnFrames(const std::shared_ptr<tarn::Node>& root) {
        renderer.batches.clear();
        renderer.beginFrame();
        root->render();
        renderer.endFrame();
        std::vector<int> shown;
        for (const RecordingRender::Batch& batch : renderer.batches) {
            if (!batch.texture) {
                continue;
            }
            for (std::size_t first = 0; first + 4 <= batch.vertices.size(); first += 4) {
                float left = batch.vertices[first].u;
                for (std::size_t i = first; i < first + 4; ++i) {
                    left = std::min(left, batch.vertices[i].u);
                }
                shown.push_back(static_cast<int>(std::lround(left * 4.0f)));
            }
        }
        return shown;
    }

    // The first element of an XML text; the document stays with the fixture.
    tinyxml2::XMLElement* element(const char* text) {
        documents.push_back(std::make_unique<tinyxml2::XMLDocument>());
        EXPECT_EQ(documents.back()->Parse(text), tinyxml2::XML_SUCCESS) << text;
        return documents.back()->RootElement();
    }

    RecordingRender renderer;
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    // On the stage for the whole test: a child added to it enters the stage.
    std::shared_ptr<tarn::Node> stage = std::make_shared<tarn::Node>();

private:
    void reset() {
        cache.clearFrames();
        cache.clearXmlCache();
        cache.setSearchPaths({});
        cache.setRenderer(nullptr);
    }

    std::vector<std::unique_ptr<tinyxml2::XMLDocument>> documents;
};

} // namespace tarn_test
