// A text node drawn by the Direct3D 9 renderer into a real window on the virtual display, checked on
// the pixels of the back buffer. The test font's glyphs are untextured solid quads, so every glyph
// fills its whole cell in the node's colour.

#include "render/D3DWindowFixture.h"
#include "scene/TestFont.h"

#include "scene/Node.h"
#include "scene/Text.h"

#include <memory>
#include <vector>

namespace {

using tarn::Node;
using tarn::Text;
using tarn_test::D3DWindowTest;
using tarn_test::kGreen;
using tarn_test::kRed;
using tarn_test::TestFont;

class TextPixelsTest : public D3DWindowTest {
protected:
    std::shared_ptr<Text> makeText(const std::string& content, D3DCOLOR color) {
        auto text = std::make_shared<Text>();
        text->setFont(font);
        text->setColor(tarn::Color(color));
        text->setText(content);
        return text;
    }

    const std::vector<D3DCOLOR>& drawFrame(const std::shared_ptr<Node>& root) {
        beginFrame();
        root->render();
        return endFrame();
    }

    std::shared_ptr<TestFont> font = std::make_shared<TestFont>();
};

// Twelve glyphs, 120 units wide, hang out of a 60 x 40 clipping parent on both sides; only the part
// inside the parent shows. A text beside the parent is whole.
TEST_F(TextPixelsTest, TextInAClippingParentIsCutAtTheParentsEdge) {
    auto root = std::make_shared<Node>();
    auto clipper = std::make_shared<Node>();
    clipper->setPosition(40, 30);
    clipper->setSize(glm::vec2(60, 40));
    clipper->setClipping(true);
    root->addChild(clipper);
    // The baseline 20 below the parent's top: the glyphs span y 4 to 24 and x -20 to 100 in it.
    std::shared_ptr<Text> cut = makeText("XXXXXXXXXXXX", kGreen);
    cut->setPosition(-20, 20);
    clipper->addChild(cut);
    std::shared_ptr<Text> whole = makeText("XXX", kRed);
    whole->setPosition(150, 100);
    root->addChild(whole);
    root->enterStage();

    const std::vector<D3DCOLOR>& pixels = drawFrame(root);
    const Found shown = find(pixels, kGreen);
    EXPECT_EQ(shown.bounds, (RECT{40, 34, 100, 54}));
    EXPECT_EQ(shown.count, 60 * 20);
    const Found beside = find(pixels, kRed);
    EXPECT_EQ(beside.bounds, (RECT{150, 84, 180, 104}));
    EXPECT_EQ(beside.count, 30 * 20);
}

} // namespace
