#include "screens/SaveNotice.h"

#include "core/Application.h"
#include "core/Event.h"
#include "core/Scheduler.h"
#include "scene/Scene.h"
#include "scene/Text.h"
#include "services/UserManager.h"

SaveNotice::SaveNotice(tarn::UserManager* manager) {
    registration = tarn::EventManager::instance().addCallback(
        manager, typeid(tarn::UserManager::SaveFailedEvent), [this](tarn::Event* event) {
            show(static_cast<tarn::UserManager::SaveFailedEvent*>(event)->reason);
        });
}

SaveNotice::~SaveNotice() {
    tarn::EventManager::instance().removeRegistration(registration);
    hide();
}

std::string SaveNotice::wordsFor(const std::string& reason) {
    return "Progress cannot be saved: " + reason;
}

void SaveNotice::show(const std::string& reason) {
    tell(wordsFor(reason));
}

void SaveNotice::tell(const std::string& words) {
    hide();
    auto line = std::make_shared<tarn::Node>();
    line->loadFromFile(kLayoutFile);
    if (auto text = std::dynamic_pointer_cast<tarn::Text>(line->findChild("text", true))) {
        text->setText(words);
    }
    // It takes no presses: whatever lies beneath it stays usable.
    line->setEnabled(false);
    shown = line;
    remaining = kShownSeconds;
    if (!scheduled) {
        tarn::Scheduler::instance().add(this);
        scheduled = true;
    }
    onUpdate(0.0f);
}

void SaveNotice::onUpdate(float dt) {
    if (!shown) {
        return;
    }
    remaining -= dt;
    if (remaining <= 0.0f) {
        hide();
        return;
    }
    // The screen may have changed, or put something over the line, since the last frame.
    tarn::Application* application = tarn::getApplication();
    std::shared_ptr<tarn::Scene> scene = application ? application->getScene() : nullptr;
    if (scene && scene->getLastChild() != shown) {
        scene->addChild(shown);
    }
}

void SaveNotice::hide() {
    if (shown) {
        if (std::shared_ptr<tarn::Node> parent = shown->getParent()) {
            parent->removeChild(shown);
        }
        shown.reset();
    }
    if (scheduled) {
        tarn::Scheduler::instance().remove(this);
        scheduled = false;
    }
}
