/*
 * Walks an element's linked attributes into a map ordered by name; an element without attributes
 * gives an empty map.
 */
#include "core/XmlAttributes.h"

#include <tinyxml2.h>

namespace tarn {

std::map<std::string, Value> readAttributes(const tinyxml2::XMLElement& element) {
    std::map<std::string, Value> attributes;
    for (const tinyxml2::XMLAttribute* attribute = element.FirstAttribute(); attribute;
         attribute = attribute->Next()) {
        // Should a name repeat, the later value replaces the earlier.
        attributes[attribute->Name()] = Value(attribute->Value());
    }
    return attributes;
}

} // namespace tarn
