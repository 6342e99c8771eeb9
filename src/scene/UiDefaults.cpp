/*
 * Creates the shared defaults on the heap, so static destruction at exit never releases the font.
 */
#include "scene/UiDefaults.h"

#include "render/fonts/EasyFont.h"

namespace tarn {

UiDefaults& UiDefaults::instance() {
    static UiDefaults* defaults = new UiDefaults();
    return *defaults;
}

UiDefaults::UiDefaults() : font(std::make_shared<EasyFont>()) {}

} // namespace tarn
