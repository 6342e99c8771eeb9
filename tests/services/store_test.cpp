/*
 * Takes the store through product loading and purchases, with a real list of players behind it. A
 * purchase accepted by buy() stays pending until the scheduler's frames add up to more than three
 * seconds. Then the selected player is credited, the callback runs, and only after that is the
 * store free again. The store and the configuration are shared by the whole process, so the
 * fixture loads its products before a test and finishes a leftover purchase after it. Log lines
 * are captured rather than printed, because several tests check their words.
 */
#include "services/ProfileFixture.h"

#include "core/Config.h"
#include "core/DataSource.h"
#include "core/Scheduler.h"
#include "core/Value.h"
#include "services/PurchaseManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using tarn::PurchaseManager;
using tarn::Value;
using Transaction = PurchaseManager::Transaction;

// The argument is a whole plist element and may have any shape, so the test of misshapen products
// can put a string or a dictionary where the array belongs.
std::string configDocument(const std::string& products) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>products</key>\n" +
           products + "\n</dict>\n</plist>\n";
}

// Two products with resources (one beyond 32 bits), one without, one without an id.
const char* const kProducts =
    "<array>"
    "<dict><key>ID</key><string>gold_small</string>"
    "<key>name</key><string>Pile of gold</string>"
    "<key>resources</key><dict><key>gold</key><integer>500</integer>"
    "<key>undo</key><integer>3</integer></dict></dict>"
    "<dict><key>ID</key><string>gold_huge</string>"
    "<key>name</key><string>Mountain of gold</string>"
    "<key>resources</key><dict><key>gold</key><integer>5000000000</integer></dict></dict>"
    "<dict><key>ID</key><string>empty_box</string>"
    "<key>name</key><string>Empty box</string></dict>"
    "<dict><key>name</key><string>Nameless</string></dict>"
    "</array>";

// A data folder and manager of players (ProfileTest), a configuration with the products above, and
// the store loaded from it. Every test leaves the store idle again.
class StoreTest : public tarn_test::ProfileTest {
protected:
    // The order matters: loadProducts() takes the products from the configuration, which must
    // therefore be in place first. The capture swallows the "products loaded" line that a load
    // prints.
    void SetUp() override {
        ProfileTest::SetUp();
        useConfig(kProducts);
        testing::internal::CaptureStdout();
        store().loadProducts();
        testing::internal::GetCapturedStdout();
    }

    void TearDown() override {
        // A purchase a test left running must not complete in the next test.
        for (int frame = 0; frame < 10 && store().pendingTransaction; ++frame) {
            // At one second a frame the fourth frame passes the three seconds, so ten frames are
            // plenty. The limit keeps a purchase that never completes from hanging the run.
            runFrame(1.0f);
        }
        // No test writes none.plist, so this load leaves the shared configuration without this
        // test's products.
        tarn::Config::instance().load(configFolder.file("none.plist"));
        deliver();
        ProfileTest::TearDown();
    }

    // Looked up anew at each use, so the fixture keeps no pointer of its own to the store.
    static PurchaseManager& store() { return *PurchaseManager::instance(); }

    // Changes the configuration alone. The store goes on with its old products until
    // loadProducts() is called.
    void useConfig(const std::string& products) {
        tarn_test::writeBytes(configFolder.file("config.plist"), configDocument(products));
        tarn::Config::instance().load(configFolder.file("config.plist"));
    }

    // One frame of the scheduler, its log kept from the test's output.
    std::string runFrame(float dt) {
        // GoogleTest allows one capture of the output at a time, so runFrame() must not be called
        // while a test has its own capture open.
        testing::internal::CaptureStdout();
        tarn::Scheduler::instance().update(dt);
        return testing::internal::GetCapturedStdout();
    }

    // Selects a new player holding 7 gold.
    tarn::User& playerWithGold() {
        // A manager that is already running is kept, so players a test made earlier stay in the
        // list. The new player becomes the selected one, and its 7 gold lets a sum such as 507
        // show that a credit is added and does not replace what was there.
        tarn::UserManager& players = manager ? *manager : start();
        players.addUser("Ann");
        players.getSelectedUser()->getResourceCounter("gold").setAmount(7);
        return *players.getSelectedUser();
    }

    // A resource the player was never given reads as 0, which the tests rely on when they expect
    // no credit.
    static int64_t amount(tarn::User& player, const std::string& resource) {
        return player.getResourceCounter(resource).getAmount();
    }

    // Separate from the folder of the profile file, so configuration files never lie beside it.
    tarn_test::TempFolder configFolder;
};

// The limit itself is not enough: 1.5 + 1.5 is exactly 3 and leaves the purchase pending, and the
// further 0.001 completes it. Time carries over from frame to frame, and one long frame of 3.01 is
// enough by itself.
TEST_F(StoreTest, PurchaseCompletesOnlyOnceMoreThanThreeSecondsHavePassed) {
    struct Case {
        std::vector<float> frames;
        // Index of the frame in which the purchase completes.
        size_t completingFrame;
    };
    // In each case the completing frame is also the last one. The store is therefore free for the
    // next case, and no callback is left holding the counter of a finished round.
    const Case cases[] = {
        {{1.0f, 1.0f, 1.0f, 1.0f}, 3},
        {{1.5f, 1.5f, 0.001f}, 2},
        {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 6},
        {{3.0f, 0.25f}, 1},
        {{3.01f}, 0},
    };
    tarn::User& player = playerWithGold();
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "completing frame " << test.completingFrame);
        // One player goes through all cases, so the amount is read afresh: 7 before the first
        // case, 507 before the second, 1007 before the third.
        int64_t before = amount(player, "gold");
        int calls = 0;
        ASSERT_TRUE(store().buy("gold_small", [&calls](Transaction*) { ++calls; }));
        for (size_t index = 0; index < test.frames.size(); ++index) {
            runFrame(test.frames[index]);
            // Checked after each frame, so a credit that comes too early fails as surely as one
            // that is missing or comes twice.
            bool done = index >= test.completingFrame;
            EXPECT_EQ(calls, done ? 1 : 0) << "after frame " << index;
            EXPECT_EQ(amount(player, "gold"), before + (done ? 500 : 0)) << "after frame " << index;
            EXPECT_EQ(store().pendingTransaction.get() == nullptr, done) << "after frame " << index;
        }
    }
}

// Fixes the order at completion: credit first, then the callback, then the release of the pending
// transaction. A callback can thus show the new amounts and still look at its transaction.
TEST_F(StoreTest, CallbackSeesTheCompletedTransactionAfterTheCredit) {
    tarn::User& player = playerWithGold();
    tarn::DataSource* gold = manager->getDataSource("@resources.gold");
    // The values are copied inside the callback, since the transaction is no longer pending once
    // the callback has returned and must not be looked at later.
    struct Seen {
        bool success = false;
        std::string id;
        std::string product;
        int64_t gold = 0;
        int64_t undo = 0;
        Value published;
        bool stillPending = false;
    };
    std::vector<Seen> seen;
    auto record = [&](Transaction* transaction) {
        seen.push_back({transaction->success, transaction->id, transaction->product->id,
                        amount(player, "gold"), amount(player, "undo"), gold->value,
                        store().pendingTransaction.get() == transaction});
    };

    ASSERT_TRUE(store().buy("gold_small", record));
    runFrame(3.5f);
    // Adds to the 507 left by the first purchase, giving 5000000507. That is beyond the 4294967295
    // an unsigned 32-bit number can hold, so an amount cut short anywhere on the way would show.
    ASSERT_TRUE(store().buy("gold_huge", record));
    runFrame(3.5f);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].success);
    EXPECT_EQ(seen[0].id, "abc-123-678");
    EXPECT_EQ(seen[0].product, "gold_small");
    EXPECT_EQ(seen[0].gold, 507);
    EXPECT_EQ(seen[0].undo, 3);
    // The source was fetched before the purchase, so the new amount has to arrive in that same
    // source by the time the callback runs.
    EXPECT_EQ(seen[0].published, Value(507));
    EXPECT_TRUE(seen[0].stillPending);
    // All 64 bits of an amount reach the player.
    EXPECT_EQ(seen[1].gold, 5000000507LL);
    EXPECT_EQ(store().pendingTransaction.get(), nullptr);

    // Each credit was saved.
    start();
    // The amounts are read through the player of the restarted manager, not through the reference
    // taken before the restart.
    ASSERT_NE(manager->getSelectedUser(), nullptr);
    EXPECT_EQ(amount(*manager->getSelectedUser(), "gold"), 5000000507LL);
    EXPECT_EQ(amount(*manager->getSelectedUser(), "undo"), 3);
}

// A refusal is told by the return value alone: the callback handed in with a refused purchase is
// never called.
TEST_F(StoreTest, PurchasesAreRefusedWhileOneIsPendingAndForUnknownProducts) {
    tarn::User& player = playerWithGold();
    int refusedCalls = 0;
    auto refused = [&refusedCalls](Transaction*) { ++refusedCalls; };

    EXPECT_FALSE(store().buy("no_such_product", refused));
    EXPECT_EQ(store().pendingTransaction.get(), nullptr);

    int calls = 0;
    ASSERT_TRUE(store().buy("gold_small", [&calls](Transaction*) { ++calls; }));
    // Kept to compare by identity, since a refused purchase must not put another transaction in
    // place of the running one.
    Transaction* pending = store().pendingTransaction.get();
    runFrame(2.0f);
    EXPECT_FALSE(store().buy("gold_huge", refused));
    EXPECT_FALSE(store().buy("gold_small", refused));
    EXPECT_EQ(store().pendingTransaction.get(), pending);
    // The refusals at two seconds do not restart the clock: 2 + 2 completes the first purchase.
    // The five seconds after it would bring out a refused purchase that had been queued instead of
    // dropped.
    runFrame(2.0f);
    runFrame(5.0f);

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(refusedCalls, 0);
    EXPECT_EQ(amount(player, "gold"), 507);
}

// During the callback the finished transaction still counts as pending, so a purchase begun there
// meets the same refusal as one begun in mid-purchase.
TEST_F(StoreTest, PurchaseStartedInsideTheCallbackIsRefused) {
    tarn::User& player = playerWithGold();
    std::vector<bool> accepted;
    int innerCalls = 0;
    ASSERT_TRUE(store().buy("gold_small", [&](Transaction*) {
        accepted.push_back(store().buy("gold_small", [&innerCalls](Transaction*) { ++innerCalls; }));
    }));
    // The first frame completes the outer purchase. The other two give an inner one, had it been
    // accepted, time to complete and show up in the counts.
    runFrame(3.5f);
    runFrame(3.5f);
    runFrame(3.5f);

    EXPECT_EQ(accepted, std::vector<bool>{false});
    EXPECT_EQ(innerCalls, 0);
    EXPECT_EQ(amount(player, "gold"), 507);
    EXPECT_EQ(store().pendingTransaction.get(), nullptr);
    // The store is free again once the callback has returned.
    EXPECT_TRUE(store().buy("empty_box", {}));
}

TEST_F(StoreTest, PurchaseWithoutASelectedPlayerCreditsNothingAndLogs) {
    tarn::UserManager& players = start();
    // Without a profile file the manager starts with no player selected, which is the state this
    // test needs.
    ASSERT_EQ(players.getSelectedUser(), nullptr);
    std::vector<bool> successes;
    ASSERT_TRUE(
        store().buy("gold_small", [&successes](Transaction* done) { successes.push_back(done->success); }));

    std::string log = runFrame(3.5f);

    EXPECT_NE(log.find("no player is selected"), std::string::npos) << log;
    // The success flag speaks of the purchase and not of the credit, so it is true although nobody
    // received the gold.
    EXPECT_EQ(successes, std::vector<bool>{true});
    EXPECT_EQ(store().pendingTransaction.get(), nullptr);
    // Nothing was kept anywhere for a player chosen later.
    players.addUser("Bo");
    EXPECT_EQ(amount(*players.getSelectedUser(), "gold"), 0);
    EXPECT_EQ(amount(*players.getSelectedUser(), "undo"), 0);
}

TEST_F(StoreTest, EmptyCallbackIsSkippedAndTheCreditStands) {
    tarn::User& player = playerWithGold();
    ASSERT_TRUE(store().buy("gold_small", {}));

    // Calling an empty std::function throws std::bad_function_call, so the store has to test the
    // callback before it calls it.
    EXPECT_NO_THROW(runFrame(3.5f));

    EXPECT_EQ(amount(player, "gold"), 507);
    EXPECT_EQ(store().pendingTransaction.get(), nullptr);
    // A second purchase shows that the missing callback did not keep the store from being
    // released.
    int calls = 0;
    EXPECT_TRUE(store().buy("gold_small", [&calls](Transaction*) { ++calls; }));
    runFrame(3.5f);
    EXPECT_EQ(calls, 1);
}

// The callback still comes, with the same kind of transaction id as for a product that credits
// something.
TEST_F(StoreTest, ProductWithoutResourcesSucceedsAndCreditsNothing) {
    tarn::User& player = playerWithGold();
    std::vector<std::string> ids;
    ASSERT_TRUE(store().buy("empty_box", [&ids](Transaction* done) { ids.push_back(done->id); }));
    runFrame(3.5f);
    EXPECT_EQ(ids, std::vector<std::string>{"abc-123-678"});
    EXPECT_EQ(amount(player, "gold"), 7);
}

// Only the pending transaction itself can be finished. Another one for the same product, marked as
// successful, is turned away like a null pointer, without a credit or a callback.
TEST_F(StoreTest, ForeignTransactionIsLoggedAndChangesNothing) {
    tarn::User& player = playerWithGold();
    int calls = 0;
    ASSERT_TRUE(store().buy("gold_small", [&calls](Transaction*) { ++calls; }));
    Transaction* pending = store().pendingTransaction.get();

    int foreignCalls = 0;
    Transaction foreign;
    foreign.product = pending->product;
    foreign.success = true;
    foreign.callback = [&foreignCalls](Transaction*) { ++foreignCalls; };
    testing::internal::CaptureStdout();
    store().finishTransaction(&foreign);
    store().finishTransaction(nullptr);
    // One line for the foreign transaction and one for the null pointer.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: incorrect transaction!\nError: incorrect transaction!\n");
    EXPECT_EQ(foreignCalls, 0);
    EXPECT_EQ(amount(player, "gold"), 7);
    EXPECT_EQ(store().pendingTransaction.get(), pending);

    // The real purchase was not disturbed and completes at its usual time.
    runFrame(3.5f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(amount(player, "gold"), 507);
}

// Records the ids each load reports.
class RecordingHelper : public PurchaseManager::Helper {
public:
    // Keeps a reference to the caller's list, so the helper must be taken out of the store before
    // that list goes out of scope.
    explicit RecordingHelper(std::vector<std::vector<std::string>>& reports) : reports(reports) {}
    void productsLoaded(const std::vector<std::string>& ids) override { reports.push_back(ids); }
    // No purchase is started while this helper is in place, so there is nothing to do here.
    void startTransaction(Transaction*) override {}
    std::vector<std::vector<std::string>>& reports;
};

TEST_F(StoreTest, LoadingPublishesProductsAndReportsTheirIds) {
    // A binding made before the products are known holds the source that later gets the name.
    tarn::DataSource* early = store().getDataSource("$products.late_pack.name");
    EXPECT_TRUE(early->value.isNil());
    EXPECT_EQ(store().getDataSource("$products.late_pack.name"), early);

    std::vector<std::vector<std::string>> reports;
    // The helper that times purchases is set aside, not destroyed, because later tests need it
    // back.
    std::unique_ptr<PurchaseManager::Helper> timerHelper =
        std::exchange(store().helper, std::make_unique<RecordingHelper>(reports));
    // The id late_pack comes twice, to show which entry wins, and the gold of the second product
    // is a number written as a string.
    useConfig("<array>"
              "<dict><key>ID</key><string>late_pack</string><key>name</key><string>First</string></dict>"
              "<dict><key>ID</key><string>other</string><key>name</key><string>Other</string>"
              "<key>resources</key><dict><key>gold</key><string>40</string></dict></dict>"
              "<dict><key>ID</key><string>late_pack</string><key>name</key><string>Second</string>"
              "<key>resources</key><dict><key>undo</key><integer>2</integer></dict></dict>"
              "</array>");
    testing::internal::CaptureStdout();
    // The second load must report the same list again and add nothing to the first result: undo
    // stays 2 and does not become 4.
    store().loadProducts();
    store().loadProducts();
    std::string log = testing::internal::GetCapturedStdout();
    store().helper = std::move(timerHelper);

    EXPECT_EQ(log, "products loaded\nproducts loaded\n");
    // The report follows the entries of the file, so a repeated id is listed twice although the
    // store holds one product for it.
    const std::vector<std::string> ids{"late_pack", "other", "late_pack"};
    EXPECT_EQ(reports, (std::vector<std::vector<std::string>>{ids, ids}));
    // The later entry of an id replaces the earlier one.
    EXPECT_EQ(early->value, Value("Second"));
    EXPECT_EQ(store().products.at("late_pack").name, "Second");
    EXPECT_EQ(store().products.at("late_pack").resources, (std::map<std::string, int64_t>{{"undo", 2}}));
    // A string that reads as a number is taken as that amount, unlike the 'many' that the test of
    // misshapen products expects to be logged.
    EXPECT_EQ(store().products.at("other").resources, (std::map<std::string, int64_t>{{"gold", 40}}));
    EXPECT_EQ(store().getDataSource("$products.other.price")->value, Value("0.00 CUR"));
    // The entry without an id from the fixture's configuration.
    EXPECT_EQ(store().getDataSource("$products..name")->value, Value("Nameless"));
    // The last two loads had no such entry, so it is still there from the fixture's load: loading
    // adds and replaces products but does not remove the others.
    EXPECT_EQ(store().products.at("").name, "Nameless");
}

TEST_F(StoreTest, PricesComeOnlyFromTheBackEnd) {
    const PurchaseManager::Product& product = store().products.at("gold_small");
    // A product whose price is not yet known has an empty text of its own, while its source
    // already shows a placeholder.
    EXPECT_EQ(product.priceText, "");
    EXPECT_EQ(store().getDataSource("$products.gold_small.price")->value, Value("0.00 CUR"));

    store().setProductPrice("gold_small", 1.99, "1.99 EUR");
    // A price for an unknown id neither creates a product nor publishes anything.
    store().setProductPrice("no_such_product", 5.0, "5.00 EUR");

    // The reference was taken before the price was set, so the price has to be written into the
    // existing entry.
    EXPECT_EQ(product.price, 1.99);
    EXPECT_EQ(product.priceText, "1.99 EUR");
    EXPECT_EQ(store().getDataSource("$products.gold_small.price")->value, Value("1.99 EUR"));
    EXPECT_EQ(store().products.count("no_such_product"), 0u);
    EXPECT_TRUE(store().getDataSource("$products.no_such_product.price")->value.isNil());
}

TEST_F(StoreTest, MisshapenProductsAreLoggedAndNeverStopTheGame) {
    // The shape, what the log line names, and the product ids loaded all the same.
    struct Case {
        const char* shape;
        const char* named;
        std::vector<std::string> loaded;
    };
    // The log names the path to the wrong value, with the position in the array after a space:
    // "products 0.resources.gold" is the gold of the first product. A wrong part costs only
    // itself, so a product with bad resources is still loaded, without them.
    const Case cases[] = {
        {"<string>gold_small</string>", "\"products\" is STRING", {}},
        {"<dict><key>ID</key><string>gold_small</string></dict>", "\"products\" is DICT", {}},
        {"<array><string>x</string></array>", "\"products 0\" is STRING", {}},
        {"<array><dict><key>ID</key><string>x</string><key>resources</key><integer>5</integer></dict></"
         "array>",
         "\"products 0.resources\" is INTEGER",
         {"x"}},
        {"<array><dict><key>ID</key><dict/><key>resources</key><array/></dict></array>",
         "\"products 0.ID\" is DICT",
         {""}},
        {"<array><dict><key>ID</key><string>x</string><key>resources</key><dict><key>gold</key><string>many</"
         "string>"
         "</dict></dict></array>",
         "\"products 0.resources.gold\" is STRING 'many'",
         {"x"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.shape);
        useConfig(test.shape);
        // Loading keeps the products it already has, so without this the fixture's products would
        // appear among the ids.
        store().products.clear();
        testing::internal::CaptureStdout();
        EXPECT_NO_THROW(store().loadProducts());
        const std::string output = testing::internal::GetCapturedStdout();
        // Searched for rather than compared whole, since the output holds other lines too,
        // "products loaded" among them.
        EXPECT_NE(output.find(test.named), std::string::npos) << output;
        std::vector<std::string> ids;
        for (const auto& entry : store().products) {
            ids.push_back(entry.first);
        }
        EXPECT_EQ(ids, test.loaded);
        if (!test.loaded.empty() && !test.loaded.front().empty()) {
            EXPECT_TRUE(store().products.at(test.loaded.front()).resources.empty());
        }
    }
    // Without "products" there is nothing to load and nothing to complain about.
    tarn::Config::instance().load(configFolder.file("missing.plist"));
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(store().loadProducts());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("products loaded"), std::string::npos);
}

} // namespace
