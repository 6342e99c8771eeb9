#include "core/Event.h"

namespace tarn {

// Anchors the vtable of the whole event family here.
Event::~Event() = default;

} // namespace tarn
