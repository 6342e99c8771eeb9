#include "core/Application.h"

#include "actions/ActionManager.h"
#include "audio/AudioEngine.h"
#include "audio/MusicPlayer.h"
#include "core/Color.h"
#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/HostInfo.h"
#include "core/Log.h"
#include "core/Scheduler.h"
#include "core/StringUtils.h"
#include "core/VM.h"
#include "platform/Platform.h"
#include "render/BaseRender.h"
#include "scene/DragBox.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"
#include "services/UserManager.h"

#include <glm/mat4x4.hpp>

#include <functional>
#include <optional>

namespace tarn {

namespace {

Application* currentApplication = nullptr;

constexpr float kMaxFrameTime = 10.0f;
constexpr float kWindowShare = 0.8f;

// The application the script functions act on. The functions are registered once per process and
// outlive any one application object, so they find it here rather than keeping a pointer of their own.
Application* scriptApplication = nullptr;

// The scene a script function acts on, held by the caller for the whole call: the function may
// replace the application's scene and with it drop the last other reference.
std::shared_ptr<Scene> scriptScene() {
    return scriptApplication ? scriptApplication->getScene() : nullptr;
}

// A setting's value as a number or a flag. A value of another kind (a text a script wrote, say) gives
// nothing and is left alone here: the user manager sends the source back to a usable value, and that
// comes through once more.
std::optional<float> settingNumber(const Value& value) {
    switch (value.getKind()) {
    case Value::REAL:
    case Value::INTEGER:
    case Value::BOOL:
        return value.asFloat();
    default:
        return std::nullopt;
    }
}

std::optional<bool> settingFlag(const Value& value) {
    if (std::optional<float> number = settingNumber(value)) {
        return *number != 0.0f;
    }
    return std::nullopt;
}

void applyMusicVolume() {
    MusicPlayer::instance().setVolume(AudioEngine::instance().effectiveMusicVolume());
}

} // namespace

Application* getApplication() {
    return currentApplication;
}

void setApplication(Application* application) {
    currentApplication = application;
    Platform& platform = Platform::instance();
    HostInfo::instance().set(application ? application->dataFolderName() : platform.getDataFolderName(),
                             platform.getPlatformName(), platform.getDeviceName());
}

Application::Application() {
    answerSceneQueries([](Application& application) { return application.designSize(); },
                       [] { return currentApplication ? currentApplication->getScene() : nullptr; });
    registerFunctions();
}

Application::~Application() {
    for (RegistrationId registration : settingsRegistrations) {
        EventManager::instance().removeRegistration(registration);
    }
    if (scriptApplication == this) {
        scriptApplication = nullptr;
    }
}

bool Application::keyDown(int key) {
    if (!scene) {
        return false;
    }
    if (key == KEY_F5 && isDevMode()) {
        // The developer's reload: the scene file and everything it includes are read afresh.
        std::shared_ptr<Scene> reloaded = scene;
        ResourceCache::instance().clearXmlCache();
        reloaded->reload();
        return true;
    }
    return scene->keyDown(key);
}

void Application::keyUp(int key) {
    if (scene) {
        scene->keyUp(key);
    }
}

void Application::textInput(const std::string& utf8) {
    if (scene) {
        scene->textInput(utf8);
    }
}

void Application::mouseDown(const glm::vec2& position, eButtonName) {
    pointerPressed = true;
    if (scene) {
        scene->pointerDown(toContentPosition(position));
    }
}

void Application::mouseUp(const glm::vec2& position, eButtonName) {
    pointerPressed = false;
    if (scene) {
        scene->pointerUp(toContentPosition(position));
    }
}

void Application::mouseMove(const glm::vec2& position, eButtonName) {
    lastPointerPosition = position;
    if (scene) {
        scene->pointerMove(toContentPosition(position));
    }
}

void Application::mouseDrag(const glm::vec2& position, eButtonName) {
    if (scene) {
        scene->pointerMove(toContentPosition(position));
    }
}

void Application::scroll(const glm::vec2& delta) {
    if (scene) {
        scene->scroll(delta);
    }
}

void Application::swipe(int direction) {
    if (scene) {
        scene->swipe(direction);
    }
}

glm::vec2 Application::defaultWindowSize() {
    glm::vec2 design = designSize();
    float designAspect = design.x / design.y;
    glm::vec2 screen = Platform::instance().getDesktopSize();
    if (screen.x / screen.y > designAspect) {
        return {kWindowShare * designAspect * screen.y, kWindowShare * screen.y};
    }
    return {kWindowShare * screen.x, kWindowShare * screen.x / designAspect};
}

std::string Application::dataFolderName() {
    return Platform::instance().getDataFolderName();
}

std::string Application::windowTitle() {
    return std::string();
}

void Application::update(float dt) {
    if (dt > kMaxFrameTime) {
        dt = kMaxFrameTime;
    }
    // Saves asked for from now on are written once, at the end of this frame or of a later one.
    if (UserManager* players = UserManager::existing()) {
        players->holdSaves();
    }
    if (!viewportValid) {
        calculateViewport();
        updateProjection();
    }
    Render* renderer = BaseRender::current();
    renderer->clear(Color(0));
    renderer->setViewport(viewport);
    renderer->setTransform(glm::mat4(1.0f));

    Scheduler::instance().update(dt);
    ActionManager::instance()->update(dt);
    EventManager::instance().dispatch();
    if (scene) {
        // Held for the draw pass: a node's hook may replace the application's scene meanwhile.
        std::shared_ptr<Scene> drawn = scene;
        drawn->render();
    }
    AudioEngine::instance().playQueuedSamples();
    // Once the exit is asked for, this is the last frame: the run loop's end runs the exit hook again
    // (the game screen stores its game anew, a frame later) and then writes the players itself. The
    // save held now waits for that write, or the file would be written twice in a row, the first
    // time with a game a frame old.
    if (isExitRequested()) {
        return;
    }
    // Found again: the frame may have made the manager (which holds nothing yet).
    if (UserManager* saving = UserManager::existing()) {
        saving->writePendingSave();
    }
}

bool Application::isExitRequested() {
    return exitRequested;
}

void Application::requestExit() {
    exitRequested = true;
    onExit();
}

void Application::onActivate() {
    if (active) {
        return;
    }
    active = true;
    AudioEngine::instance().resume();
}

void Application::onDeactivate() {
    if (!active) {
        return;
    }
    active = false;
    AudioEngine::instance().suspend();
    if (scene) {
        scene->onPause();
    }
}

void Application::onExit() {
    if (scene) {
        scene->onQuit();
    }
}

void Application::calculateViewport() {
    glm::vec2 design = designSize();
    if (fullscreen) {
        float designAspect = design.x / design.y;
        glm::vec2 screen = Platform::instance().getDesktopSize();
        glm::vec2 content;
        glm::vec2 offset;
        if (screen.x / screen.y > designAspect) {
            content = {designAspect * screen.y, screen.y};
            offset = {(screen.x - content.x) * 0.5f, 0.0f};
        } else {
            content = {screen.x, screen.x / designAspect};
            offset = {0.0f, (screen.y - content.y) * 0.5f};
        }
        viewport = Rect(offset, content);
        inputScale = {design.x / content.x, design.y / content.y};
        log("Application::calculateViewport content:%f %f", design.x, design.y);
        log("Application::calculateViewport screen:%f %f", screen.x, screen.y);
        log("Application::calculateViewport content_size:%f %f", content.x, content.y);
    } else {
        glm::vec2 window = defaultWindowSize();
        viewport = Rect({0.0f, 0.0f}, window);
        // The window has the design's aspect, so one factor serves both axes.
        inputScale = {design.x / window.x, design.x / window.x};
    }
    inputOffset = {viewport.x, viewport.y};
    log("Application::calculateViewport input_d:%f %f", inputOffset.x, inputOffset.y);
    log("Application::calculateViewport input_k:%f %f", inputScale.x, inputScale.y);
    viewportValid = true;
    // Design-unit clips go through the same mapping to window pixels.
    if (Render* renderer = BaseRender::current()) {
        renderer->setInputMapping(inputOffset, inputScale);
    }
}

void Application::setScene(std::shared_ptr<Scene> newScene) {
    if (!newScene) {
        // Leaving the player on an empty window would be worse than staying where they are.
        log("Error: Application::setScene without a scene; the current scene stays");
        return;
    }
    if (scene) {
        // Kept alive through its exit hooks, which may reach the application again.
        std::shared_ptr<Scene> old = scene;
        old->exitStage();
    }
    scene = std::move(newScene);
    std::shared_ptr<Scene> entering = scene;
    entering->setup();
    entering->enterStage();
}

void Application::updateProjection() {
    glm::vec2 design = designSize();
    // Orthographic: design (0, 0) at the top-left of the viewport, y growing downwards.
    glm::mat4 projection(0.0f);
    projection[0][0] = 2.0f / design.x;
    projection[1][1] = -2.0f / design.y;
    projection[2][2] = -1.0f;
    projection[3][0] = -1.0f;
    projection[3][1] = 1.0f;
    projection[3][3] = 1.0f;
    BaseRender::current()->setProjection(projection);
}

glm::vec2 Application::toContentPosition(const glm::vec2& position) const {
    return {(position.x - inputOffset.x) * inputScale.x, (position.y - inputOffset.y) * inputScale.y};
}

glm::vec2 Application::getWindowSize() {
    if (fullscreen) {
        return Platform::instance().getDesktopSize();
    }
    return defaultWindowSize();
}

void Application::beforeRun() {
    // Every texture is made in its listed format, so the list must be known before the first one.
    ResourceCache::instance().loadTextureFormats();

    // The selected player's settings decide the window's first mode and the sound before anything
    // plays. What the engine makes of a value is written back to its source only when the call changed
    // it (handOn below), so the echo of that write ends there.
    UserManager* users = UserManager::instance();
    AudioEngine& audio = AudioEngine::instance();
    struct Binding {
        const char* key;
        std::function<void(const Value&)> atStart;
        std::function<void(const Value&)> onChange;
        // The audio engine's value of the setting: it refuses what is not a finite number and clamps
        // volumes, and whenever a value handed to it changes its own, the source takes that, so that
        // the profile keeps what the engine holds.
        std::function<Value()> engineValue;
    };
    const Binding bindings[] = {
        {"@settings.fullscreen",
         [this](const Value& value) {
             if (std::optional<bool> flag = settingFlag(value)) {
                 fullscreen = *flag;
             }
             Platform::instance().setFullscreen(fullscreen);
         },
         [this](const Value& value) {
             if (std::optional<bool> flag = settingFlag(value)) {
                 setFullscreen(*flag);
             }
         },
         // setFullscreen writes the setting itself.
         {}},
        {"@settings.sound_volume",
         [&audio](const Value& value) {
             if (std::optional<float> volume = settingNumber(value)) {
                 audio.setSoundVolume(*volume);
             }
         },
         {},
         [&audio] { return Value(static_cast<double>(audio.soundVolume())); }},
        {"@settings.music_volume",
         [&audio](const Value& value) {
             if (std::optional<float> volume = settingNumber(value)) {
                 audio.setMusicVolume(*volume);
             }
         },
         [&audio](const Value& value) {
             if (std::optional<float> volume = settingNumber(value)) {
                 audio.setMusicVolume(*volume);
                 applyMusicVolume();
             }
         },
         [&audio] { return Value(static_cast<double>(audio.musicVolume())); }},
        {"@settings.mute_sound",
         [&audio](const Value& value) {
             if (std::optional<bool> mute = settingFlag(value)) {
                 audio.setMuteSound(*mute);
             }
         },
         {},
         [&audio] { return Value(audio.isSoundMuted()); }},
        {"@settings.mute_music",
         [&audio](const Value& value) {
             if (std::optional<bool> mute = settingFlag(value)) {
                 audio.setMuteMusic(*mute);
             }
         },
         [&audio](const Value& value) {
             if (std::optional<bool> mute = settingFlag(value)) {
                 audio.setMuteMusic(*mute);
                 applyMusicVolume();
             }
         },
         [&audio] { return Value(audio.isMusicMuted()); }},
    };
    // Hands the source's value on, then writes back what the engine made of it when that changed.
    auto handOn = [](const std::function<void(const Value&)>& act, const std::function<Value()>& engineValue,
                     DataSource& source) {
        const Value before = engineValue ? engineValue() : Value();
        act(source.value);
        if (engineValue) {
            Value after = engineValue();
            if (after != before) {
                source.setValue(after);
            }
        }
    };
    EventManager& events = EventManager::instance();
    for (const Binding& binding : bindings) {
        DataSource* source = users->getDataSource(binding.key);
        handOn(binding.atStart, binding.engineValue, *source);
        std::function<void(const Value&)> onChange = binding.onChange ? binding.onChange : binding.atStart;
        settingsRegistrations.push_back(
            events.addCallback(source, typeid(DataSource::ChangedEvent),
                               [handOn, onChange, engineValue = binding.engineValue](Event* event) {
                                   if (auto* changed = dynamic_cast<DataSource*>(event->source)) {
                                       handOn(onChange, engineValue, *changed);
                                   }
                               }));
    }
}

void Application::setFullscreen(bool flag) {
    if (fullscreen == flag) {
        return;
    }
    fullscreen = flag;
    viewportValid = false;
    // The player's profile keeps the choice for the next start.
    UserManager::instance()->getDataSource("@settings.fullscreen")->setValue(Value(flag));
    Platform::instance().setFullscreen(flag);
}

void Application::registerFunctions() {
    scriptApplication = this;
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;

    using NoArguments = std::function<void()>;
    using Text = std::function<void(const std::string&)>;
    using TextAndPoint = std::function<void(const std::string&, float, float)>;
    constexpr float kStateTime = 0.5f;

    VM::registerFunction("exitApp", NoArguments([] {
                             if (scriptApplication) {
                                 scriptApplication->requestExit();
                             }
                         }));
    VM::registerFunction("setState", Text([](const std::string& name) {
                             if (std::shared_ptr<Scene> scene = scriptScene()) {
                                 scene->setState(name, kStateTime);
                             }
                         }));
    VM::registerFunction("pushState", NoArguments([] {
                             if (std::shared_ptr<Scene> scene = scriptScene()) {
                                 scene->pushState();
                             }
                         }));
    VM::registerFunction("popState", NoArguments([] {
                             if (std::shared_ptr<Scene> scene = scriptScene()) {
                                 scene->popState();
                             }
                         }));
    VM::registerFunction("pushAndSetState", Text([](const std::string& name) {
                             if (std::shared_ptr<Scene> scene = scriptScene()) {
                                 scene->pushState();
                                 scene->setState(name, kStateTime);
                             }
                         }));
    VM::registerFunction("slideDragbox", TextAndPoint([](const std::string& name, float x, float y) {
                             if (std::shared_ptr<Scene> scene = scriptScene()) {
                                 if (auto box = std::dynamic_pointer_cast<DragBox>(scene->findNode(name))) {
                                     box->slide(glm::vec2(x, y));
                                 }
                             }
                         }));
    VM::registerFunction("setTextInput", Text([](const std::string& name) {
                             if (std::shared_ptr<Scene> scene = scriptScene()) {
                                 if (std::shared_ptr<Node> node = scene->findNode(name)) {
                                     scene->setTextInput(node);
                                 }
                             }
                         }));
    VM::registerFunction("unsetTextInput", Text([](const std::string& name) {
                             if (std::shared_ptr<Scene> scene = scriptScene()) {
                                 if (std::shared_ptr<Node> node = scene->findNode(name)) {
                                     scene->unsetTextInput(node);
                                 }
                             }
                         }));
    VM::registerFunction("openWeb", Text([](const std::string& url) { Platform::instance().openUrl(url); }));
}

std::string Application::getDeviceId() {
    if (!deviceId.empty()) {
        return deviceId;
    }
    // The working directory's file wins; "-" there defers to the one in the data folder.
    deviceId = readFileToString("device.txt", "-");
    if (deviceId == "-") {
        deviceId = readFileToString(Platform::instance().getDataPath(dataFolderName()) + "/device.txt", "-");
    }
    log("device: %s", deviceId.c_str());
    return deviceId;
}

bool Application::isDevMode() {
    if (!devModeChecked) {
        std::string text =
            readFileToString(Platform::instance().getDataPath(dataFolderName()) + "/devmode.txt");
        devMode = !text.empty() && text[0] == '1';
        devModeChecked = true;
    }
    return devMode;
}

} // namespace tarn
