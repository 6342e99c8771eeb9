#pragma once

#include "core/Value.h"

#include <map>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace tarn {

// Every attribute of an element as a STRING value under its name: the form in which scene-file and
// action-file readers take their parameters.
std::map<std::string, Value> readAttributes(const tinyxml2::XMLElement& element);

} // namespace tarn
