/*
 * Runs a list of slides through fade-in, hold and fade-out by changing the colour of one child at
 * a time. Children join the list as they are added; entering the stage moves to the next slide and
 * registers with the scheduler, and onUpdate then advances the phase by elapsed time. Past the
 * last slide nextSlide unregisters and announces the finish. Leaving the stage unregisters too,
 * and the scheduled flag follows each of these steps.
 */
#include "scene/Slideshow.h"

#include "core/EventManager.h"
#include "core/Scheduler.h"
#include "core/VM.h"

namespace tarn {

namespace {

const Color kTransparent(0x00000000u);
const Color kOpaque(0xFFFFFFFFu);

} // namespace

Slideshow::Slideshow() {
    stateStop = true;
}

void Slideshow::loadAttributes(const std::map<std::string, Value>& attributes) {
    Node::loadAttributes(attributes);
    auto number = [&attributes](const char* key, float& field) {
        auto found = attributes.find(key);
        if (found != attributes.end()) {
            field = found->second.asFloat();
        }
    };
    number("in_len", fadeInLength);
    number("show_len", showLength);
    number("out_len", fadeOutLength);
    auto script = attributes.find("on_finish");
    if (script != attributes.end()) {
        finishScript = script->second.toString();
    }
}

void Slideshow::onChildAdded(const std::shared_ptr<Node>& child) {
    slides.push_back(child);
    child->setColor(kTransparent);
}

void Slideshow::onEnterStage() {
    nextSlide();
    elapsed = 0.0f;
    // With nothing left to show the show has just finished: a per-frame step would only fade a
    // slide that is not there and finish again at the end of every round.
    if (currentSlide.lock() && !scheduled) {
        Scheduler::instance().add(this);
        scheduled = true;
    }
}

void Slideshow::onExitStage() {
    Scheduler::instance().remove(this);
    scheduled = false;
}

void Slideshow::mouseDown(const glm::vec2& point, eButtonName button) {
    (void)point;
    (void)button;
    if (phase == Shown) {
        phase = FadeOut;
        elapsed = 0.0f;
    }
}

void Slideshow::onUpdate(float dt) {
    std::shared_ptr<Node> slide = currentSlide.lock();
    if (!slide) {
        return;
    }
    elapsed += dt;
    Color blend;
    switch (phase) {
    case FadeIn:
        // A length of 0 takes this branch at once, so the division below never sees it. With a
        // length of 1, elapsed 0.25 blends a quarter of the way, and 1.05 passes 0.05 on to Shown.
        if (elapsed >= fadeInLength) {
            phase = Shown;
            elapsed -= fadeInLength;
            slide->setColor(kOpaque);
        } else {
            blend.lerp(kTransparent, kOpaque, elapsed / fadeInLength);
            slide->setColor(blend);
        }
        break;
    case Shown:
        if (elapsed >= showLength) {
            phase = FadeOut;
            elapsed -= showLength;
        }
        break;
    case FadeOut:
        if (elapsed >= fadeOutLength) {
            nextSlide();
        } else {
            blend.lerp(kOpaque, kTransparent, elapsed / fadeOutLength);
            slide->setColor(blend);
        }
        break;
    }
}

void Slideshow::nextSlide() {
    ++index;
    // The index starts at -1, so the first call shows slide 0. The sign is tested before the cast,
    // which would turn a negative index into a huge size.
    if (index >= 0 && static_cast<std::size_t>(index) < slides.size()) {
        currentSlide = slides[static_cast<std::size_t>(index)];
        phase = FadeIn;
        elapsed = 0.0f;
        return;
    }
    currentSlide.reset();
    Scheduler::instance().remove(this);
    scheduled = false;
    // The script may drop the last outside reference to the slideshow; self holds it until the
    // call ends.
    std::shared_ptr<Node> self = keepAlive();
    EventManager::instance().post(new FinishEvent(this));
    if (!finishScript.empty()) {
        VM::execute(finishScript);
    }
}

} // namespace tarn
