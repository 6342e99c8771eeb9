#include "render/BaseRender.h"

namespace tarn {

namespace {
Render* currentRenderer = nullptr;
}

Render* BaseRender::current() { return currentRenderer; }

void BaseRender::setCurrent(Render* renderer) { currentRenderer = renderer; }

} // namespace tarn
