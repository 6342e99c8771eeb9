// What the Direct3D renderer records of a frame: when two frames count as the same picture, which
// opaque picture hides what is drawn before it, and the order the device draws it in.
#include "render/HeadlessRender.h"
#include "render/d3d/FrameRecord.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::Color;
using tarn::Vertex;
using tarn::d3d::FrameRecord;

// The projection of a 100 x 50 design, y downwards, as the application sets it.
const glm::mat4 kProjection = glm::ortho(0.0f, 100.0f, 50.0f, 0.0f);

struct Quad {
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
};

Quad quad(float x, float y, float width, float height, std::uint32_t color = 0xFFFFFFFF) {
    Quad q;
    q.vertices = {{x, y, 0.0f, Color(color), 0.0f, 0.0f},
                  {x + width, y, 0.0f, Color(color), 1.0f, 0.0f},
                  {x + width, y + height, 0.0f, Color(color), 1.0f, 1.0f},
                  {x, y + height, 0.0f, Color(color), 0.0f, 1.0f}};
    q.indices = {0, 1, 3, 3, 1, 2};
    return q;
}

// A frame as the application begins it, then what the case draws.
FrameRecord frame(const std::function<void(FrameRecord&)>& draw) {
    FrameRecord record;
    record.begin(kProjection);
    record.clear(Color(0xFF000000));
    record.viewport(0, 0, 100, 50);
    draw(record);
    return record;
}

void drawQuad(FrameRecord& record, const Quad& q, const std::shared_ptr<tarn::Texture>& texture = nullptr,
              bool opaqueTexture = false, bool coverage = false) {
    record.draw(texture, texture.get(), coverage, opaqueTexture, q.vertices, q.indices);
}

// Two frames are the same picture only when everything the device would be given is the same: the
// same drawing twice is; a moved vertex, another colour, another texture, a texture uploaded since,
// a scissor, another clear colour or projection are not.
TEST(FrameRecord, OnlyTheSameDrawingIsTheSamePicture) {
    auto texture = std::make_shared<tarn::HeadlessTexture>();
    auto other = std::make_shared<tarn::HeadlessTexture>();
    const FrameRecord base = frame([&](FrameRecord& r) { drawQuad(r, quad(10, 10, 20, 20), texture); });
    EXPECT_EQ(base, frame([&](FrameRecord& r) { drawQuad(r, quad(10, 10, 20, 20), texture); }));

    struct Case {
        const char* name;
        std::function<void(FrameRecord&)> draw;
    };
    const Case cases[] = {
        {"moved", [&](FrameRecord& r) { drawQuad(r, quad(11, 10, 20, 20), texture); }},
        {"colour", [&](FrameRecord& r) { drawQuad(r, quad(10, 10, 20, 20, 0xFFFFFFFE), texture); }},
        {"texture", [&](FrameRecord& r) { drawQuad(r, quad(10, 10, 20, 20), other); }},
        {"uploaded",
         [&](FrameRecord& r) {
             const Quad q = quad(10, 10, 20, 20);
             r.draw(texture, other.get(), false, false, q.vertices, q.indices);
         }},
        {"scissor",
         [&](FrameRecord& r) {
             r.scissor(0, 0, 5, 5);
             drawQuad(r, quad(10, 10, 20, 20), texture);
         }},
        {"twice",
         [&](FrameRecord& r) {
             drawQuad(r, quad(10, 10, 20, 20), texture);
             drawQuad(r, quad(10, 10, 20, 20), texture);
         }},
        {"clear",
         [&](FrameRecord& r) {
             r.clear(Color(0xFF000001));
             drawQuad(r, quad(10, 10, 20, 20), texture);
         }},
    };
    for (const Case& c : cases) {
        EXPECT_NE(base, frame(c.draw)) << c.name;
    }
    FrameRecord moved;
    moved.begin(glm::ortho(0.0f, 100.0f, 50.0f, 1.0f));
    moved.clear(Color(0xFF000000));
    moved.viewport(0, 0, 100, 50);
    drawQuad(moved, quad(10, 10, 20, 20), texture);
    EXPECT_NE(base, moved) << "projection";
}

// The last picture that fills the whole viewport with opaque pixels (untextured or with an opaque
// texture, opaque vertices, no scissor) hides everything drawn before it; nothing else does.
TEST(FrameRecord, TheLastOpaquePictureOverTheWholeViewportIsTheCover) {
    auto opaque = std::make_shared<tarn::HeadlessTexture>();
    const Quad screen = quad(0, 0, 100, 50);
    const Quad beyond = quad(-10, -5, 120, 60);
    struct Case {
        const char* name;
        std::function<void(FrameRecord&)> draw;
        bool found;
        std::size_t command;
        std::uint32_t index;
    };
    const Case cases[] = {
        {"untextured", [&](FrameRecord& r) { drawQuad(r, screen); }, true, 2, 0},
        {"opaque texture beyond the edges", [&](FrameRecord& r) { drawQuad(r, beyond, opaque, true); }, true,
         2, 0},
        {"last of two",
         [&](FrameRecord& r) {
             drawQuad(r, screen);
             drawQuad(r, screen, opaque, true);
             drawQuad(r, quad(1, 1, 5, 5));
         },
         true, 3, 0},
        {"inside one batch",
         [&](FrameRecord& r) {
             Quad both = quad(1, 1, 5, 5);
             for (std::uint16_t index : screen.indices) {
                 both.indices.push_back(static_cast<std::uint16_t>(index + 4));
             }
             both.vertices.insert(both.vertices.end(), screen.vertices.begin(), screen.vertices.end());
             drawQuad(r, both);
         },
         true, 2, 6},
        {"too small", [&](FrameRecord& r) { drawQuad(r, quad(0, 0, 100, 49)); }, false, 0, 0},
        {"translucent vertex", [&](FrameRecord& r) { drawQuad(r, quad(0, 0, 100, 50, 0xFEFFFFFF)); }, false,
         0, 0},
        {"texture with alpha", [&](FrameRecord& r) { drawQuad(r, screen, opaque, false); }, false, 0, 0},
        {"glyph coverage", [&](FrameRecord& r) { drawQuad(r, screen, opaque, true, true); }, false, 0, 0},
        {"under a scissor",
         [&](FrameRecord& r) {
             r.scissor(0, 0, 100, 50);
             drawQuad(r, screen);
         },
         false, 0, 0},
        {"one triangle",
         [&](FrameRecord& r) {
             Quad half = screen;
             half.indices = {0, 1, 3, 0, 1, 3};
             drawQuad(r, half);
         },
         false, 0, 0},
        {"another viewport before",
         [&](FrameRecord& r) {
             r.viewport(0, 0, 50, 50);
             drawQuad(r, screen);
         },
         false, 0, 0},
    };
    for (const Case& c : cases) {
        const FrameRecord::Cover cover = frame(c.draw).findCover();
        EXPECT_EQ(cover.found, c.found) << c.name;
        if (c.found && cover.found) {
            EXPECT_EQ(cover.command, c.command) << c.name;
            EXPECT_EQ(cover.index, c.index) << c.name;
        }
    }
}

// A record drawn once with a long list keeps that memory only while its frames stay about that large:
// after a far smaller frame it lets the memory go, and records the next frame as before.
TEST(FrameRecord, AFarSmallerFrameLetsTheMemoryOfALargeOneGo) {
    FrameRecord record;
    const Quad small = quad(10, 10, 20, 20);
    const auto drawFrame = [&record, &small](int quads) {
        record.begin(kProjection);
        record.clear(Color(0xFF000000));
        record.viewport(0, 0, 100, 50);
        for (int i = 0; i < quads; ++i) {
            drawQuad(record, small);
        }
    };
    drawFrame(4000);
    const std::size_t large = record.heldBytes();
    EXPECT_GT(large, 4000u * 4u * sizeof(Vertex));
    drawFrame(3000);
    EXPECT_EQ(record.heldBytes(), large);
    drawFrame(10);
    drawFrame(10);
    EXPECT_LT(record.heldBytes(), large / 10);
    EXPECT_EQ(record, frame([&small](FrameRecord& r) {
                  for (int i = 0; i < 10; ++i) {
                      drawQuad(r, small);
                  }
              }));
}

// The plan in short: "C" a clear, "V" a viewport, and each draw step as the recorded commands it
// draws joined by "+", with "!" when it is drawn without blending.
std::string describe(const FrameRecord::Plan& plan) {
    std::string text;
    for (const FrameRecord::Step& step : plan.steps) {
        text += text.empty() ? "" : " ";
        if (step.kind == FrameRecord::Kind::Clear) {
            text += "C";
            continue;
        }
        if (step.kind == FrameRecord::Kind::Viewport) {
            text += "V";
            continue;
        }
        for (std::size_t p = step.firstPiece; p != FrameRecord::kEnd; p = plan.pieces[p].next) {
            text += (p == step.firstPiece ? "" : "+") + std::to_string(plan.pieces[p].command);
        }
        text += step.blend ? "" : "!";
    }
    return text;
}

// The device draws a batch together with an earlier one of the same texture, glyph coverage and
// scissor only when nothing drawn between them comes within a pixel of it, never across a clear or
// the cover, and no more than a full batch at once; a batch that touches no pixel of its viewport or
// scissor is not drawn. Commands 0 and 1 are the frame's clear and viewport; 100 x 50 design units
// are 100 x 50 pixels.
TEST(FrameRecord, ThePlanJoinsBatchesOfOneTextureOnlyWhereThePictureStaysTheSame) {
    auto a = std::make_shared<tarn::HeadlessTexture>();
    auto b = std::make_shared<tarn::HeadlessTexture>();
    struct Case {
        const char* name;
        std::function<void(FrameRecord&)> draw;
        const char* plan;
        std::uint32_t mostVertices = 1000;
    };
    const Case cases[] = {
        {"interleaved and apart",
         [&](FrameRecord& r) {
             drawQuad(r, quad(0, 0, 10, 10), a);
             drawQuad(r, quad(20, 0, 10, 10), b);
             drawQuad(r, quad(40, 0, 10, 10), a);
             drawQuad(r, quad(60, 0, 10, 10), b);
         },
         "C V 2+4 3+5"},
        {"over what came between",
         [&](FrameRecord& r) {
             drawQuad(r, quad(0, 0, 10, 10), a);
             drawQuad(r, quad(5, 5, 10, 10), b);
             drawQuad(r, quad(12, 12, 10, 10), a);
         },
         "C V 2 3 4"},
        {"over its own kind only",
         [&](FrameRecord& r) {
             drawQuad(r, quad(0, 0, 20, 20), a);
             drawQuad(r, quad(50, 0, 40, 10), b);
             drawQuad(r, quad(5, 5, 10, 10), a);
         },
         "C V 2+4 3"},
        {"within a pixel",
         [&](FrameRecord& r) {
             drawQuad(r, quad(0, 0, 10, 10), a);
             drawQuad(r, quad(10, 0, 10, 10), b);
             drawQuad(r, quad(20.5f, 0, 10, 10), a);
         },
         "C V 2 3 4"},
        {"back past several",
         [&](FrameRecord& r) {
             drawQuad(r, quad(0, 0, 10, 10), a);
             drawQuad(r, quad(20, 0, 10, 10), b);
             drawQuad(r, quad(40, 0, 10, 10));
             drawQuad(r, quad(20, 20, 10, 10), a);
             drawQuad(r, quad(60, 20, 10, 10));
         },
         "C V 2+5 3 4+6"},
        {"glyph coverage",
         [&](FrameRecord& r) {
             drawQuad(r, quad(0, 0, 10, 10), a, false, true);
             drawQuad(r, quad(20, 0, 10, 10), a);
             drawQuad(r, quad(40, 0, 10, 10), a, false, true);
         },
         "C V 2+4 3"},
        {"another scissor",
         [&](FrameRecord& r) {
             drawQuad(r, quad(0, 0, 10, 10), a);
             r.scissor(0, 0, 100, 40);
             drawQuad(r, quad(20, 0, 10, 10), a);
             r.noScissor();
             drawQuad(r, quad(40, 0, 10, 10), a);
         },
         "C V 2+6 4"},
        {"outside the viewport or the scissor",
         [&](FrameRecord& r) {
             drawQuad(r, quad(101, 0, 10, 10), a);
             drawQuad(r, quad(-10, 0, 8.5f, 10), a);
             r.scissor(0, 0, 10, 10);
             drawQuad(r, quad(20, 20, 10, 10), a);
             drawQuad(r, quad(5, 5, 10, 10), b);
         },
         "C V 6"},
        {"a clear between",
         [&](FrameRecord& r) {
             drawQuad(r, quad(0, 0, 10, 10), a);
             r.clear(Color(0xFF000000));
             drawQuad(r, quad(40, 0, 10, 10), a);
         },
         "C V 2 C 4"},
        {"the cover",
         [&](FrameRecord& r) {
             drawQuad(r, quad(1, 1, 5, 5));
             drawQuad(r, quad(0, 0, 100, 50));
             drawQuad(r, quad(1, 1, 5, 5));
         },
         "C V 3! 4"},
        {"a full batch",
         [&](FrameRecord& r) {
             drawQuad(r, quad(0, 0, 10, 10), a);
             drawQuad(r, quad(20, 0, 10, 10), a);
             drawQuad(r, quad(40, 0, 10, 10), b);
             drawQuad(r, quad(60, 0, 10, 10), a);
         },
         "C V 2+3 4 5", 8},
    };
    for (const Case& c : cases) {
        FrameRecord::Plan plan;
        frame(c.draw).plan(plan, c.mostVertices, c.mostVertices * 3 / 2);
        EXPECT_EQ(describe(plan), c.plan) << c.name;
    }
}

} // namespace
