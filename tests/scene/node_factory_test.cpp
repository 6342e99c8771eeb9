/*
 * Holds the node factory to its tag table: a listed XML tag has to give exactly the class beside
 * it, and the element's name has to reach the new node. A helper turns a tag into a one-element
 * document and passes its root to the shared factory. The first test walks the table, and the
 * second feeds near misses that must give null.
 */
#include "scene/Animation.h"
#include "scene/Button.h"
#include "scene/CheckBox.h"
#include "scene/DragBox.h"
#include "scene/Effect.h"
#include "scene/Image.h"
#include "scene/Image9.h"
#include "scene/Node.h"
#include "scene/NodeFactory.h"
#include "scene/NodeList.h"
#include "scene/ParticleSystem.h"
#include "scene/Progress.h"
#include "scene/RadioButton.h"
#include "scene/Slider.h"
#include "scene/Slideshow.h"
#include "scene/Sound.h"
#include "scene/SpinBox.h"
#include "scene/Sprite.h"
#include "scene/Text.h"
#include "scene/TextInput.h"
#include "scene/VariantContainer.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>
#include <typeindex>

namespace {

using tarn::Node;

// The document is destroyed on return, so the node must own whatever it read from the element: the
// tests ask for the name after that.
std::shared_ptr<Node> make(const std::string& tag) {
    tinyxml2::XMLDocument document;
    const std::string text = "<" + tag + " name='made'/>";
    // An ASSERT macro needs a function returning void, so a parse error is recorded here and the
    // call goes on.
    EXPECT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS) << text;
    return tarn::NodeFactory::instance()->create(document.RootElement());
}

TEST(NodeFactoryTags, EveryTagBuildsItsClassAndLoadsTheElement) {
    const struct {
        const char* tag;
        std::type_index type;
    } table[] = {
        {"container", typeid(Node)},
        {"variant_container", typeid(tarn::VariantContainer)},
        {"image", typeid(tarn::Image)},
        {"animation", typeid(tarn::Animation)},
        {"button", typeid(tarn::Button)},
        {"text", typeid(tarn::Text)},
        {"image9", typeid(tarn::Image9)},
        {"sprite", typeid(tarn::Sprite)},
        {"progress", typeid(tarn::Progress)},
        {"nodelist", typeid(tarn::NodeList)},
        {"node_list", typeid(tarn::NodeList)},
        {"dragbox", typeid(tarn::DragBox)},
        {"drag_box", typeid(tarn::DragBox)},
        {"checkbox", typeid(tarn::CheckBox)},
        {"check_box", typeid(tarn::CheckBox)},
        {"particle_system", typeid(tarn::ParticleSystem)},
        {"particle_emitter", typeid(tarn::ParticleSystem::Emitter)},
        {"effect", typeid(tarn::Effect)},
        {"radio_button", typeid(tarn::RadioButton)},
        {"spinbox", typeid(tarn::SpinBox)},
        {"spin_box", typeid(tarn::SpinBox)},
        {"sound", typeid(tarn::Sound)},
        {"text_input", typeid(tarn::TextInput)},
        {"slider", typeid(tarn::Slider)},
        {"slideshow", typeid(tarn::Slideshow)},
    };
    for (const auto& entry : table) {
        SCOPED_TRACE(entry.tag);
        std::shared_ptr<Node> node = make(entry.tag);
        ASSERT_NE(node, nullptr);
        // typeid of a reference to a polymorphic object gives its dynamic type, so a class derived
        // from the expected one fails too.
        const Node& made = *node;
        EXPECT_EQ(std::type_index(typeid(made)), entry.type);
        EXPECT_EQ(node->getName(), "made");
    }
}

TEST(NodeFactoryTags, TagsDifferingOnlyInCaseOrSpellingBuildNothing) {
    // Matching is exact: "textinput" gives null although "text_input" is a tag, while "nodelist"
    // and "node_list" are both listed above.
    for (const char* tag :
         {"Container", "NodeList", "Text", "dragBox", "spin-box", "textinput", "state", "stops"}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(make(tag), nullptr);
    }
}

} // namespace
