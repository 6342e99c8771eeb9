#pragma once

#include "core/Event.h"
#include "scene/Node.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarn {

// Shows its children one after another: each fades in from transparent, stays fully shown for a
// while (a press cuts that short) and fades out. After the last one it posts a FinishEvent and runs
// its "on_finish" script. The position in the sequence is kept: entering the stage again goes on
// with the next slide, not the first.
class Slideshow : public virtual Node {
public:
    class FinishEvent : public Event {
    public:
        explicit FinishEvent(EventSource* source) : Event(source) {}
    };

    enum Phase { FadeIn = 0, Shown = 1, FadeOut = 2 };

    Slideshow();

    // The node's attributes, then "in_len", "show_len", "out_len" (seconds) and "on_finish".
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // Every child is a slide, in the order added, transparent until its turn.
    void onChildAdded(const std::shared_ptr<Node>& child) override;
    void onEnterStage() override;
    void onExitStage() override;
    // Starts the fade-out of a fully shown slide; the press goes no further.
    void mouseDown(const glm::vec2& point, eButtonName button) override;
    // At most one phase change per frame; the overshoot carries into the next phase of the slide.
    void onUpdate(float dt) override;
    // The next slide from its fade-in, or, after the last one, the end of the show.
    void nextSlide();

    std::shared_ptr<Node> getCurrentSlide() const { return currentSlide.lock(); }
    Phase getPhase() const { return phase; }

private:
    std::weak_ptr<Node> currentSlide;
    std::vector<std::shared_ptr<Node>> slides;
    float fadeInLength = 1.0f;
    float showLength = 2.0f;
    float fadeOutLength = 1.0f;
    float elapsed = 0.0f;
    int index = -1;
    Phase phase = FadeIn;
    std::string finishScript;
    bool scheduled = false;
};

} // namespace tarn
