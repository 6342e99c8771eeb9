#include "screens/EditorScene.h"

#include "board/EditorBoard.h"
#include "board/Theme.h"
#include "core/Application.h"
#include "core/DataSource.h"
#include "core/Event.h"
#include "core/EventListener.h"
#include "core/Log.h"
#include "core/Scheduleable.h"
#include "core/Scheduler.h"
#include "core/VM.h"
#include "core/Value.h"
#include "scene/Button.h"
#include "scene/ResourceCache.h"
#include "scene/SpinBox.h"
#include "scene/Text.h"
#include "screens/GameScene.h"
#include "screens/PopupKeys.h"
#include "screens/ScreenSwitch.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

constexpr const char* kMovesLimitSource = "movesLimit";
constexpr const char* kSpawnSource = "spawn";
constexpr const char* kBoardSizeSource = "boardSize";
constexpr float kEditorStateTime = 0.5f;

// The current scene when it is the editor at that address, held for as long as the caller needs it.
std::shared_ptr<EditorScene> currentEditor(tarn::Application* application, const EditorScene* editor) {
    auto current = std::dynamic_pointer_cast<EditorScene>(application->getScene());
    if (current.get() != editor) {
        return nullptr;
    }
    return current;
}

std::shared_ptr<tarn::SpinBox> rowSpinBox(const std::shared_ptr<tarn::Node>& row, const char* name) {
    return std::dynamic_pointer_cast<tarn::SpinBox>(row->findChild(name, false));
}

// Puts a row's chooser on the option of that text. A value none of the layout's options has gets an
// option of its own, so that the row shows the level's value and a save writes it back unchanged.
void showChoice(tarn::SpinBox& choice, const std::string& text) {
    const std::vector<tarn::SpinBox::Option>& options = choice.getOptions();
    const bool offered =
        std::any_of(options.begin(), options.end(),
                    [&text](const tarn::SpinBox::Option& option) { return option.value.toString() == text; });
    if (!offered) {
        choice.addOption({text, tarn::Value(text)});
    }
    // As text, like the options' own values: the spin box's first value (INTEGER 0) would otherwise
    // pass for an equal value and leave the first option selected.
    choice.setValue(tarn::Value(text));
}

// Return, Space and Escape on the question before edits are dropped all stay: nothing is lost by a key.
const PopupKeys& editorPopupKeys() {
    static const PopupKeys keys({{"exit", "exitStay", "exitStay"}});
    return keys;
}

std::shared_ptr<tarn::Node> objectiveList(const tarn::Scene& scene) {
    std::shared_ptr<tarn::Node> objectives = scene.findNode("objectives");
    return objectives ? objectives->findChild("list", false) : nullptr;
}

} // namespace

EditorScene::EditorScene(tarn::Application* application, Level* level)
    : tarn::Scene(application), level(level), draft(level->editableCopy()) {
    setCurrentThemeName(kThemeName);
    // The pieces and the marks of the toggles name frames of these atlases. The game the editor is
    // opened from has normally read them, but the frame cache may have been emptied since.
    for (const char* atlas : {"theme_flat.xml", "effects.xml"}) {
        tarn::ResourceCache::instance().ensureAtlas(atlas);
    }
    load(kScenePath);

    auto editorBoard = std::make_shared<EditorBoard>(draft.get());
    if (std::shared_ptr<tarn::Node> holder = findNode("board")) {
        holder->addChild(editorBoard);
    } else {
        tarn::log("EditorScene: %s has no node \"board\"", kScenePath);
        addChild(editorBoard);
    }
    board = editorBoard.get();
    // What the editor shows before any edit (the board has clamped the side): Exit asks only when
    // the controls, rows or board, taken back into the copy, differ from it.
    shownRecords = draft->records().toString();

    tarn::getDataSource(kMovesLimitSource)
        ->setValue(tarn::Value(static_cast<long long>(draft->movesLimit())));
    tarn::getDataSource(kSpawnSource)->setValue(tarn::Value(draft->spawn));
    tarn::getDataSource(kBoardSizeSource)->setValue(tarn::Value(draft->boardSize()));

    boardSizeRegistration = tarn::EventManager::instance().addListener(
        tarn::getDataSource(kBoardSizeSource),
        new tarn::EventListener(typeid(tarn::DataSource::ChangedEvent),
                                [this](tarn::Event*) { onBoardSizeChanged(); }),
        true);

    setupScripting();
}

EditorScene::~EditorScene() {
    tarn::EventManager::instance().removeRegistration(boardSizeRegistration);
}

void EditorScene::onSetup() {
    tarn::Scene::onSetup();
    for (const Level::Objective& objective : draft->objectives()) {
        addObjective(objective);
    }
    std::shared_ptr<tarn::Node> objectives = findNode("objectives");
    std::shared_ptr<tarn::Node> add = objectives ? objectives->findChild("add", false) : nullptr;
    if (std::dynamic_pointer_cast<tarn::Button>(add)) {
        tarn::EventManager::instance().addListener(
            add.get(),
            new tarn::EventListener(typeid(tarn::Button::ClickEvent),
                                    [this](tarn::Event*) { addObjective(Level::Objective()); }),
            true);
    }
}

void EditorScene::onEnterStage() {}

bool EditorScene::keyDown(int key) {
    if (editorPopupKeys().press(*this, getCurrentState(), key)) {
        return true;
    }
    return tarn::Scene::keyDown(key);
}

void EditorScene::addObjective(const Level::Objective& objective) {
    std::shared_ptr<tarn::Node> list = objectiveList(*this);
    if (!list) {
        tarn::log("EditorScene: %s has no node \"objectives\" with a \"list\"", kScenePath);
        return;
    }
    auto row = std::make_shared<tarn::Node>(kObjectivePath);
    if (std::shared_ptr<tarn::Node> del = row->findChild("del", false);
        std::dynamic_pointer_cast<tarn::Button>(del)) {
        // Weak: the listener belongs to the button, which the row owns.
        std::weak_ptr<tarn::Node> weakRow = row;
        std::weak_ptr<tarn::Node> weakList = list;
        tarn::EventManager::instance().addListener(
            del.get(),
            new tarn::EventListener(typeid(tarn::Button::ClickEvent),
                                    [weakRow, weakList](tarn::Event*) {
                                        std::shared_ptr<tarn::Node> removed = weakRow.lock();
                                        if (std::shared_ptr<tarn::Node> owner = weakList.lock();
                                            owner && removed) {
                                            owner->removeChild(removed);
                                        }
                                    }),
            true);
    }
    if (auto type = rowSpinBox(row, "type")) {
        showChoice(*type, objective.type);
    }
    if (auto value = rowSpinBox(row, "value")) {
        showChoice(*value, std::to_string(objective.pieceValue));
    }
    if (auto count = rowSpinBox(row, "count")) {
        count->setValue(tarn::Value(objective.count));
    }
    list->addChild(row);
}

void EditorScene::setupScripting() {
    tarn::Application* app = application;
    const EditorScene* editor = this;
    tarn::VM::registerFunction("save", std::function<void()>([app, editor] {
                                   if (std::shared_ptr<EditorScene> current = currentEditor(app, editor)) {
                                       current->save();
                                   }
                               }));
    tarn::VM::registerFunction("exit", std::function<void()>([app, editor] {
                                   if (std::shared_ptr<EditorScene> current = currentEditor(app, editor)) {
                                       current->exitEditor();
                                   }
                               }));
    tarn::VM::registerFunction("leaveEditor", std::function<void()>([app, editor] {
                                   if (std::shared_ptr<EditorScene> current = currentEditor(app, editor)) {
                                       current->leaveEditor();
                                   }
                               }));
}

void EditorScene::takeEdits() {
    draft->setSpawn(tarn::getDataSource(kSpawnSource)->value.asBool());
    draft->setMovesLimit(tarn::getDataSource(kMovesLimitSource)->value.asLongLong());
    draft->setBoardSize(requestedBoardSize());

    std::vector<Level::Objective>& objectives = draft->objectives();
    objectives.clear();
    if (std::shared_ptr<tarn::Node> list = objectiveList(*this)) {
        for (const std::shared_ptr<tarn::Node>& row : list->getChildren()) {
            Level::Objective objective;
            if (auto type = rowSpinBox(row, "type")) {
                objective.type = type->getValue().toString();
            }
            if (auto value = rowSpinBox(row, "value")) {
                objective.pieceValue = value->getValue().asInt();
            }
            if (auto count = rowSpinBox(row, "count")) {
                objective.count = count->getValue().asInt();
            }
            objectives.push_back(objective);
        }
    }
    board->saveToLevel();
}

bool EditorScene::hasUnsavedEdits() {
    takeEdits();
    return draft->records().toString() != shownRecords;
}

void EditorScene::save() {
    tarn::log("saving...");
    takeEdits();
    // A level the game would end before its first move (won at once without a goal, lost at once
    // without a move) is not written: the developer is told why and keeps the edits to mend it.
    if (const std::string problem = draft->contentsProblem(); !problem.empty()) {
        showSaveFailure("Could not save level " + level->id + ": " + problem);
        return;
    }
    // Written beside the old file and renamed over it, so a failed save leaves the old level whole.
    // The developer is told on the screen and stays, with the edits, to try again.
    std::string failure;
    if (!draft->save(&failure)) {
        showSaveFailure("Could not save level " + level->id + ": " + failure);
        return;
    }
    // The file holds the edits now, so the game plays them, this time and every later time.
    level->adopt(*draft);
    replaceWith(std::make_shared<GameScene>(application, level, nullptr));
}

void EditorScene::showSaveFailure(const std::string& message) {
    tarn::log("EditorScene: %s", message.c_str());
    auto text = std::dynamic_pointer_cast<tarn::Text>(findNode(kSaveFailureNode));
    if (!text) {
        tarn::log("EditorScene: %s has no text \"%s\"", kScenePath, kSaveFailureNode);
        return;
    }
    text->setText(message);
    text->setVisible(true);
}

void EditorScene::exitEditor() {
    if (hasUnsavedEdits()) {
        pushState();
        setState("exit", kEditorStateTime);
        return;
    }
    leaveEditor();
}

void EditorScene::leaveEditor() {
    // Back to a game on the level as its file holds it: the edits stay in the copy, which goes with
    // the editor, and nothing is written.
    replaceWith(std::make_shared<GameScene>(application, level, nullptr));
}

unsigned EditorScene::requestedBoardSize() {
    const long long requested = tarn::getDataSource(kBoardSizeSource)->value.asLongLong();
    // Within unsigned first, so that a negative or huge side cannot wrap round to a playable one.
    unsigned side = requested < 0 ? 0u : requested > UINT_MAX ? UINT_MAX : static_cast<unsigned>(requested);
    return EditorBoard::supportedSide(side);
}

void EditorScene::onBoardSizeChanged() {
    board->saveToLevel();
    const unsigned side = requestedBoardSize();
    draft->setBoardSize(side);
    tarn::DataSource* source = tarn::getDataSource(kBoardSizeSource);
    if (source->value.asLongLong() != side) {
        // The control shows the side the board took.
        source->setValue(tarn::Value(side));
    }

    std::shared_ptr<tarn::Node> holder = board->getParent();
    std::shared_ptr<tarn::Node> old = board->shared_from_this();
    auto editorBoard = std::make_shared<EditorBoard>(draft.get());
    board = editorBoard.get();
    if (holder) {
        holder->removeChild(old);
        holder->addChild(editorBoard);
    }
}

void EditorScene::replaceWith(std::shared_ptr<tarn::Scene> next) {
    switchScreen(application, std::move(next));
}
