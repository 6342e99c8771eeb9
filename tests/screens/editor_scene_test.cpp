#include "actions/ActionManager.h"
#include "board/Board.h"
#include "board/Cell.h"
#include "board/EditorBoard.h"
#include "board/Level.h"
#include "board/Piece.h"
#include "board/Theme.h"
#include "core/Application.h"
#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/Keys.h"
#include "core/Scheduler.h"
#include "core/TempFolder.h"
#include "core/Unprivileged.h"
#include "core/VM.h"
#include "core/Value.h"
#include "render/RecordingRender.h"
#include "scene/Button.h"
#include "scene/CheckBox.h"
#include "scene/RadioButton.h"
#include "scene/ResourceCache.h"
#include "scene/SpinBox.h"
#include "scene/Text.h"
#include "screens/EditorScene.h"
#include "screens/GameScene.h"
#include "services/UserManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using tarn::Node;
using tarn::Value;

class DesignApp : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1920.0f, 1080.0f}; }
    void setup() override {}
};

// A level of the editor's own: a 4 x 4 board with a 2 at the top left, 20 moves, two objectives and
// keys the level does not manage, written to a temporary folder (the game's levels stay untouched).
const char* const kLevelBody = R"(<dict>
  <key>author</key><string>Ann</string>
  <key>boardSize</key><integer>4</integer>
  <key>movesLimit</key><integer>20</integer>
  <key>notes</key><dict><key>difficulty</key><integer>3</integer></dict>
  <key>objectives</key><array>
    <dict><key>count</key><integer>2</integer><key>pieceValue</key><integer>8</integer><key>type</key><string>pieces</string></dict>
    <dict><key>count</key><integer>1000</integer><key>pieceValue</key><integer>0</integer><key>type</key><string>score</string></dict>
  </array>
  <key>pieces</key><array><array><integer>0</integer><integer>0</integer><integer>2</integer></array></array>
  <key>spawn</key><true/>
</dict>
)";

std::string levelDocument() {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n") + kLevelBody +
           "</plist>";
}

struct ObjectiveRow {
    std::string type;
    int pieceValue;
    int count;
    bool operator==(const ObjectiveRow& other) const {
        return type == other.type && pieceValue == other.pieceValue && count == other.count;
    }
};

std::ostream& operator<<(std::ostream& out, const ObjectiveRow& row) {
    return out << row.type << " " << row.pieceValue << " x " << row.count;
}

// The editor made as the game screen makes it and handed to the application; frames run the
// scheduler, the actions, the event delivery and the draw pass, on a recording renderer. The pictures
// stay cached from one test to the next, as they stay for the game's whole run, so that the atlases
// are decoded once for the suite rather than once a test.
class EditorSceneTest : public testing::Test {
protected:
    static void SetUpTestSuite() { tarn::ResourceCache::instance().clearFrames(); }
    static void TearDownTestSuite() { tarn::ResourceCache::instance().clearFrames(); }

    // What the game has loaded before any screen shows: the theme's pieces and the effects.
    void loadAtlases() {
        for (const char* atlas : {"theme_flat.xml", "effects.xml"}) {
            cache.ensureAtlas(atlas);
        }
    }

    void SetUp() override {
        previousTheme = currentThemeName();
        tarn::setApplication(&app);
        cache.setRenderer(&renderer);
        tarn::BaseRender::setCurrent(&renderer);
        loadAtlases();
        levelPath = folder.file("level.plist");
        tarn_test::writeBytes(levelPath, levelDocument());
        level = std::make_unique<Level>(levelPath);
    }

    void TearDown() override {
        editor.reset();
        app.setScene(std::make_shared<tarn::Scene>(&app));
        // Lets go of editors that replaced themselves.
        frame();
        tarn::BaseRender::setCurrent(nullptr);
        cache.setRenderer(nullptr);
        tarn::setApplication(nullptr);
        setCurrentThemeName(previousTheme);
    }

    // Starts again on a fresh copy of the level file, once nothing uses the last level.
    void reopen(const std::string& document) {
        editor.reset();
        app.setScene(std::make_shared<tarn::Scene>(&app));
        frame();
        tarn_test::writeBytes(levelPath, document);
        level = std::make_unique<Level>(levelPath);
        open();
    }

    void open() {
        editor = std::make_shared<EditorScene>(&app, level.get());
        app.setScene(editor);
        frame();
    }

    void frame() {
        tarn::Scheduler::instance().update(1.0f / 60.0f);
        tarn::ActionManager::instance()->update(1.0f / 60.0f);
        tarn::EventManager::instance().dispatch();
        if (std::shared_ptr<tarn::Scene> scene = app.getScene()) {
            renderer.beginFrame();
            scene->render();
            renderer.endFrame();
        }
    }

    // A press and release at the node's centre, as the player's pointer gives them, then a frame.
    void click(const std::shared_ptr<Node>& node) {
        ASSERT_TRUE(node);
        const glm::vec2 at = node->getWorldCenter();
        std::shared_ptr<tarn::Scene> scene = app.getScene();
        scene->pointerDown(at);
        scene->pointerUp(at);
        frame();
    }

    std::shared_ptr<Node> node(const std::string& name) {
        std::shared_ptr<Node> found = editor->findNode(name);
        EXPECT_TRUE(found) << "no node named " << name;
        return found;
    }

    // Long enough for a state switch to end.
    void settle() {
        for (int i = 0; i < 40; ++i) {
            frame();
        }
    }

    std::shared_ptr<Node> list() { return node("objectives")->findChild("list", false); }

    std::vector<ObjectiveRow> rowsOnScreen() {
        std::vector<ObjectiveRow> rows;
        for (const std::shared_ptr<Node>& row : list()->getChildren()) {
            auto spin = [&](const char* name) {
                return std::dynamic_pointer_cast<tarn::SpinBox>(row->findChild(name, false))->getValue();
            };
            rows.push_back({spin("type").toString(), spin("value").asInt(), spin("count").asInt()});
        }
        return rows;
    }

    Value savedFile() { return Value::fromPlistFile(levelPath); }

    static std::vector<ObjectiveRow> objectivesOf(const Value& file) {
        std::vector<ObjectiveRow> rows;
        const Value& objectives = file["objectives"];
        for (unsigned index = 0; index < objectives.size(); ++index) {
            const Value& entry = objectives.at(index);
            rows.push_back({entry["type"].toString(), entry["pieceValue"].asInt(), entry["count"].asInt()});
        }
        return rows;
    }

    // What the folder holds besides nothing: a save must leave no half-written file behind.
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    DesignApp app;
    tarn_test::RecordingRender renderer;
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    tarn_test::TempFolder folder;
    std::string levelPath;
    std::unique_ptr<Level> level;
    std::shared_ptr<EditorScene> editor;
    std::string previousTheme;
};

TEST_F(EditorSceneTest, LoadsItsLayoutAndRowsWithEveryFileFound) {
    // The players' profile is read before the capture: a test folder without one is no file of the
    // editor's, and only the first test of the process to need the players reads it.
    tarn::UserManager::instance();
    // Read afresh: a file another test found missing is told only once.
    cache.clearFrames();
    loadAtlases();
    testing::internal::CaptureStdout();
    open();
    click(node("add"));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.find("File not found"), std::string::npos) << output;
    EXPECT_EQ(output.find("Can't open or parse"), std::string::npos) << output;

    // The board sits in the layout's "board"; the controls are bound to the editor's sources.
    EXPECT_EQ(editor->getBoard()->getParent(), node("board"));
    EXPECT_EQ(editor->getBoard()->width, 4u);
    for (const char* source : {"movesLimit", "boardSize"}) {
        auto spin = std::dynamic_pointer_cast<tarn::SpinBox>(node(source));
        ASSERT_TRUE(spin) << source;
        EXPECT_EQ(spin->getDataSourceKey(), source);
    }
    auto spawn = std::dynamic_pointer_cast<tarn::CheckBox>(node("spawn"));
    ASSERT_TRUE(spawn);
    EXPECT_EQ(spawn->getDataSourceKey(), "spawn");
    EXPECT_EQ(std::dynamic_pointer_cast<tarn::Button>(node("save"))->getClickScript(), "save()");
    EXPECT_EQ(std::dynamic_pointer_cast<tarn::Button>(node("exit"))->getClickScript(), "exit()");

    // Each row has a delete button and its three spin boxes.
    ASSERT_EQ(list()->getChildren().size(), 3u);
    for (const std::shared_ptr<Node>& row : list()->getChildren()) {
        EXPECT_TRUE(std::dynamic_pointer_cast<tarn::Button>(row->findChild("del", false)));
        for (const char* spin : {"type", "value", "count"}) {
            EXPECT_TRUE(std::dynamic_pointer_cast<tarn::SpinBox>(row->findChild(spin, false))) << spin;
        }
    }
}

TEST_F(EditorSceneTest, SavesTheChangedSettingsIntoTheFileKeepingKeysItDoesNotManage) {
    open();
    EXPECT_EQ(tarn::getDataSource("movesLimit")->value.asLongLong(), 20);
    auto moves = std::dynamic_pointer_cast<tarn::SpinBox>(node("movesLimit"));
    moves->setValue(Value(35));
    click(node("spawn"));
    frame();

    click(node("save"));

    const Value file = savedFile();
    EXPECT_EQ(file["movesLimit"].asLongLong(), 35);
    EXPECT_FALSE(file["spawn"].asBool());
    EXPECT_EQ(file["boardSize"].asInt(), 4);
    EXPECT_EQ(file["author"].toString(), "Ann");
    EXPECT_EQ(file["notes"]["difficulty"].asInt(), 3);
    EXPECT_EQ(objectivesOf(file), (std::vector<ObjectiveRow>{{"pieces", 8, 2}, {"score", 0, 1000}}));
    ASSERT_EQ(file["pieces"].size(), 1u);
    EXPECT_EQ(file["pieces"].at(0).at(2).asInt(), 2);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"level.plist"});

    // The game follows on the level as edited.
    EXPECT_TRUE(std::dynamic_pointer_cast<GameScene>(app.getScene()));
    EXPECT_EQ(level->movesLimit(), 35);
}

TEST_F(EditorSceneTest, SaveReplacesTheFileWholeAndReportsAFailure) {
    open();
    const std::string link = folder.file("reader.plist");
    std::filesystem::create_hard_link(levelPath, link);
    std::dynamic_pointer_cast<tarn::SpinBox>(node("movesLimit"))->setValue(Value(50));
    frame();

    // A folder the editor may not write to, whoever runs it (an ordinary user owns it here, the
    // superuser's run saves as an unprivileged user): the old file stays, the log says why, and the
    // editor stays on the screen saying so.
    std::filesystem::permissions(
        folder.path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                         std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    testing::internal::CaptureStdout();
    const int result = tarn_test::runWithoutPrivileges([this] {
        tarn::VM::execute("save()");
        if (app.getScene() != editor) {
            return 1;
        }
        auto failure = std::dynamic_pointer_cast<tarn::Text>(editor->findNode("saveFailure"));
        const bool said =
            failure && failure->isVisible() && failure->getText().find("Could not save level") == 0;
        return said ? 0 : 2;
    });
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_NE(output.find("Can't write file " + levelPath), std::string::npos) << output;
    EXPECT_EQ(tarn_test::readBytes(levelPath), levelDocument());

    // Written: the new file takes the name, while a reader of the old one keeps it whole.
    std::filesystem::permissions(folder.path, std::filesystem::perms::owner_all);
    click(node("save"));
    EXPECT_EQ(savedFile()["movesLimit"].asLongLong(), 50);
    EXPECT_EQ(tarn_test::readBytes(link), levelDocument());
    EXPECT_EQ(folderEntries().size(), 2u);
}

TEST_F(EditorSceneTest, AFailedSaveStaysInTheEditorWithTheEditsAndSaysWhyUntilASaveWorks) {
    open();
    auto failure = std::dynamic_pointer_cast<tarn::Text>(node("saveFailure"));
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->isVisible());
    std::dynamic_pointer_cast<tarn::SpinBox>(node("movesLimit"))->setValue(Value(50));
    click(node("add"));
    frame();

    // A folder where the file was: no one may write the level there, not even the superuser.
    std::filesystem::remove(levelPath);
    std::filesystem::create_directory(levelPath);
    click(node("save"));
    EXPECT_EQ(app.getScene(), editor);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->getText(), "Could not save level " + level->id + ": " + std::strerror(EISDIR));
    EXPECT_EQ(tarn::getDataSource("movesLimit")->value.asLongLong(), 50);
    EXPECT_EQ(rowsOnScreen(),
              (std::vector<ObjectiveRow>{{"pieces", 8, 2}, {"score", 0, 1000}, {"pieces", 4, 1}}));
    EXPECT_TRUE(std::filesystem::is_directory(levelPath));

    // Once the file can be written, the same edits are saved and the game follows.
    std::filesystem::remove(levelPath);
    click(node("save"));
    EXPECT_EQ(savedFile()["movesLimit"].asLongLong(), 50);
    EXPECT_EQ(objectivesOf(savedFile()),
              (std::vector<ObjectiveRow>{{"pieces", 8, 2}, {"score", 0, 1000}, {"pieces", 4, 1}}));
    EXPECT_TRUE(std::dynamic_pointer_cast<GameScene>(app.getScene()));
}

// What a spin box shows in its "text" child.
std::string shownText(const std::shared_ptr<Node>& spin) {
    auto text = std::dynamic_pointer_cast<tarn::Text>(spin ? spin->findChild("text", false) : nullptr);
    return text ? text->getText() : "(no text)";
}

TEST_F(EditorSceneTest, EveryShippedLevelOpensWithItsOwnValuesAndSavesUnchangedByteForByte) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator("data/levels")) {
        if (entry.path().extension() == ".plist") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::string original = tarn_test::readBytes(file.string());
        // Opened from a game on the level, as the developer opens it: the game's board has read the
        // level (and scaled its spawn table).
        editor.reset();
        app.setScene(std::make_shared<tarn::Scene>(&app));
        frame();
        tarn_test::writeBytes(levelPath, original);
        level = std::make_unique<Level>(levelPath);
        std::make_shared<Board>(level.get());
        open();

        // Every control shows the level's own value.
        EXPECT_EQ(shownText(node("movesLimit")), std::to_string(level->movesLimit()));
        EXPECT_EQ(shownText(node("boardSize")), std::to_string(level->boardSize()));
        std::shared_ptr<Node> spawnMark = node("spawn")->findChild("mark", false);
        ASSERT_TRUE(spawnMark);
        EXPECT_EQ(spawnMark->isVisible(), level->spawn);
        const std::vector<Level::Objective>& objectives = level->objectives();
        const std::vector<std::shared_ptr<Node>>& rows = list()->getChildren();
        ASSERT_EQ(rows.size(), objectives.size());
        for (std::size_t index = 0; index < rows.size(); ++index) {
            SCOPED_TRACE(index);
            EXPECT_EQ(shownText(rows[index]->findChild("type", false)), objectives[index].type);
            EXPECT_EQ(shownText(rows[index]->findChild("value", false)),
                      std::to_string(objectives[index].pieceValue));
            EXPECT_EQ(shownText(rows[index]->findChild("count", false)),
                      std::to_string(objectives[index].count));
        }

        // And Save writes back exactly that.
        click(node("save"));
        EXPECT_TRUE(std::dynamic_pointer_cast<GameScene>(app.getScene()));
        EXPECT_EQ(tarn_test::readBytes(levelPath), original);
    }
}

TEST_F(EditorSceneTest, AnObjectiveTheRowsDoNotOfferIsShownAndSavedAsTheLevelHasIt) {
    std::string document = levelDocument();
    const std::string score = "<integer>1000</integer><key>pieceValue</key><integer>0</integer>"
                              "<key>type</key><string>score</string>";
    document.replace(document.find(score), score.size(),
                     "<integer>3</integer><key>pieceValue</key><integer>16384</integer>"
                     "<key>type</key><string>bonus</string>");
    reopen(document);
    std::shared_ptr<Node> row = list()->getChildren().at(1);
    EXPECT_EQ(shownText(row->findChild("type", false)), "bonus");
    EXPECT_EQ(shownText(row->findChild("value", false)), "16384");
    EXPECT_EQ(shownText(row->findChild("count", false)), "3");

    click(node("save"));
    EXPECT_EQ(objectivesOf(savedFile()), (std::vector<ObjectiveRow>{{"pieces", 8, 2}, {"bonus", 16384, 3}}));
}

// A toggle looks on exactly while it is on: its "mark" (a teal box with a white check mark or disc)
// covers the plain box then, and only then.
TEST_F(EditorSceneTest, TogglesShowTheirMarkExactlyWhileOn) {
    auto marked = [this](const std::string& name) {
        std::shared_ptr<Node> mark = node(name)->findChild("mark", false);
        EXPECT_TRUE(mark) << name << " has no mark";
        return mark && mark->isVisible();
    };
    open();
    // The level spawns.
    EXPECT_TRUE(marked("spawn"));
    click(node("spawn"));
    EXPECT_FALSE(tarn::getDataSource("spawn")->value.asBool());
    EXPECT_FALSE(marked("spawn"));

    const std::vector<std::string> tools = {"tool_block", "tool_8", "tool_minus2", "tool_target_64"};
    for (const std::string& chosen : tools) {
        SCOPED_TRACE(chosen);
        click(node(chosen));
        frame();
        for (const std::string& tool : tools) {
            EXPECT_EQ(marked(tool), tool == chosen) << tool;
        }
    }
}

TEST_F(EditorSceneTest, ClicksOnTheBoardApplyTheToolChosenInTheLayout) {
    struct Case {
        const char* tool;
        bool blocked;
        int piece; // 0: none
        int target;
    };
    const Case cases[] = {
        {"tool_block", true, 0, -1},      {"tool_8", false, 8, -1},      {"tool_minus2", false, -2, -1},
        {"tool_target_64", false, 0, 64}, {"tool_remove", false, 0, -1},
    };
    open();
    for (const Case& each : cases) {
        SCOPED_TRACE(each.tool);
        click(node(each.tool));
        auto radio = std::dynamic_pointer_cast<tarn::RadioButton>(node(each.tool));
        ASSERT_TRUE(radio);
        EXPECT_EQ(radio->getDataSourceKey(), "clickMode");

        Cell* cell = editor->getBoard()->cellAt(2, 1);
        cell->setBlocked(false);
        cell->setPiece(nullptr);
        cell->setTarget(-1);
        click(cell->shared_from_this());
        EXPECT_EQ(cell->blocked, each.blocked);
        EXPECT_EQ(cell->piece ? cell->piece->value : 0, each.piece);
        EXPECT_EQ(cell->target(), each.target);
    }
}

TEST_F(EditorSceneTest, ObjectiveRowsAreAddedAndDeletedOnScreenAndSavedInOrder) {
    open();
    EXPECT_EQ(rowsOnScreen(), (std::vector<ObjectiveRow>{{"pieces", 8, 2}, {"score", 0, 1000}}));

    click(node("add"));
    click(list()->getChildren().front()->findChild("del", false));
    EXPECT_EQ(rowsOnScreen(), (std::vector<ObjectiveRow>{{"score", 0, 1000}, {"pieces", 4, 1}}));
    // Nothing reaches the level before the save.
    EXPECT_EQ(level->objectives().size(), 2u);

    click(node("save"));
    EXPECT_EQ(objectivesOf(savedFile()), (std::vector<ObjectiveRow>{{"score", 0, 1000}, {"pieces", 4, 1}}));
}

// A level that a game would end before its first move (no goal to reach, no move to make) is not
// written: the editor says why where it says a failed save, keeps the edits and leaves the file and
// the level as they were. Once mended, the same save goes through. (A target cell is a goal too: the
// shipped levels, one of which has only targets, save unchanged above.)
TEST_F(EditorSceneTest, ALevelAGameWouldEndAtOnceIsNotSavedAndTheEditorSaysWhy) {
    const std::string original = tarn_test::readBytes(levelPath);
    const std::string noGoal = "it has no goal: no objective and no target cell";
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::string reason;
        std::function<void()> mend;
    };
    auto setCount = [this](int count) {
        for (const std::shared_ptr<Node>& row : list()->getChildren()) {
            std::dynamic_pointer_cast<tarn::SpinBox>(row->findChild("count", false))->setValue(Value(count));
        }
    };
    auto setMoves = [this](int moves) {
        std::dynamic_pointer_cast<tarn::SpinBox>(node("movesLimit"))->setValue(Value(moves));
        frame();
    };
    const Case cases[] = {
        {"every row deleted",
         [this] {
             while (!list()->getChildren().empty()) {
                 click(list()->getChildren().back()->findChild("del", false));
             }
         },
         noGoal, [this] { click(node("add")); }},
        {"every count 0", [&] { setCount(0); }, noGoal, [&] { setCount(3); }},
        {"no move", [&] { setMoves(0); }, "its move limit is 0, which allows no move", [&] { setMoves(12); }},
        {"fewer than no move", [&] { setMoves(-2); }, "its move limit is -2, which allows no move",
         [&] { setMoves(12); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reopen(original);
        auto failure = std::dynamic_pointer_cast<tarn::Text>(node("saveFailure"));
        ASSERT_TRUE(failure);
        c.edit();
        const std::vector<ObjectiveRow> rows = rowsOnScreen();
        click(node("save"));
        EXPECT_EQ(app.getScene(), editor);
        EXPECT_TRUE(failure->isVisible());
        EXPECT_EQ(failure->getText(), "Could not save level " + level->id + ": " + c.reason);
        EXPECT_EQ(rowsOnScreen(), rows);
        EXPECT_EQ(tarn_test::readBytes(levelPath), original);
        EXPECT_EQ(level->objectives().size(), 2u);
        EXPECT_EQ(level->movesLimit(), 20);

        c.mend();
        click(node("save"));
        EXPECT_TRUE(std::dynamic_pointer_cast<GameScene>(app.getScene()));
        EXPECT_TRUE(level->playable());
        EXPECT_NE(tarn_test::readBytes(levelPath), original);
    }
}

TEST_F(EditorSceneTest, BoardSizeIsClampedToTheSidesTheGamePlays) {
    struct Case {
        long long requested;
        unsigned side;
    };
    const Case cases[] = {{6, 6}, {16, 16}, {17, 16}, {1, 2}, {0, 2}, {-1, 2}, {4294967298LL, 16}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.requested);
        reopen(levelDocument());
        tarn::getDataSource("boardSize")->setValue(Value(each.requested));
        frame();
        frame();
        EXPECT_EQ(editor->getBoard()->width, each.side);
        EXPECT_EQ(tarn::getDataSource("boardSize")->value.asLongLong(), static_cast<long long>(each.side));

        click(node("save"));
        EXPECT_EQ(savedFile()["boardSize"].asLongLong(), static_cast<long long>(each.side));
        EXPECT_EQ(level->boardSize(), each.side);
    }
}

TEST_F(EditorSceneTest, ShrinkingTheBoardHidesPiecesUntilTheNextChangeWritesThemBack) {
    reopen(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n") +
           "<dict><key>boardSize</key><integer>5</integer><key>pieces</key><array>"
           "<array><integer>4</integer><integer>4</integer><integer>16</integer></array>"
           "</array></dict></plist>");
    tarn::getDataSource("boardSize")->setValue(Value(4));
    frame();
    EXPECT_EQ(editor->getBoard()->width, 4u);
    EXPECT_EQ(editor->getDraft()->pieces().size(), 1u);

    tarn::getDataSource("boardSize")->setValue(Value(5));
    frame();
    EXPECT_EQ(editor->getBoard()->width, 5u);
    EXPECT_TRUE(editor->getDraft()->pieces().empty());
    EXPECT_FALSE(editor->getBoard()->cellAt(4, 4)->piece);
}

// Exit starts a game on what the level file holds, whatever the editor changed before: the edits
// live in the editor's copy of the level, and the level takes them only from a save that wrote them.
// So does every later game of the run.
TEST_F(EditorSceneTest, ExitPlaysWhatTheFileHoldsAfterABoardSizeChangeOrAFailedSave) {
    struct Case {
        const char* name;
        bool failedSave;
    };
    const Case cases[] = {{"the board size changed", false}, {"a save that could not write", true}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        reopen(levelDocument());
        if (each.failedSave) {
            std::dynamic_pointer_cast<tarn::SpinBox>(node("movesLimit"))->setValue(Value(50));
            click(node("add"));
        }
        tarn::getDataSource("boardSize")->setValue(Value(5));
        frame();
        ASSERT_EQ(editor->getBoard()->width, 5u);
        click(node("tool_8"));
        click(editor->getBoard()->cellAt(4, 4)->shared_from_this());
        ASSERT_TRUE(editor->getBoard()->cellAt(4, 4)->piece);
        if (each.failedSave) {
            // A folder where the file was: no one may write the level there.
            std::filesystem::remove(levelPath);
            std::filesystem::create_directory(levelPath);
            click(node("save"));
            ASSERT_EQ(app.getScene(), editor);
            std::filesystem::remove(levelPath);
            tarn_test::writeBytes(levelPath, levelDocument());
        }

        // The edits were not saved: Exit asks, and its Leave drops them.
        click(node("exit"));
        ASSERT_EQ(app.getScene(), editor);
        EXPECT_EQ(editor->getCurrentState(), "exit");
        settle();
        click(node("exitLeave"));
        std::shared_ptr<GameScene> game = std::dynamic_pointer_cast<GameScene>(app.getScene());
        ASSERT_TRUE(game);
        frame();
        EXPECT_EQ(tarn_test::readBytes(levelPath), levelDocument());
        // This game and a later one (the menu starts the same level) play the file: side 4, limit 20,
        // its two objectives and its one piece.
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt == 0 ? "the game Exit starts" : "a later game");
            ASSERT_EQ(game->getLevel(), level.get());
            EXPECT_EQ(game->getBoard()->width, 4u);
            EXPECT_EQ(level->boardSize(), 4u);
            EXPECT_EQ(level->movesLimit(), 20);
            EXPECT_EQ(tarn::getDataSource("movesLeft")->value.asLongLong(), 20);
            EXPECT_EQ(level->objectives().size(), 2u);
            ASSERT_EQ(level->pieces().size(), 1u);
            EXPECT_EQ(level->pieces()[0].x, 0);
            game = std::make_shared<GameScene>(&app, level.get(), nullptr);
            app.setScene(game);
            frame();
        }
    }
}

TEST_F(EditorSceneTest, ALeavingEditorLivesUntilItsFrameIsDoneAndThenActsNoMore) {
    struct Case {
        const char* script;
        bool written;
    };
    // Both go on to a game on the level; only save() writes it.
    const Case cases[] = {{"save()", true}, {"exit();leaveEditor()", false}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.script);
        reopen(levelDocument());
        std::dynamic_pointer_cast<tarn::SpinBox>(node("movesLimit"))->setValue(Value(77));
        frame();
        std::weak_ptr<EditorScene> leaving = editor;
        editor.reset();

        tarn::VM::execute(each.script);
        EXPECT_FALSE(leaving.expired()) << "the editor went while its handler ran";
        EXPECT_TRUE(std::dynamic_pointer_cast<GameScene>(app.getScene()));
        frame();
        EXPECT_TRUE(leaving.expired());

        // The functions belonged to that editor: they touch neither the file nor the screen now,
        // and the board size source no longer reaches its level.
        tarn_test::writeBytes(levelPath, levelDocument());
        std::shared_ptr<tarn::Scene> following = app.getScene();
        tarn::VM::execute("save()");
        tarn::VM::execute("exit()");
        tarn::VM::execute("leaveEditor()");
        const unsigned side = level->boardSize();
        tarn::getDataSource("boardSize")->setValue(Value(side + 1));
        frame();
        EXPECT_EQ(app.getScene(), following);
        EXPECT_EQ(tarn_test::readBytes(levelPath), levelDocument());
        EXPECT_EQ(level->boardSize(), side);
        EXPECT_EQ(level->movesLimit(), each.written ? 77 : 20);
    }
}

// Exit with edits not saved asks first; the question's Stay, Return, Space and Escape all keep the
// edits, only its Leave drops them. Without an edit, or with one taken back, Exit leaves at once.
TEST_F(EditorSceneTest, ExitWithEditsNotSavedAsksFirst) {
    struct Case {
        const char* name;
        std::function<void()> edit;
        bool asks;
    };
    auto spin = [this](const char* name, Value value) {
        std::dynamic_pointer_cast<tarn::SpinBox>(node(name))->setValue(value);
        frame();
    };
    const Case cases[] = {
        {"no edit", [] {}, false},
        {"the move limit", [&] { spin("movesLimit", Value(21)); }, true},
        {"the move limit and back",
         [&] {
             spin("movesLimit", Value(21));
             spin("movesLimit", Value(20));
         },
         false},
        {"spawning",
         [&] {
             tarn::getDataSource("spawn")->setValue(Value(false));
             frame();
         },
         true},
        {"an objective added", [&] { click(node("add")); }, true},
        {"a piece put on the board",
         [&] {
             click(node("tool_8"));
             click(editor->getBoard()->cellAt(3, 3)->shared_from_this());
         },
         true},
        {"the board size",
         [&] {
             tarn::getDataSource("boardSize")->setValue(Value(5));
             frame();
         },
         true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        reopen(levelDocument());
        each.edit();
        click(node("exit"));
        if (!each.asks) {
            EXPECT_TRUE(std::dynamic_pointer_cast<GameScene>(app.getScene()));
            continue;
        }
        ASSERT_EQ(app.getScene(), editor);
        settle();
        EXPECT_EQ(editor->getCurrentState(), "exit");
        EXPECT_TRUE(node("exitPopup")->isVisible());
        for (int key : {tarn::KEY_RETURN, tarn::KEY_SPACE, tarn::KEY_ESCAPE}) {
            SCOPED_TRACE(key);
            editor->keyDown(key);
            settle();
            EXPECT_EQ(app.getScene(), editor);
            EXPECT_EQ(editor->getCurrentState(), "default");
            EXPECT_FALSE(node("exitPopup")->isVisible());
            click(node("exit"));
            settle();
            ASSERT_EQ(editor->getCurrentState(), "exit");
        }
        click(node("exitLeave"));
        EXPECT_TRUE(std::dynamic_pointer_cast<GameScene>(app.getScene()));
        EXPECT_EQ(tarn_test::readBytes(levelPath), levelDocument());
    }
}

} // namespace
