#pragma once

#include "render/RecordingRender.h"
#include "render/SpriteFrame.h"
#include "render/VertexData.h"
#include "scene/Node.h"
#include "scene/ResourceCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace tarn_test {

// Records each batch with the clip it was drawn under. The base renderer restores the outer clip
// before the back end submits the pending batch, so a batch drawn inside a clip would otherwise be
// recorded with the clip around it.
class ClipRecordingRender : public RecordingRender {
public:
    void popClip() override {
        flush();
        RecordingRender::popClip();
    }
};

// Image nodes read their pictures through the process-wide resource cache: each test starts it
// without frames, with a recording renderer that makes the textures and is current for drawing, and
// with the sprites of the fixture atlas registered.
class ImageFixture : public testing::Test {
protected:
    void SetUp() override {
        reset();
        cache.setRenderer(&renderer);
        cache.setSearchPaths({"tests/fixtures/scene/images"});
        cache.loadAtlas("ui.xml");
        tarn::BaseRender::setCurrent(&renderer);
    }
    void TearDown() override {
        tarn::BaseRender::setCurrent(nullptr);
        reset();
    }

    // The children of the root element of a scene file, loaded into a plain root node.
    std::shared_ptr<tarn::Node> loadScene(const std::string& path) {
        auto root = std::make_shared<tarn::Node>();
        root->loadFromFile(path);
        return root;
    }

    template <typename T>
    std::shared_ptr<T> child(const std::shared_ptr<tarn::Node>& root, const std::string& name) {
        auto node = std::dynamic_pointer_cast<T>(root->findChild(name, false));
        EXPECT_TRUE(node) << "no such child: " << name;
        return node;
    }

    // One frame of drawing the tree; the batches it submitted are in renderer.batches.
    void drawFrame(const std::shared_ptr<tarn::Node>& root) {
        renderer.batches.clear();
        renderer.beginFrame();
        root->render();
        renderer.endFrame();
    }

    ClipRecordingRender renderer;
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();

private:
    void reset() {
        cache.clearFrames();
        cache.clearXmlCache();
        cache.setSearchPaths({});
        cache.setRenderer(nullptr);
    }
};

// The bounding box of a mesh's positions.
inline tarn::Rect positionBounds(const std::vector<tarn::Vertex>& vertices) {
    tarn::Rect bounds;
    if (vertices.empty()) {
        return bounds;
    }
    bounds = tarn::Rect(vertices[0].x, vertices[0].y, 0, 0);
    for (const tarn::Vertex& vertex : vertices) {
        bounds.extend(glm::vec2(vertex.x, vertex.y));
    }
    return bounds;
}

inline tarn::Rect positionBounds(const tarn::SpriteFrame& frame) {
    return positionBounds(frame.getMesh().vertices);
}

// The texture coordinates of the vertex at that position; (-1, -1) when none lies there.
inline glm::vec2 uvAt(const tarn::SpriteFrame& frame, const glm::vec2& position) {
    for (const tarn::Vertex& vertex : frame.getMesh().vertices) {
        if (std::abs(vertex.x - position.x) < 1e-4f && std::abs(vertex.y - position.y) < 1e-4f) {
            return glm::vec2(vertex.u, vertex.v);
        }
    }
    return glm::vec2(-1.0f);
}

} // namespace tarn_test
