#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace tarn {

class Node;

// Allocates a T with its default constructor and hands it out as its Node part.
template <typename T> Node* makeNode() {
    return new T();
}

// The fixed table from scene-file element tag to node class. Tags compare byte by byte.
class NodeFactory {
public:
    // Made on first use and never freed.
    static NodeFactory* instance();

    NodeFactory(const NodeFactory&) = delete;
    NodeFactory& operator=(const NodeFactory&) = delete;

    // A new node of the tag's class, loaded from the element; empty (and the element left unread)
    // when the tag is not in the table or the element is null.
    std::shared_ptr<Node> create(const tinyxml2::XMLElement* element);

private:
    NodeFactory();

    std::map<std::string, std::function<Node*()>> creators;
};

} // namespace tarn
