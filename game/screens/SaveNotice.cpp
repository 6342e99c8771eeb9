#include "screens/SaveNotice.h"

#include "core/Application.h"
#include "core/Event.h"
#include "core/Scheduler.h"
#include "core/UnreadableFiles.h"
#include "core/Value.h"
#include "render/fonts/EasyFont.h"
#include "scene/Image.h"
#include "scene/Scene.h"
#include "scene/Text.h"
#include "scene/UiDefaults.h"
#include "screens/LoadScene.h"
#include "screens/SplashScene.h"
#include "services/UserManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// The built-in line: where the layout puts its band and text, on the design's 1920 units.
constexpr float kBandLeft = 240.0f;
constexpr float kBandWidth = 1440.0f;
constexpr float kTextMargin = 24.0f;
// The built-in face is 12 units high; this brings it near the layout's 32.
constexpr float kBuiltInScale = 2.5f;
constexpr unsigned int kBandColor = 0xFFF4ECDCu;
constexpr unsigned int kTextColor = 0xFF9E2A1Cu;

std::shared_ptr<tarn::Scene> currentScreen() {
    tarn::Application* application = tarn::getApplication();
    return application ? application->getScene() : nullptr;
}

// Whether a line's time runs while this screen is up: on every screen but the splash and the loading
// screen, which the player only watches (a press at most cuts the splash short); never without one.
bool takesInput(const std::shared_ptr<tarn::Scene>& screen) {
    return screen && !std::dynamic_pointer_cast<SplashScene>(screen) &&
           !std::dynamic_pointer_cast<LoadScene>(screen);
}

} // namespace

SaveNotice::SaveNotice(tarn::UserManager* manager) {
    tarn::EventManager& events = tarn::EventManager::instance();
    registration =
        events.addCallback(manager, typeid(tarn::UserManager::SaveFailedEvent), [this](tarn::Event* event) {
            const std::string& reason = static_cast<tarn::UserManager::SaveFailedEvent*>(event)->reason;
            const bool toldAlready = failureToldAtStart || wordsFor(reason) == toldAtStart;
            failureToldAtStart = false;
            if (!toldAlready) {
                show(reason);
            }
        });
    worksAgainRegistration =
        events.addCallback(manager, typeid(tarn::UserManager::SaveWorksAgainEvent), [this](tarn::Event*) {
            failureToldAtStart = false;
            dropFailures();
        });
    tarn::Scheduler::instance().add(this);
    screenTookInput = takesInput(currentScreen());
    toldAtStart = wordsForReading(*manager);
    if (!toldAtStart.empty()) {
        tell(toldAtStart);
    }
}

SaveNotice::~SaveNotice() {
    tarn::EventManager::instance().removeRegistration(registration);
    tarn::EventManager::instance().removeRegistration(worksAgainRegistration);
    tarn::Scheduler::instance().remove(this);
    hide();
}

std::string SaveNotice::wordsFor(const std::string& reason) {
    return "Progress cannot be saved: " + reason;
}

std::string SaveNotice::wordsForReading(const tarn::UserManager& manager) {
    const tarn::UserManager::ReadTrouble& trouble = manager.readTrouble();
    if (!trouble.notSaved.empty()) {
        return wordsFor(trouble.notSaved);
    }
    if (trouble.keptAs.empty()) {
        return std::string();
    }
    if (trouble.noPlayersRead) {
        return "The players' file could not be read: it was kept as " + trouble.keptAs +
               " and a new one begins.";
    }
    return "Some players in the players' file could not be read: the file was kept as " + trouble.keptAs +
           ".";
}

std::string SaveNotice::wordsForUnreadable(const std::string& path) {
    // Every font is read from the fonts folder, whatever kind it is.
    const bool font = path.find("data/fonts/") != std::string::npos;
    return "Can't read " + path + (font ? ": text may be missing" : ": parts of the screen may be missing");
}

void SaveNotice::show(const std::string& reason) {
    tell(wordsFor(reason));
}

void SaveNotice::showAtStart(const std::string& reason) {
    failureToldAtStart = true;
    show(reason);
}

void SaveNotice::tell(const std::string& words) {
    if (shown && words == shownWords) {
        return;
    }
    if (std::find(waiting.begin(), waiting.end(), words) != waiting.end()) {
        return;
    }
    if (shown) {
        waiting.push_back(words);
        return;
    }
    showNow(words);
}

void SaveNotice::dropFailures() {
    const std::string failure = wordsFor("");
    waiting.erase(
        std::remove_if(waiting.begin(), waiting.end(),
                       [&failure](const std::string& words) { return words.rfind(failure, 0) == 0; }),
        waiting.end());
    if (shown && shownWords.rfind(failure, 0) == 0) {
        hide();
        showNext();
    }
}

void SaveNotice::showNow(const std::string& words) {
    hide();
    std::shared_ptr<tarn::Node> line = lineFromLayout(words);
    if (!line) {
        line = builtInLine(words);
    }
    // It takes no presses: whatever lies beneath it stays usable.
    line->setEnabled(false);
    shown = line;
    shownWords = words;
    remaining = kShownSeconds;
    attach();
}

std::shared_ptr<tarn::Node> SaveNotice::lineFromLayout(const std::string& words) {
    auto line = std::make_shared<tarn::Node>();
    line->loadFromFile(kLayoutFile);
    auto text = std::dynamic_pointer_cast<tarn::Text>(line->findChild("text", true));
    if (!text) {
        return nullptr;
    }
    const std::shared_ptr<tarn::Font> font =
        text->getFont() ? text->getFont() : tarn::UiDefaults::instance().font;
    // A font that cannot be read is empty: it would draw the words as nothing.
    if (!font || font->lineHeight() <= 0.0f || font->measureText(words).x <= 0.0f) {
        return nullptr;
    }
    text->setText(words);
    return line;
}

std::shared_ptr<tarn::Node> SaveNotice::builtInLine(const std::string& words) {
    auto face = std::make_shared<tarn::EasyFont>();
    const float textWidth = kBandWidth - 2.0f * kTextMargin;
    // The built-in face wraps at spaces only: a path longer than a line keeps its line, so the band
    // is made for the lines measured at worst.
    const float measured = face->measureText(words).x * kBuiltInScale;
    const float lines =
        std::max(1.0f, std::ceil(measured / textWidth) + (measured > textWidth ? 1.0f : 0.0f));
    const float lineHeight = face->lineHeight() * kBuiltInScale;

    auto line = std::make_shared<tarn::Node>();
    line->setStateStop(true);
    auto band = std::make_shared<tarn::Image>(glm::vec2(kBandWidth, lines * lineHeight + 20.0f),
                                              tarn::Color(kBandColor));
    band->setPosition(kBandLeft, 0.0f);
    line->addChild(band);

    auto text = std::make_shared<tarn::Text>();
    text->setName("text");
    text->loadAttributes({{"align", tarn::Value("center")},
                          {"w", tarn::Value(static_cast<double>(textWidth / kBuiltInScale))},
                          {"h", tarn::Value(static_cast<double>(lines * lineHeight / kBuiltInScale))}});
    text->setFont(face);
    text->setScale(glm::vec2(kBuiltInScale));
    text->setColor(tarn::Color(kTextColor));
    text->setPosition(kBandLeft + kTextMargin, 10.0f);
    text->setText(words);
    line->addChild(text);
    return line;
}

void SaveNotice::onUpdate(float dt) {
    for (const std::string& path : tarn::UnreadableFiles::instance().takeNew()) {
        tell(wordsForUnreadable(path));
    }
    // The time since the last frame passed over the screen that was up then.
    const bool counts = screenTookInput;
    screenTookInput = takesInput(currentScreen());
    if (!shown) {
        return;
    }
    if (counts) {
        remaining -= dt;
    }
    if (remaining <= 0.0f) {
        hide();
        showNext();
        return;
    }
    // The screen may have changed, or put something over the line, since the last frame.
    attach();
}

void SaveNotice::showNext() {
    if (waiting.empty()) {
        return;
    }
    const std::string next = waiting.front();
    waiting.pop_front();
    showNow(next);
}

float SaveNotice::secondsUntilDue() const {
    return shown ? 0.0f : std::numeric_limits<float>::infinity();
}

void SaveNotice::attach() {
    std::shared_ptr<tarn::Scene> scene = currentScreen();
    if (scene && shown && scene->getLastChild() != shown) {
        scene->addChild(shown);
    }
}

void SaveNotice::hide() {
    if (shown) {
        if (std::shared_ptr<tarn::Node> parent = shown->getParent()) {
            parent->removeChild(shown);
        }
        shown.reset();
        shownWords.clear();
    }
}
