// The renderer's whole frame against a hand-written OpenGL batch doing the same work in the same
// window and context: N translated quads of one atlas texture (a quarter of them half transparent),
// blended over a cleared back buffer and presented, every frame moved a little. The hand-written batch
// fills one vertex buffer the way the renderer's batch does (positions moved and colours multiplied
// on the CPU) and draws it with one draw call of a two-line shader. The renderer runs twice: with the
// device's programs specialised for its state combinations, and with the general program alone.
// Rounds alternate the three, in the reverse order every other round, and each must have drawn
// (draw calls, or no OpenGL error); each round prints the CPU time per frame of the whole process (the
// software rasteriser's threads included), and the end the medians with the renderer's ratios to the
// hand-written batch.
//
//   batch_benchmark [quads=10000] [frames=120] [rounds=5] [quad size in pixels=30]

#include "core/Application.h"
#include "core/Color.h"
#include "core/benchmark/BenchmarkSupport.h"
#include "core/benchmark/WindowBenchmark.h"
#include "oslayer/win32.h"
#include "platform/WindowWin.h"
#include "render/Bitmap.h"
#include "render/SpriteFrame.h"
#include "render/Texture.h"
#include "render/VertexData.h"
#include "render/d3d/RenderD3D.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kWidth = 1280.0f;
constexpr float kHeight = 720.0f;
constexpr int kAtlasSide = 1024;
constexpr float kFrameTime = 1.0f / 60.0f;

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Quad {
    glm::vec2 position;
    glm::vec2 velocity;
    tarn::Color color;
};

std::vector<Quad> makeQuads(long count) {
    std::vector<Quad> quads;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (long i = 0; i < count; ++i) {
        quads.push_back({{next() * kWidth, next() * kHeight},
                         {next() * 200.0f - 100.0f, next() * 200.0f - 100.0f},
                         tarn::Color(i % 4 == 0 ? 0x80FFFFFFu : 0xFFFFFFFFu)});
    }
    return quads;
}

void move(std::vector<Quad>& quads) {
    for (Quad& quad : quads) {
        quad.position += quad.velocity * kFrameTime;
        if (quad.position.x < 0.0f || quad.position.x > kWidth) {
            quad.velocity.x = -quad.velocity.x;
        }
        if (quad.position.y < 0.0f || quad.position.y > kHeight) {
            quad.velocity.y = -quad.velocity.y;
        }
    }
}

// The quad every position draws: size x size pixels of the atlas's top-left 64 x 64 sprite.
tarn::VertexData quadMesh(float size) {
    const tarn::Color white(0xFFFFFFFFu);
    const float uv = 64.0f / static_cast<float>(kAtlasSide);
    tarn::VertexData mesh;
    mesh.vertices = {{0.0f, 0.0f, 0.0f, white, 0.0f, 0.0f},
                     {size, 0.0f, 0.0f, white, uv, 0.0f},
                     {size, size, 0.0f, white, uv, uv},
                     {0.0f, size, 0.0f, white, 0.0f, uv}};
    mesh.indices = {0, 1, 3, 3, 1, 2};
    return mesh;
}

// Opaque white with a soft edge: the texels' alpha falls to 0 over the sprite's outer 4 pixels, so
// blending and the alpha test both have work.
std::vector<unsigned char> atlasPixels() {
    std::vector<unsigned char> pixels(static_cast<size_t>(kAtlasSide) * kAtlasSide * 4, 0xFF);
    for (int y = 0; y < kAtlasSide; ++y) {
        for (int x = 0; x < kAtlasSide; ++x) {
            const int inX = x % 64;
            const int inY = y % 64;
            const int edge = std::min(std::min(inX, 63 - inX), std::min(inY, 63 - inY));
            pixels[(static_cast<size_t>(y) * kAtlasSide + x) * 4 + 3] =
                static_cast<unsigned char>(edge >= 4 ? 255 : edge * 64);
        }
    }
    return pixels;
}

// The hand-written batch: its own program, vertex array, buffers and texture in the device's context.
class HandWritten {
public:
    HandWritten(const tarn::VertexData& mesh, long quadCount) : mesh(mesh) {
        const char* vertexSource = R"(#version 120
attribute vec3 position;
attribute vec4 colorBytes;
attribute vec2 texCoord;
uniform mat4 projection;
varying vec4 color;
varying vec2 uv;
void main() {
    gl_Position = projection * vec4(position, 1.0);
    color = colorBytes.zyxw;
    uv = texCoord;
}
)";
        const char* fragmentSource = R"(#version 120
uniform sampler2D sampler;
varying vec4 color;
varying vec2 uv;
void main() {
    gl_FragColor = texture2D(sampler, uv) * color;
}
)";
        program = glCreateProgram();
        for (auto [kind, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertexSource},
                                    std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragmentSource}}) {
            GLuint shader = glCreateShader(kind);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        glBindAttribLocation(program, 0, "position");
        glBindAttribLocation(program, 1, "colorBytes");
        glBindAttribLocation(program, 2, "texCoord");
        glLinkProgram(program);
        projection = glGetUniformLocation(program, "projection");

        const std::vector<unsigned char> pixels = atlasPixels();
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kAtlasSide, kAtlasSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());

        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(1, &vertexBuffer);
        glGenBuffers(1, &indexBuffer);
        std::vector<uint16_t> indices;
        for (long quad = 0; quad < quadCount; ++quad) {
            for (uint16_t index : mesh.indices) {
                indices.push_back(static_cast<uint16_t>(quad * 4 + index));
            }
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
                     indices.data(), GL_STATIC_DRAW);
        indexCount = static_cast<GLsizei>(indices.size());
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        const auto stride = static_cast<GLsizei>(sizeof(tarn::Vertex));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(12));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(16));
        glBindVertexArray(0);
    }

    void frame(const std::vector<Quad>& quads, const glm::mat4& matrix, SDL_Window* window) {
        vertices.clear();
        for (const Quad& quad : quads) {
            for (tarn::Vertex vertex : mesh.vertices) {
                vertex.x += quad.position.x;
                vertex.y += quad.position.y;
                vertex.color = vertex.color.multiply(quad.color);
                vertices.push_back(vertex);
            }
        }
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glViewport(0, 0, static_cast<GLsizei>(kWidth), static_cast<GLsizei>(kHeight));
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBlendEquation(GL_FUNC_ADD);
        glUseProgram(program);
        glUniformMatrix4fv(projection, 1, GL_FALSE, &matrix[0][0]);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindVertexArray(vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        const auto bytes = static_cast<GLsizeiptr>(vertices.size() * sizeof(tarn::Vertex));
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertices.data());
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
        glBindVertexArray(0);
        SDL_GL_SwapWindow(window);
    }

private:
    tarn::VertexData mesh;
    std::vector<tarn::Vertex> vertices;
    GLuint program = 0;
    GLint projection = -1;
    GLuint texture = 0;
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    GLsizei indexCount = 0;
};

// The renderer's frame as nodes make it: a push, move, colour and pop around each quad's draw.
void rendererFrame(tarn::d3d::RenderD3D& render, const tarn::SpriteFrame& sprite,
                   const std::vector<Quad>& quads) {
    render.beginFrame();
    render.clear(tarn::Color(0));
    render.setViewport(tarn::Rect(0, 0, kWidth, kHeight));
    render.setTransform(glm::mat4(1.0f));
    for (const Quad& quad : quads) {
        render.pushTransform();
        render.multiplyTransform(glm::translate(glm::mat4(1.0f), glm::vec3(quad.position, 0.0f)));
        render.pushColor();
        render.multiplyColor(quad.color);
        sprite.draw();
        render.popColor();
        render.popTransform();
    }
    render.endFrame();
}

} // namespace

int main(int argc, char** argv) {
    long quadCount = 10000;
    long frameCount = 120;
    long roundCount = 5;
    long quadSize = 30;
    if (!tarn_benchmark::parseCounts(argc, argv, {&quadCount, &frameCount, &roundCount, &quadSize}) ||
        quadCount * 4 > 65536) {
        std::fprintf(stderr,
                     "usage: %s [quads=10000, at most 16384] [frames=120] [rounds=5] [quad size=30]\n",
                     argv[0]);
        return 2;
    }
    // Never freed, as the game's, and reachable to the end (the leak checker's too).
    static auto* application =
        new tarn_benchmark::WindowApplication(glm::vec2{kWidth, kHeight}, "batch_benchmark");
    tarn::setApplication(application);
    application->setFullscreen(false);
    static auto* window = new tarn::WindowWin(application->getWindowSize(), false);
    application->calculateViewport();
    application->updateProjection();
    tarn::d3d::RenderD3D& render = *window->getRenderer();
    IDirect3DDevice9* device = render.getDevice();

    const tarn::VertexData mesh = quadMesh(static_cast<float>(quadSize));
    const std::vector<unsigned char> pixels = atlasPixels();
    std::shared_ptr<tarn::Texture> page = render.createTexture();
    page->setBitmap(std::make_shared<tarn::Bitmap>(tarn::ByteBuffer(pixels.data(), pixels.size()), kAtlasSide,
                                                   kAtlasSide, tarn::PIXEL_FORMAT_RGBA8888));
    page->upload();
    const tarn::SpriteFrame sprite(page, mesh.vertices, mesh.indices);

    // The hand-written batch's projection is the renderer's: design pixels, y down.
    glm::mat4 projection(0.0f);
    projection[0][0] = 2.0f / kWidth;
    projection[1][1] = -2.0f / kHeight;
    projection[2][2] = -1.0f;
    projection[3][0] = -1.0f;
    projection[3][1] = 1.0f;
    projection[3][3] = 1.0f;
    HandWritten handWritten(mesh, quadCount);
    SDL_Window* sdlWindow = SDL_GL_GetCurrentWindow();

    std::printf("%ld quads of %ld px, %ld frames a round, %ld rounds, a %.0f x %.0f window\n", quadCount,
                quadSize, frameCount, roundCount, kWidth, kHeight);
    const char* names[] = {"hand-written", "renderer, specialised", "renderer, general only"};
    std::vector<double> milliseconds[3];
    std::vector<Quad> quads = makeQuads(quadCount);
    // Round 0 warms up: the software rasteriser builds its code for each program at its first draws.
    // The order of the three alternates from round to round, so that none always follows the same one.
    for (long round = 0; round <= roundCount; ++round) {
        for (int step = 0; step < 3; ++step) {
            const int which = round % 2 == 0 ? step : 2 - step;
            device->UseGeneralProgramOnly(which == 2 ? TRUE : FALSE);
            const double start = processCpuSeconds();
            for (long frame = 0; frame < frameCount; ++frame) {
                move(quads);
                if (which == 0) {
                    handWritten.frame(quads, projection, sdlWindow);
                } else {
                    rendererFrame(render, sprite, quads);
                }
                tarn_benchmark::drainMessages();
            }
            glFinish();
            // Each drew its quads: the renderer in draw calls, the hand-written batch without an error.
            if (which == 0 ? glGetError() != GL_NO_ERROR : render.getDrawCalls() == 0) {
                std::fprintf(stderr, "%s drew nothing\n", names[which]);
                return 1;
            }
            const double perFrame = 1000.0 * (processCpuSeconds() - start) / static_cast<double>(frameCount);
            if (round > 0) {
                milliseconds[which].push_back(perFrame);
            }
            std::printf("round %ld%s %-24s %.3f ms CPU per frame\n", round, round == 0 ? " (warm-up)" : "",
                        names[which], perFrame);
        }
    }
    const double reference = tarn_benchmark::percentile(milliseconds[0], 0.5);
    for (int which = 0; which < 3; ++which) {
        const double median = tarn_benchmark::percentile(milliseconds[which], 0.5);
        std::printf("median %-23s %.3f ms CPU per frame, %.3f times the hand-written batch\n", names[which],
                    median, median / reference);
    }
    return 0;
}
