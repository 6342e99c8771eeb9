// Measures the batching renderer: N moving sprites from one atlas, drawn the way nodes draw them
// (push, multiply and pop of transform and colour, bind, draw), for a fixed number of frames.
// Prints the median CPU milliseconds per frame spent building and submitting the batch, and the draw
// calls per frame. By default the back end is the headless one: it copies every batch as the device
// back end copies it into its buffers, without a device behind it. With --device the sprites go
// through the Direct3D 9 renderer into a real window (a display is needed); presenting is not timed.
// A frame that did not reach its back end (no batch submitted; on the device, none drawn or the frame
// not presented) ends the program with status 1 after its figures.
//
//   render_benchmark [--device] [sprites=10000] [frames=300]

#include "core/Application.h"
#include "core/benchmark/BenchmarkSupport.h"
#include "core/benchmark/WindowBenchmark.h"
#include "oslayer/win32.h"
#include "platform/WindowWin.h"
#include "render/Bitmap.h"
#include "render/HeadlessRender.h"
#include "render/SpriteFrame.h"
#include "render/d3d/RenderD3D.h"

#include <glm/gtc/matrix_transform.hpp>
#include <tinyxml2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tarn_benchmark::parseCounts;
using tarn_benchmark::takeLeadingFlag;

constexpr int kAtlasSide = 1024;
constexpr int kSpritesPerRow = 8;
constexpr int kSpriteSide = 64;
constexpr float kDesignWidth = 1280.0f;
constexpr float kDesignHeight = 720.0f;
constexpr float kFrameTime = 1.0f / 60.0f;

struct Sprite {
    glm::vec2 position;
    glm::vec2 velocity;
    float angle;
    float spin;
    uint32_t color;
    size_t frame;
};

// Frames of a 1024 x 1024 atlas page: an 8 x 8 grid of 64-pixel sprites.
std::vector<tarn::SpriteFrame> makeAtlasFrames(tarn::Render& render) {
    std::shared_ptr<tarn::Texture> page = render.createTexture();
    // Opaque white: what the device draws is then visible, and nothing is dropped by its alpha test.
    const std::vector<unsigned char> white(static_cast<size_t>(kAtlasSide) * kAtlasSide * 4, 0xFF);
    page->setBitmap(std::make_shared<tarn::Bitmap>(tarn::ByteBuffer(white.data(), white.size()), kAtlasSide,
                                                   kAtlasSide, tarn::PIXEL_FORMAT_RGBA8888));
    page->upload();
    std::vector<tarn::SpriteFrame> frames;
    tinyxml2::XMLDocument document;
    for (int i = 0; i < kSpritesPerRow * kSpritesPerRow; ++i) {
        const std::string xml = "<sprite n=\"s" + std::to_string(i) + "\" x=\"" +
                                std::to_string(i % kSpritesPerRow * kSpriteSide) + "\" y=\"" +
                                std::to_string(i / kSpritesPerRow * kSpriteSide) +
                                "\" w=\"60\" h=\"62\" oX=\"2\" " + "oY=\"1\" oW=\"64\" oH=\"64\"/>";
        document.Parse(xml.c_str());
        frames.emplace_back(page, document.FirstChildElement("sprite"), 0.5f);
    }
    return frames;
}

std::vector<Sprite> makeSprites(long count, size_t frameCount) {
    std::vector<Sprite> sprites;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (long i = 0; i < count; ++i) {
        Sprite sprite;
        sprite.position = glm::vec2(next() * kDesignWidth, next() * kDesignHeight);
        sprite.velocity = glm::vec2(next() * 200.0f - 100.0f, next() * 200.0f - 100.0f);
        sprite.angle = next() * 6.28f;
        sprite.spin = next() * 2.0f - 1.0f;
        sprite.color = (i % 4 == 0) ? 0x80FFFFFFu : 0xFFFFFFFFu;
        sprite.frame = static_cast<size_t>(i) % frameCount;
        sprites.push_back(sprite);
    }
    return sprites;
}

void move(std::vector<Sprite>& sprites) {
    for (Sprite& sprite : sprites) {
        sprite.position += sprite.velocity * kFrameTime;
        if (sprite.position.x < 0.0f || sprite.position.x > kDesignWidth) {
            sprite.velocity.x = -sprite.velocity.x;
        }
        if (sprite.position.y < 0.0f || sprite.position.y > kDesignHeight) {
            sprite.velocity.y = -sprite.velocity.y;
        }
        sprite.angle += sprite.spin * kFrameTime;
    }
}

struct Result {
    double medianMs;
    unsigned drawCalls;
    bool drewEveryFrame;
};

// Whether the frame just ended reached the back end: its batches submitted to the headless renderer;
// drawn by the device and presented.
bool drew(const tarn::HeadlessRender& render) {
    return render.getDrawCalls() > 0;
}
bool drew(const tarn::d3d::RenderD3D& render) {
    return render.getDeviceDrawCalls() > 0 && render.getPresentedFrames() > 0;
}

template <typename Renderer>
Result run(Renderer& render, const std::vector<tarn::SpriteFrame>& frames, std::vector<Sprite> sprites,
           long frameCount, bool rotate) {
    std::vector<double> times;
    unsigned drawCalls = 0;
    bool drewEveryFrame = true;
    for (long frame = 0; frame < frameCount; ++frame) {
        move(sprites);
        const auto start = std::chrono::steady_clock::now();
        render.beginFrame();
        render.clear(tarn::Color(0));
        render.setViewport(tarn::Rect(0, 0, kDesignWidth, kDesignHeight));
        render.setTransform(glm::mat4(1.0f));
        for (const Sprite& sprite : sprites) {
            glm::mat4 local = glm::translate(glm::mat4(1.0f), glm::vec3(sprite.position, 0.0f));
            if (rotate) {
                local = glm::rotate(local, sprite.angle, glm::vec3(0.0f, 0.0f, 1.0f));
            }
            render.pushTransform();
            render.multiplyTransform(local);
            render.pushColor();
            render.multiplyColor(tarn::Color(sprite.color));
            frames[sprite.frame].draw();
            render.popColor();
            render.popTransform();
        }
        render.flush();
        const auto end = std::chrono::steady_clock::now();
        render.endFrame();
        tarn_benchmark::drainMessages();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        drawCalls = render.getDrawCalls();
        drewEveryFrame = drewEveryFrame && drew(render);
    }
    std::sort(times.begin(), times.end());
    return Result{times[times.size() / 2], drawCalls, drewEveryFrame};
}

// Prints the figures of both passes; false when a frame of either drew nothing.
template <typename Renderer>
bool report(Renderer& render, long spriteCount, long frameCount, const char* backEnd) {
    const std::vector<tarn::SpriteFrame> frames = makeAtlasFrames(render);
    const std::vector<Sprite> sprites = makeSprites(spriteCount, frames.size());
    std::printf("%ld sprites from one atlas, %ld frames, %s back end\n", spriteCount, frameCount, backEnd);
    bool drewAll = true;
    for (bool rotate : {false, true}) {
        const char* pass = rotate ? "rotated" : "translated";
        const Result result = run(render, frames, sprites, frameCount, rotate);
        std::printf("%-10s median %.3f ms per frame, %u draw calls per frame\n", pass, result.medianMs,
                    result.drawCalls);
        if (!result.drewEveryFrame) {
            std::fprintf(stderr, "%s: a frame of the %s back end drew nothing\n", pass, backEnd);
            drewAll = false;
        }
    }
    return drewAll;
}

} // namespace

int main(int argc, char** argv) {
    const bool device = takeLeadingFlag(argc, argv, "--device");
    long spriteCount = 10000;
    long frameCount = 300;
    if (!parseCounts(argc, argv, {&spriteCount, &frameCount})) {
        std::fprintf(stderr, "usage: %s [--device] [sprites=10000] [frames=300]\n", argv[0]);
        return 2;
    }
    if (!device) {
        tarn::HeadlessRender render;
        tarn::BaseRender::setCurrent(&render);
        return report(render, spriteCount, frameCount, "headless") ? 0 : 1;
    }
    // The window creates the renderer, installs it and sets it up, as in the game; like the game's,
    // they are never freed, and stay reachable to the end (the leak checker's too).
    static auto* application =
        new tarn_benchmark::WindowApplication(glm::vec2{kDesignWidth, kDesignHeight}, "render_benchmark");
    tarn::setApplication(application);
    application->setFullscreen(false);
    static auto* window = new tarn::WindowWin(application->getWindowSize(), false);
    application->calculateViewport();
    application->updateProjection();
    tarn::d3d::RenderD3D* render = window->getRenderer();
    if (!render || !render->getDevice()) {
        std::fprintf(stderr, "the window has no device to draw with\n");
        return 1;
    }
    return report(*render, spriteCount, frameCount, "Direct3D 9") ? 0 : 1;
}
