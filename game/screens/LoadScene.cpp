#include "screens/LoadScene.h"

#include "board/Board.h"
#include "board/Episode.h"
#include "board/Level.h"
#include "core/Application.h"
#include "core/Config.h"
#include "core/DataSource.h"
#include "core/Log.h"
#include "core/Scheduler.h"
#include "core/StoredValue.h"
#include "core/VM.h"
#include "render/Bitmap.h"
#include "render/SpriteFrame.h"
#include "render/Texture.h"
#include "scene/ResourceCache.h"
#include "screens/BuildSwitches.h"
#include "screens/ConnectScene.h"
#include "screens/GameScene.h"
#include "screens/MainScene.h"
#include "screens/ScreenSwitch.h"
#include "screens/TidesApp.h"
#include "services/PurchaseManager.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <readerwriterqueue/readerwriterqueue.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

constexpr size_t kFirstQueueBlock = 128;
// The worker decodes the next entry only while less than this is decoded and waiting for upload.
constexpr size_t kMostPendingBytes = 2 * 1024 * 1024;
constexpr float kShopSwitchTime = 0.5f;
constexpr const char* kGoldShopState = "gold_shop";
constexpr const char* kPurchaseWaitState = "iap_wait";

} // namespace

// What the worker and the screen share: the queue lives as long as either of them.
struct LoadScene::HandOver {
    // A frame with the size of the decoded pixels it brought (none when its texture was ready).
    struct Item {
        tarn::SpriteFrame frame;
        size_t bytes = 0;
    };
    moodycamel::ReaderWriterQueue<Item> queue{kFirstQueueBlock};
    // Set by a screen that goes before the worker is done, so that it stops after its current entry.
    std::atomic<bool> stop{false};
    // The decoded pixels handed over and not uploaded yet. The worker decodes far faster than frames
    // go by: unchecked, every picture of the list would sit decoded in memory at once.
    std::mutex mutex;
    std::condition_variable uploaded;
    size_t pendingBytes = 0;
    // What the worker is doing, for the screen to tell.
    bool waitingForRoom = false;
    std::atomic<uint32_t> handedOver{0};
    std::atomic<bool> done{false};

    // The worker's body: every entry of its own list, in order, each handed over as one frame, the
    // next one decoded only once there is room.
    void preload(const tarn::Value& list) {
        const std::string atlasPrefix = LoadScene::kAtlasPrefix;
        tarn::ResourceCache& cache = tarn::ResourceCache::instance();
        for (size_t index = 0; index < list.size(); ++index) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Seen only while it really waits: the check before waiting keeps the lock.
                waitingForRoom = true;
                uploaded.wait(lock, [this] { return pendingBytes < kMostPendingBytes || stop.load(); });
                waitingForRoom = false;
            }
            if (stop.load()) {
                return;
            }
            const std::string entry = list.at(index).toString();
            Item item;
            item.frame = entry.compare(0, atlasPrefix.size(), atlasPrefix) == 0
                             ? cache.loadAtlas(entry.substr(atlasPrefix.size()))
                             : cache.getFrame(entry);
            const std::shared_ptr<tarn::Texture>& texture = item.frame.getTexture();
            item.bytes = texture && texture->getBitmap() ? texture->getBitmap()->pixels.size : 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                pendingBytes += item.bytes;
            }
            queue.enqueue(std::move(item));
            ++handedOver;
        }
        done = true;
    }

    // The screen: uploads what was handed over and lets the worker go on.
    uint32_t uploadHandedOver() {
        uint32_t count = 0;
        Item item;
        while (queue.try_dequeue(item)) {
            item.frame.uploadTexture();
            // The frame lets its texture's decoded pixels go once they are on the device.
            item.frame = tarn::SpriteFrame();
            {
                std::lock_guard<std::mutex> lock(mutex);
                pendingBytes -= std::min(item.bytes, pendingBytes);
            }
            uploaded.notify_one();
            ++count;
        }
        return count;
    }

    void stopWorker() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        uploaded.notify_one();
    }
};

LoadScene::LoadScene(tarn::Application* application)
    : tarn::Scene(application), handOver(std::make_shared<HandOver>()) {}

LoadScene::~LoadScene() {
    handOver->stopWorker();
    if (worker.joinable()) {
        worker.join();
    }
}

LoadScene::WorkerProgress LoadScene::getWorkerProgress() const {
    WorkerProgress progress;
    progress.handedOver = handOver->handedOver.load();
    progress.done = handOver->done.load();
    std::lock_guard<std::mutex> lock(handOver->mutex);
    progress.waitingForRoom = handOver->waitingForRoom;
    return progress;
}

void LoadScene::onSetup() {
    tarn::ResourceCache::instance().clearFrames();
    load(kScenePath);
}

void LoadScene::onEnterStage() {
    tarn::Scheduler::instance().add(this);
    if (worker.joinable() || finished) {
        // Back on the stage: the first worker's items are still coming, or all are in already.
        return;
    }
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    // A list of another kind is logged and preloads nothing: the screens load what they need.
    const std::string path = cache.resolvePath(kPreloadPath);
    tarn::StoredReader reader("Preload list " + path);
    preloadList = reader.array(tarn::Value::fromPlistFile(path), "the file");
    itemCount = static_cast<uint32_t>(preloadList.size());
    doneCount = 0;
    worker = std::thread([list = preloadList, shared = handOver] { shared->preload(list); });
}

void LoadScene::onExitStage() {
    tarn::Scheduler::instance().remove(this);
}

void LoadScene::onUpdate(float) {
    if (finished) {
        return;
    }
    doneCount += handOver->uploadHandedOver();
    // An empty list is all done.
    const double progress = itemCount == 0 ? 1.0 : static_cast<double>(doneCount) / itemCount;
    tarn::getDataSource(kProgressSource)->setValue(tarn::Value(progress));
    if (doneCount < itemCount || !tarn::UserManager::instance()->isLoaded()) {
        return;
    }
    finish();
}

void LoadScene::finish() {
    finished = true;
    tarn::Scheduler::instance().remove(this);
    // The worker has handed over its last item and is returning.
    if (worker.joinable()) {
        worker.join();
    }
    registerFunctions();

    std::shared_ptr<tarn::Scene> next;
    tarn::User* user = tarn::UserManager::instance()->getSelectedUser();
    if (user) {
        const tarn::Value& save = user->getValue("save");
        const Resumption resumption = findResumption(save);
        if (resumption.level) {
            next = std::make_shared<GameScene>(application, resumption.level, &save);
        } else if (resumption.side != 0) {
            next = std::make_shared<GameScene>(application, resumption.side, &save);
        }
        tellKeptGame(application, *user, resumption.kept);
    }
    if (!next) {
        if (showConnectScene) {
            next = std::make_shared<ConnectScene>(application);
        } else {
            next = std::make_shared<MainScene>(application);
        }
    }
    // This update is still running: the screen stays alive to the end of the frame.
    switchScreen(application, next);
}

bool LoadScene::isEndlessSide(long long side) {
    // The sides the main menu offers for free play, and no other.
    return side > 0 && side <= 16 && MainScene::isEndlessBoardSize(static_cast<unsigned>(side));
}

LoadScene::Resumption LoadScene::findResumption(const tarn::Value& save) {
    Resumption resumption;
    if (save.isNil()) {
        return resumption;
    }
    // The board makes the same test before it restores the game: a game opened here is one the board
    // can restore, and one it could not is dropped here, before a screen opens on it.
    std::string problem;
    switch (Board::checkSavedGame(save, problem)) {
    case Board::SavedGameCheck::Usable:
        break;
    case Board::SavedGameCheck::OtherVersion:
        tarn::log("LoadScene: the saved game is not resumed: %s", problem.c_str());
        resumption.kept = "Your game stored by another version of the game is kept but not resumed";
        return resumption;
    case Board::SavedGameCheck::Unusable:
        Board::dropUnusableSave(save, problem);
        return resumption;
    }
    const tarn::Value& episodeId = save["episode_id"];
    const tarn::Value& levelId = save["level_id"];
    if (episodeId.notNil() && levelId.notNil()) {
        const long long number = tarn::storedInteger(episodeId).value_or(0);
        Episode* episode =
            number > 0 && number <= UINT_MAX ? episodeByNumber(static_cast<unsigned>(number)) : nullptr;
        if (episode) {
            const std::string wanted = levelId.toString();
            for (Level* level : episode->levels) {
                if (level->id == wanted) {
                    // A level no game can be played on any more is not resumed; the menu opens, and the
                    // saved game stays for when the level is whole again.
                    const std::string reason = level->unplayableReason();
                    if (reason.empty()) {
                        resumption.level = level;
                    } else {
                        tarn::log("LoadScene: the saved game on level %s is not resumed: %s",
                                  level->id.c_str(), reason.c_str());
                        resumption.kept =
                            "Your game on level " + level->id + " is kept but not resumed: " + reason;
                    }
                    break;
                }
            }
        }
    } else if (save["w"].notNil()) {
        const unsigned side = Board::savedSide(save);
        if (isEndlessSide(side)) {
            resumption.side = side;
        } else if (side != 0) {
            tarn::log(
                "LoadScene: the saved game's board side %u is not one the endless mode offers; not resumed",
                side);
            const std::string board = std::to_string(side) + "x" + std::to_string(side);
            resumption.kept =
                "Your game on a " + board + " board is kept but not resumed: free play has no such board";
        }
    }
    // Whatever else keeps a usable game from being resumed, it stays in the profile: the player hears
    // why it did not open.
    if (!resumption.resumes() && resumption.kept.empty()) {
        tarn::log("LoadScene: the saved game names no level or board side this game has; not resumed");
        resumption.kept = "Your stored game is kept but not resumed: it names no level or board the game has";
    }
    return resumption;
}

void LoadScene::tellKeptGame(tarn::Application* application, tarn::User& user, const std::string& kept) {
    if (kept.empty()) {
        // Nothing kept any more: a game kept again later is told again. Written with the next save.
        if (user.getValue(kKeptGameTold).notNil()) {
            user.removeValue(kKeptGameTold);
        }
        return;
    }
    const tarn::Value& told = user.getValue(kKeptGameTold);
    if (told.getKind() == tarn::Value::STRING && told.toString() == kept) {
        return;
    }
    if (auto* tides = dynamic_cast<TidesApp*>(application)) {
        tides->tell(kept);
    }
    user.setValue(tarn::Value(kept), kKeptGameTold);
    tarn::UserManager::instance()->save();
}

void LoadScene::registerFunctions() {
    tarn::VM::registerFunction("buyPowerup", std::function<void(const std::string&)>(&LoadScene::buyPowerup));
    tarn::VM::registerFunction("startPurchase",
                               std::function<void(const std::string&)>(&LoadScene::startPurchase));
}

void LoadScene::buyPowerup(const std::string& name) {
    tarn::Application* application = tarn::getApplication();
    // Held for the whole call: the state switch may run hooks that reach the application again.
    std::shared_ptr<tarn::Scene> scene = application ? application->getScene() : nullptr;
    tarn::User* user = tarn::UserManager::instance()->getSelectedUser();
    if (!scene || !user) {
        tarn::log("buyPowerup %s: no screen or no player", name.c_str());
        return;
    }
    const tarn::Config& config = tarn::Config::instance();
    // No usable price means no such pack: handing it out for nothing would be a gift.
    const long long price = config.integer(name + "Pack.price", -1);
    if (price < 0) {
        tarn::log("buyPowerup: unknown pack %s", name.c_str());
        return;
    }
    const long long count = config.integer(name + "Pack.count");
    tarn::User::ResourceCounter& gold = user->getResourceCounter("gold");
    if (gold.getAmount() >= price) {
        gold.addAmount(-price);
        user->getResourceCounter(name).addAmount(count);
        scene->popState();
    } else {
        scene->pushState();
        scene->setState(kGoldShopState, kShopSwitchTime);
    }
}

void LoadScene::startPurchase(const std::string& productId) {
    tarn::log("starting purchase %s", productId.c_str());
    tarn::Application* application = tarn::getApplication();
    std::shared_ptr<tarn::Scene> scene = application ? application->getScene() : nullptr;
    if (!scene) {
        return;
    }
    scene->pushState();
    scene->setState(kPurchaseWaitState, kShopSwitchTime);
    const bool started = tarn::PurchaseManager::instance()->buy(
        productId, [](tarn::PurchaseManager::Transaction* transaction) {
            tarn::log("purchase txid: %s complete: %i", transaction->id.c_str(),
                      transaction->success ? 1 : 0);
            tarn::Application* current = tarn::getApplication();
            std::shared_ptr<tarn::Scene> shown = current ? current->getScene() : nullptr;
            if (shown) {
                shown->popState();
                shown->popState();
            }
        });
    if (!started) {
        // Refused purchases never call back: leave the waiting state at once instead of for ever.
        tarn::log("purchase %s could not start", productId.c_str());
        scene->popState();
    }
}
