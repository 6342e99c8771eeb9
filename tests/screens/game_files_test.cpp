#include "ScreenFixture.h"

#include "board/Board.h"
#include "board/Level.h"
#include "core/ByteBuffer.h"
#include "core/Config.h"
#include "core/Event.h"
#include "core/EventManager.h"
#include "core/VM.h"
#include "core/Value.h"
#include "render/SpriteFrame.h"
#include "render/Texture.h"
#include "scene/Button.h"
#include "scene/DragBox.h"
#include "scene/Image.h"
#include "screens/EditorScene.h"
#include "screens/GameScene.h"
#include "screens/LoadScene.h"
#include "screens/MainScene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using tarn::Value;
namespace fs = std::filesystem;

// Walks the game's own data the way the screens reach it and writes down every name that leads
// nowhere, so that one run shows every broken reference instead of the first.
class DataWalk {
public:
    explicit DataWalk(tarn::ResourceCache& cache) : cache(cache) {}

    std::vector<std::string> problems;

    void fault(const std::string& where, const std::string& what) { problems.push_back(where + ": " + what); }

    // A property list that reads into a value of the expected kind.
    Value plist(const std::string& where, const std::string& path, Value::Kind kind) {
        tarn::ByteBuffer::ReadStatus status = tarn::ByteBuffer::ReadStatus::Missing;
        Value value = Value::fromPlistFile(cache.resolvePath(path), status);
        if (status != tarn::ByteBuffer::ReadStatus::Read) {
            fault(where, "missing " + path);
        } else if (value.getKind() != kind) {
            fault(where, "cannot parse " + path + " as a " + Value(kind).kindName());
        }
        return value;
    }

    // A file of some bytes: sounds and music are decoded by the audio engine, which the tests run
    // without.
    void nonEmptyFile(const std::string& where, const std::string& path) {
        const std::string resolved = cache.resolvePath(path);
        std::error_code error;
        if (!fs::is_regular_file(resolved, error)) {
            fault(where, "missing " + path);
        } else if (fs::file_size(resolved, error) == 0) {
            fault(where, "empty " + path);
        }
    }

    // A picture: an image file, or a frame of one of the atlases already loaded.
    void picture(const std::string& where, const std::string& name) {
        const tarn::SpriteFrame frame = cache.getFrame(name);
        if (!frame.getTexture() || frame.getTexture()->getSize().x <= 0.0f) {
            fault(where, "no image file or atlas frame " + name);
        }
    }

    // A scene file, then every file its elements name; each file is walked once.
    void sceneFile(const std::string& where, const std::string& path) {
        if (!walked.insert(path).second) {
            return;
        }
        const tinyxml2::XMLElement* root = cache.getXml(path);
        if (root == nullptr) {
            fault(where, "missing or unparsable " + path);
            return;
        }
        element(path, root);
    }

private:
    void element(const std::string& file, const tinyxml2::XMLElement* node) {
        const std::string tag = node->Name();
        const std::string where =
            file + " <" + tag + (node->Attribute("name") ? std::string(" ") + node->Attribute("name") : "") +
            ">";
        if (const char* content = node->Attribute("content")) {
            sceneFile(where, content);
        }
        if (const char* filename = node->Attribute("filename")) {
            if (tag == "sound") {
                nonEmptyFile(where, filename);
            } else {
                picture(where, filename);
            }
        }
        if (const char* action = node->Attribute("action")) {
            if (cache.getXml(action) == nullptr) {
                fault(where, "missing or unparsable action " + std::string(action));
            }
        }
        if (const char* font = node->Attribute("font")) {
            nonEmptyFile(where, std::string("data/fonts/") + font);
        }
        for (const tinyxml2::XMLElement* child = node->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            element(file, child);
        }
    }

    tarn::ResourceCache& cache;
    std::set<std::string> walked;
};

// The XML files directly in a folder, or in it and below it, in a stable order.
std::vector<std::string> xmlFiles(const std::string& folder, bool below) {
    std::vector<std::string> found;
    auto take = [&found](const fs::directory_entry& entry) {
        if (entry.is_regular_file() && entry.path().extension() == ".xml") {
            found.push_back(entry.path().generic_string());
        }
    };
    if (below) {
        std::for_each(fs::recursive_directory_iterator(folder), fs::recursive_directory_iterator(), take);
    } else {
        std::for_each(fs::directory_iterator(folder), fs::directory_iterator(), take);
    }
    std::sort(found.begin(), found.end());
    return found;
}

class GameFilesTest : public tarn_test::ScreenTest {};

TEST_F(GameFilesTest, EveryFileTheGameNamesExistsAndParses) {
    DataWalk walk(cache);

    // Pictures that are not files come from the atlases the loading screen preloads, and from no
    // other: frames registered by an earlier test must not hide a missing one.
    cache.clearFrames();
    const std::string prefix = LoadScene::kAtlasPrefix;
    const Value preload = walk.plist("preload list", "data/preload.plist", Value::ARRAY);
    for (size_t i = 0; i < preload.size(); ++i) {
        const std::string entry = preload.at(i).toString();
        if (entry.rfind(prefix, 0) == 0) {
            const tarn::SpriteFrame last = cache.loadAtlas(entry.substr(prefix.size()));
            if (!last.getTexture() || last.getTexture()->getSize().x <= 0.0f) {
                walk.fault("preload list", "atlas without sprites or picture " + entry);
            }
        } else {
            walk.picture("preload list", entry);
        }
    }

    const Value config = walk.plist("configuration", "data/config.plist", Value::DICT);
    const Value& tutorials = config.get("tutorials");
    for (const std::string& level : tutorials.keys()) {
        walk.sceneFile("tutorial of level " + level, tutorials.get(level).toString());
    }
    const Value& music = config.get("music");
    for (const std::string& key : music.keys()) {
        walk.nonEmptyFile("music " + key, "data/music/" + music.get(key).toString() + ".ogg");
    }

    const Value episodes = walk.plist("episodes", "data/episodes.plist", Value::DICT);
    const Value& list = episodes.get("episodes");
    for (size_t e = 0; e < list.size(); ++e) {
        const Value& episode = list.at(e);
        const std::string where = "episode " + episode.get("name").toString();
        walk.sceneFile(where + " background", episode.get("background").toString());
        const Value& parts = episode.get("parts");
        for (size_t p = 0; p < parts.size(); ++p) {
            walk.plist(where + " level " + parts.at(p).get("name").toString(),
                       parts.at(p).get("filename").toString(), Value::DICT);
        }
    }

    for (const std::string& path : xmlFiles("data/scenes", true)) {
        walk.sceneFile("scene folder", path);
    }
    for (const std::string& path : xmlFiles("data/effects", false)) {
        walk.sceneFile("effect folder", path);
    }

    // Every game file names some of these: an empty list would mean the walk never ran.
    EXPECT_FALSE(tutorials.keys().empty());
    EXPECT_FALSE(music.keys().empty());
    EXPECT_NE(list.size(), 0u);
    EXPECT_THAT(walk.problems, testing::IsEmpty());
}

// The corners of a node on the screen, as the smallest upright rectangle around them.
struct ScreenRect {
    glm::vec2 min;
    glm::vec2 max;
    bool overlaps(const ScreenRect& other) const {
        return min.x < other.max.x && other.min.x < max.x && min.y < other.max.y && other.min.y < max.y;
    }
};

ScreenRect screenRect(tarn::Node& node) {
    const glm::mat4 world = node.getWorldMatrix();
    const glm::vec2 size = glm::vec2(node.getSize());
    ScreenRect rect{glm::vec2(1e9f), glm::vec2(-1e9f)};
    for (const glm::vec2 corner : {glm::vec2(0.0f), glm::vec2(size.x, 0.0f), glm::vec2(0.0f, size.y), size}) {
        const glm::vec2 at = glm::vec2(world * glm::vec4(corner, 0.0f, 1.0f));
        rect.min = glm::min(rect.min, at);
        rect.max = glm::max(rect.max, at);
    }
    return rect;
}

// The visible nodes of a subtree in the order they are drawn.
std::vector<std::shared_ptr<tarn::Node>> drawOrder(const std::shared_ptr<tarn::Node>& node) {
    std::vector<std::shared_ptr<tarn::Node>> nodes;
    std::function<void(const std::shared_ptr<tarn::Node>&)> walk =
        [&](const std::shared_ptr<tarn::Node>& at) {
            if (!at->isVisible()) {
                return;
            }
            nodes.push_back(at);
            for (const std::shared_ptr<tarn::Node>& child : at->getChildren()) {
                walk(child);
            }
        };
    walk(node);
    return nodes;
}

bool inside(tarn::Node* node, const tarn::Node* ancestor) {
    for (; node; node = node->getParent().get()) {
        if (node == ancestor) {
            return true;
        }
    }
    return false;
}

// The pictures of a draw order drawn after the node and not part of it: those that hide it where
// they overlap it.
std::vector<std::shared_ptr<tarn::Node>>
picturesDrawnOver(const std::vector<std::shared_ptr<tarn::Node>>& drawn, const tarn::Node* node) {
    std::vector<std::shared_ptr<tarn::Node>> over;
    bool after = false;
    for (const std::shared_ptr<tarn::Node>& each : drawn) {
        after = after || each.get() == node;
        if (after && !inside(each.get(), node) && dynamic_cast<tarn::Image*>(each.get())) {
            over.push_back(each);
        }
    }
    return over;
}

// Each level the configuration gives a tutorial opens on it, on the real game screen; the one
// button the player sees closes it for the level's goals, whose Play hands the board over.
TEST_F(GameFilesTest, EveryTutorialOverlayShowsOnItsLevelAndItsButtonStartsPlay) {
    tarn::Config::instance().load();
    manager->addUser("Ann");
    auto advance = [this](float seconds) {
        for (; seconds > 1e-6f; seconds -= 1.0f / 60.0f) {
            frame();
            renderer.beginFrame();
            app.getScene()->render();
            renderer.endFrame();
        }
    };
    const Value& tutorials = tarn::Config::instance().get("tutorials");
    ASSERT_FALSE(tutorials.keys().empty());
    for (const std::string& id : tutorials.keys()) {
        SCOPED_TRACE("level " + id);
        char path[64];
        std::snprintf(path, sizeof path, "data/levels/%03d.plist", std::stoi(id));
        Level level(path);
        level.boardSize();
        level.id = id;
        auto scene = std::make_shared<GameScene>(&app, &level, nullptr);
        app.setScene(scene);
        advance(0.6f);

        const std::shared_ptr<tarn::Node> overlay = scene->getChildren().back();
        EXPECT_EQ(scene->getCurrentState(), "tutorial");
        EXPECT_TRUE(overlay->isVisible());
        ASSERT_TRUE(scene->getBoard());
        EXPECT_TRUE(scene->getBoard()->inputLocked);
        std::vector<std::shared_ptr<tarn::Node>> buttons = drawOrder(overlay);
        buttons.erase(std::remove_if(buttons.begin(), buttons.end(),
                                     [](const std::shared_ptr<tarn::Node>& node) {
                                         return !dynamic_cast<tarn::Button*>(node.get());
                                     }),
                      buttons.end());
        ASSERT_EQ(buttons.size(), 1u) << "one way out of the overlay";

        const glm::vec2 at = buttons.front()->getWorldCenter();
        scene->pointerDown(at);
        scene->pointerUp(at);
        advance(0.6f);
        EXPECT_EQ(scene->getCurrentState(), "prestart") << "the goals follow the card";
        EXPECT_FALSE(overlay->isVisible());
        EXPECT_TRUE(scene->getBoard()->inputLocked);
        tarn::VM::execute("startGame()");
        advance(0.6f);
        EXPECT_EQ(scene->getCurrentState(), "default");
        EXPECT_FALSE(overlay->isVisible());
        EXPECT_FALSE(scene->getBoard()->inputLocked);

        app.setScene(std::make_shared<tarn::Scene>(&app));
        advance(0.1f);
    }
}

// In a level and in free play the board is in full view once play starts: the HUD keeps to its
// column and nothing the screen draws later covers the board.
TEST_F(GameFilesTest, NothingCoversTheBoardOnTheGameScreen) {
    tarn::Config::instance().load();
    manager->addUser("Ann");
    // A level without a tutorial, so that play starts at once.
    Level level("data/levels/002.plist");
    level.boardSize();
    level.id = "2";
    struct Mode {
        const char* name;
        std::shared_ptr<GameScene> scene;
    };
    const Mode modes[] = {{"a level", std::make_shared<GameScene>(&app, &level, nullptr)},
                          {"free play", std::make_shared<GameScene>(&app, 4u, nullptr)}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        app.setScene(mode.scene);
        for (int i = 0; i < 60; ++i) {
            frame();
        }
        mode.scene->setState("default", 0.0f);
        frame();
        ASSERT_TRUE(mode.scene->getBoard());
        const ScreenRect board = screenRect(*mode.scene->getBoard());
        EXPECT_GT(board.max.x - board.min.x, 100.0f);
        for (const std::shared_ptr<tarn::Node>& picture :
             picturesDrawnOver(drawOrder(mode.scene), mode.scene->getBoard())) {
            EXPECT_FALSE(screenRect(*picture).overlaps(board))
                << "\"" << picture->getName() << "\" covers the board";
        }
    }
    app.setScene(std::make_shared<tarn::Scene>(&app));
    frame();
}

// Every button a player sees, and the board, takes a press at its centre, unless a picture drawn
// later lies over that point (a pop-up's dimmer over the screen below it). A press the player cannot
// see going elsewhere is a dead button. Gives the buttons that took it, in draw order.
std::vector<tarn::Node*> expectVisibleButtonsTakePresses(tarn::Scene& scene, Board* board) {
    std::vector<tarn::Node*> took;
    const std::vector<std::shared_ptr<tarn::Node>> nodes = drawOrder(scene.shared_from_this());
    std::vector<tarn::Node*> targets;
    for (const std::shared_ptr<tarn::Node>& node : nodes) {
        if ((dynamic_cast<tarn::Button*>(node.get()) && node->isEnabled()) || node.get() == board) {
            targets.push_back(node.get());
        }
    }
    // A drag box takes the press itself and hands a click to the button under it on release.
    for (const std::shared_ptr<tarn::Node>& node : nodes) {
        if (dynamic_cast<tarn::DragBox*>(node.get())) {
            targets.erase(std::remove_if(targets.begin(), targets.end(),
                                         [&node](tarn::Node* target) { return inside(target, node.get()); }),
                          targets.end());
        }
    }
    for (tarn::Node* target : targets) {
        const ScreenRect rect = screenRect(*target);
        const glm::vec2 centre = (rect.min + rect.max) * 0.5f;
        const ScreenRect point{centre - 0.5f, centre + 0.5f};
        bool covered = false;
        for (const std::shared_ptr<tarn::Node>& picture : picturesDrawnOver(nodes, target)) {
            covered = covered || screenRect(*picture).overlaps(point);
        }
        if (covered) {
            continue;
        }
        // A button shows its pressed (or active) look from the press on; the board notes the press.
        bool pressed = false;
        if (target == board) {
            board->pressed = false;
            scene.pointerDown(centre);
            pressed = board->pressed;
            board->pressed = false;
        } else {
            target->showOnlyChild("default");
            scene.pointerDown(centre);
            for (const std::shared_ptr<tarn::Node>& look : target->getChildren()) {
                pressed = pressed || (look->isVisible() &&
                                      (look->getName() == "pressed" || look->getName() == "active"));
            }
            target->showOnlyChild("default");
        }
        // Let go far away, so that nothing holds on to the pointer (a drag box does) and nothing clicks.
        scene.pointerUp(glm::vec2(-1000.0f));
        EXPECT_TRUE(pressed) << "\"" << target->getName() << "\" at (" << centre.x << ", " << centre.y
                             << ") does not take the press";
        if (pressed && target != board) {
            took.push_back(target);
        }
    }
    return took;
}

class ScreenButtonsTest : public GameFilesTest {
protected:
    void SetUp() override {
        GameFilesTest::SetUp();
        tarn::Config::instance().load();
        manager->addUser("Ann");
        level.boardSize();
        level.id = "2";
        edited.boardSize();
        edited.id = "2";
    }

    struct Screen {
        const char* name;
        std::function<std::shared_ptr<tarn::Scene>()> make;
        std::vector<const char*> states;
    };

    // The screens and the states in which a player sees other buttons.
    std::vector<Screen> screens() {
        return {
            {"main menu", [this] { return std::make_shared<MainScene>(&app); }, {"default", "levels"}},
            {"a level",
             [this] { return std::make_shared<GameScene>(&app, &level, nullptr); },
             {"default", "prestart", "menu", "restart", "win", "lose"}},
            {"free play",
             [this] { return std::make_shared<GameScene>(&app, 4u, nullptr); },
             {"default", "menu", "restart"}},
            {"editor", [this] { return std::make_shared<EditorScene>(&app, &edited); }, {"default"}},
        };
    }

    // The screen made, on stage, settled and in the state.
    std::shared_ptr<tarn::Scene> show(const Screen& screen, const std::string& state) {
        std::shared_ptr<tarn::Scene> scene = screen.make();
        app.setScene(scene);
        for (int i = 0; i < 40; ++i) {
            frame();
        }
        if (dynamic_cast<GameScene*>(scene.get()) && state == "default") {
            // As the pre-start pop-up's button starts play.
            tarn::VM::execute("startGame()");
        }
        scene->setState(state, 0.0f);
        // Until what startGame() set going is over: a pop-up on its way out takes no more presses.
        for (int i = 0; i < 40; ++i) {
            frame();
        }
        return scene;
    }

    void leave() {
        app.setScene(std::make_shared<tarn::Scene>(&app));
        frame();
    }

    Level level{"data/levels/002.plist"};
    Level edited{"data/levels/002.plist"};
};

TEST_F(ScreenButtonsTest, EveryButtonAPlayerSeesTakesThePressAtItsCentre) {
    for (const Screen& screen : screens()) {
        for (const char* state : screen.states) {
            SCOPED_TRACE(std::string(screen.name) + ", state " + state);
            std::shared_ptr<tarn::Scene> scene = show(screen, state);
            auto* game = dynamic_cast<GameScene*>(scene.get());
            expectVisibleButtonsTakePresses(*scene, game && std::string(state) == "default" ? game->getBoard()
                                                                                            : nullptr);
            leave();
        }
    }
}

// A click on each of those buttons, each on a screen of its own, runs its script without a script
// error (a statement the interpreter cannot read, arguments its function cannot take). The editor's
// are left out: its "save" writes the level file in the repository's data (the end-to-end editor test
// saves in a folder of its own).
TEST_F(ScreenButtonsTest, EveryButtonsScriptRunsWithoutAScriptError) {
    for (const Screen& screen : screens()) {
        if (std::string(screen.name) == "editor") {
            continue;
        }
        for (const char* state : screen.states) {
            std::shared_ptr<tarn::Scene> scene = show(screen, state);
            const size_t count = expectVisibleButtonsTakePresses(*scene, nullptr).size();
            scene.reset();
            leave();
            for (size_t index = 0; index < count; ++index) {
                scene = show(screen, state);
                tarn::Node* button = expectVisibleButtonsTakePresses(*scene, nullptr).at(index);
                SCOPED_TRACE(std::string(screen.name) + ", state " + state + ", button \"" +
                             button->getName() + "\"");
                const ScreenRect rect = screenRect(*button);
                const glm::vec2 centre = (rect.min + rect.max) * 0.5f;
                testing::internal::CaptureStdout();
                scene->pointerDown(centre);
                scene->pointerUp(centre);
                for (int i = 0; i < 10; ++i) {
                    frame();
                }
                const std::string log = testing::internal::GetCapturedStdout();
                EXPECT_EQ(log.find("Script error"), std::string::npos) << log;
                scene.reset();
                leave();
            }
        }
    }
}

} // namespace

// A count shown before a plural word ("{{text}} moves", "Break {{text}} crates") reads right at 1 only
// with a singular template beside it.
TEST_F(GameFilesTest, EveryCountBeforeAPluralWordHasASingularForOne) {
    const std::regex pluralCount("\\{\\{text\\}\\} [a-z-]+s\\b");
    int counts = 0;
    std::function<void(const tinyxml2::XMLElement*, const std::string&)> visit =
        [&](const tinyxml2::XMLElement* element, const std::string& path) {
            for (; element; element = element->NextSiblingElement()) {
                const char* format = element->Attribute("template");
                if (format && std::regex_search(format, pluralCount)) {
                    ++counts;
                    const char* singular = element->Attribute("template_one");
                    EXPECT_TRUE(singular && std::string(singular) != format)
                        << path << ": \"" << format << "\" has no singular for 1";
                }
                visit(element->FirstChildElement(), path);
            }
        };
    for (const std::string& path : xmlFiles("data/scenes", true)) {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << path;
        visit(document.FirstChildElement(), path);
    }
    EXPECT_GT(counts, 0) << "no count label found: the walk never ran";
}
