// The Direct3D 9 renderer without a display: nothing reaches a device before set-up, and a set-up
// that finds no Direct3D ends the process after its log line.

#include "render/Bitmap.h"
#include "render/HeadlessRender.h"
#include "render/VertexData.h"
#include "render/d3d/RenderD3D.h"
#include "render/d3d/TextureD3D.h"
#include "scene/ResourceCache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// Textures may be made before the device exists (and on any thread): they simply never upload, and
// a renderer without a device drops its batches instead of drawing them.
TEST(RenderD3D, WithoutADeviceNothingIsDrawnOrUploaded) {
    tarn::d3d::RenderD3D render({320.0f, 240.0f});
    EXPECT_EQ(render.getDevice(), nullptr);
    auto texture = render.createTexture();
    ASSERT_NE(dynamic_cast<tarn::d3d::TextureD3D*>(texture.get()), nullptr);
    texture->setBitmap(std::make_shared<tarn::Bitmap>(tarn::ByteBuffer("\xFF\xFF\xFF\xFF", 4), 1, 1,
                                                      tarn::PIXEL_FORMAT_RGBA8888));
    texture->upload();
    EXPECT_EQ(static_cast<tarn::d3d::TextureD3D&>(*texture).getDeviceTexture(), nullptr);
    render.beginFrame();
    render.bindTexture(texture);
    tarn::VertexData triangle;
    triangle.vertices.resize(3);
    triangle.indices = {0, 1, 2};
    render.drawVertexData(triangle);
    render.endFrame();
    EXPECT_TRUE(render.getBatchVertices().empty());
    EXPECT_EQ(render.getDrawCalls(), 0u);
}

// Textures and the cache outlive any renderer: once a renderer is destroyed nothing may reach it
// through the current renderer or the cache (which then makes no textures).
TEST(RenderLifetime, DestroyedRendererIsNeitherCurrentNorTheCaches) {
    const std::function<std::unique_ptr<tarn::BaseRender>()> makers[] = {
        [] { return std::make_unique<tarn::d3d::RenderD3D>(glm::vec2(320.0f, 240.0f)); },
        [] { return std::make_unique<tarn::HeadlessRender>(); },
    };
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    for (const auto& make : makers) {
        std::unique_ptr<tarn::BaseRender> other = make();
        std::unique_ptr<tarn::BaseRender> render = make();
        tarn::BaseRender::setCurrent(render.get());
        cache.setRenderer(render.get());
        ASSERT_NE(cache.createTexture(), nullptr);
        // Another renderer going leaves the installed one alone.
        other.reset();
        EXPECT_EQ(tarn::BaseRender::current(), render.get());
        EXPECT_NE(cache.createTexture(), nullptr);
        render.reset();
        EXPECT_EQ(tarn::BaseRender::current(), nullptr);
        EXPECT_EQ(cache.createTexture(), nullptr);
    }
}

TEST(RenderD3DDeathTest, SetupWithoutDirect3DLogsAndEndsTheProcessWithCode1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            tarn::d3d::RenderD3D render({320.0f, 240.0f});
            render.setup();
        },
        testing::ExitedWithCode(1), "Could not create Direct3D Object");
}

} // namespace
