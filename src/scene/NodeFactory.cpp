/*
 * Builds nodes from scene-file elements. The constructor fills the tag table once; create() looks
 * up the element's name, takes ownership of the new object and then has it load itself from the
 * same element. Loading recurses, because Node::loadChildren calls create() for the child
 * elements, so one call yields a whole subtree.
 */
#include "scene/NodeFactory.h"

#include "scene/Animation.h"
#include "scene/Button.h"
#include "scene/CheckBox.h"
#include "scene/DragBox.h"
#include "scene/Effect.h"
#include "scene/Image.h"
#include "scene/Image9.h"
#include "scene/Node.h"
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

#include <tinyxml2.h>

namespace tarn {

// The local static is initialised once, even if several threads make the first call together.
NodeFactory* NodeFactory::instance() {
    static NodeFactory* factory = new NodeFactory();
    return factory;
}

NodeFactory::NodeFactory() {
    // Four classes answer to a second, snake_case tag.
    creators["container"] = makeNode<Node>;
    creators["variant_container"] = makeNode<VariantContainer>;
    creators["image"] = makeNode<Image>;
    creators["animation"] = makeNode<Animation>;
    creators["button"] = makeNode<Button>;
    creators["text"] = makeNode<Text>;
    creators["image9"] = makeNode<Image9>;
    creators["sprite"] = makeNode<Sprite>;
    creators["progress"] = makeNode<Progress>;
    // The chain runs right to left: the function is stored under the second tag and copied to the
    // first, so both build the same class.
    creators["nodelist"] = creators["node_list"] = makeNode<NodeList>;
    creators["dragbox"] = creators["drag_box"] = makeNode<DragBox>;
    creators["checkbox"] = creators["check_box"] = makeNode<CheckBox>;
    creators["particle_system"] = makeNode<ParticleSystem>;
    creators["particle_emitter"] = makeNode<ParticleSystem::Emitter>;
    creators["effect"] = makeNode<Effect>;
    creators["radio_button"] = makeNode<RadioButton>;
    creators["spinbox"] = creators["spin_box"] = makeNode<SpinBox>;
    creators["sound"] = makeNode<Sound>;
    creators["text_input"] = makeNode<TextInput>;
    creators["slider"] = makeNode<Slider>;
    creators["slideshow"] = makeNode<Slideshow>;
}

std::shared_ptr<Node> NodeFactory::create(const tinyxml2::XMLElement* element) {
    if (!element) {
        return nullptr;
    }
    // Looked up with find(), since operator[] would insert an empty function for an unknown tag,
    // and calling that throws.
    auto creator = creators.find(element->Name());
    if (creator == creators.end()) {
        // Node::loadChildren skips an empty result, so an unknown tag drops its whole subtree
        // without a message.
        return nullptr;
    }
    // Owned before it loads, so that its loaders can hand out shared references to it.
    std::shared_ptr<Node> node(creator->second());
    // The loaders take the element as tinyxml2 hands it out; none of them writes to it.
    node->load(const_cast<tinyxml2::XMLElement*>(element));
    return node;
}

} // namespace tarn
