#include "services/PurchaseManager.h"

#include "core/Config.h"
#include "core/Log.h"
#include "core/StoredValue.h"
#include "core/Value.h"
#include "services/PurchaseHelperTimer.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <stdexcept>
#include <utility>

namespace tarn {

namespace {

const char* const kProductsPrefix = "$products.";
// Shown until a back end that knows real prices sets them.
const char* const kPlaceholderPrice = "0.00 CUR";

} // namespace

void PurchaseManager::Helper::productsLoaded(const std::vector<std::string>&) {}

PurchaseManager* PurchaseManager::instance() {
    static PurchaseManager* store = new PurchaseManager(std::make_unique<PurchaseHelperTimer>());
    return store;
}

PurchaseManager::PurchaseManager(std::unique_ptr<Helper> helper) : helper(std::move(helper)) {}

void PurchaseManager::loadProducts() {
    // A damaged entry is logged and read as far as it goes; it never stops the game.
    StoredReader reader("Config products");
    const Value& entries = reader.array(Config::instance().get("products"), "products");
    std::vector<std::string> ids;
    for (size_t index = 0; index < entries.size(); ++index) {
        const std::string where = "products " + std::to_string(index);
        const Value& entry = reader.dict(entries.at(index), where);
        if (entry.isNil()) {
            continue;
        }
        Product product;
        product.id = reader.text(entryOf(entry, "ID"), where + ".ID");
        product.name = reader.text(entryOf(entry, "name"), where + ".name");
        const Value& resources = reader.dict(entryOf(entry, "resources"), where + ".resources");
        for (const std::string& resource : resources.keys()) {
            // An amount that is no number is logged and gives nothing, rather than a product of 0.
            const Value& amount = resources.get(resource);
            if (const std::optional<long long> number = storedInteger(amount)) {
                product.resources[resource] = *number;
            } else {
                reader.integer(amount, where + ".resources." + resource);
            }
        }
        // Assigned over an earlier product of the same id, so a pending transaction's pointer to it
        // stays valid.
        Product& stored = products[product.id];
        stored = std::move(product);
        ids.push_back(stored.id);
        getDataSource(kProductsPrefix + stored.id + ".name")->setValue(Value(stored.name));
        getDataSource(kProductsPrefix + stored.id + ".price")->setValue(Value(kPlaceholderPrice));
    }
    log("products loaded");
    helper->productsLoaded(ids);
}

bool PurchaseManager::buy(const std::string& productId, std::function<void(Transaction*)> callback) {
    if (pendingTransaction) {
        return false;
    }
    auto found = products.find(productId);
    if (found == products.end()) {
        return false;
    }
    pendingTransaction = std::make_unique<Transaction>();
    pendingTransaction->product = &found->second;
    pendingTransaction->callback = std::move(callback);
    helper->startTransaction(pendingTransaction.get());
    return true;
}

void PurchaseManager::finishTransaction(Transaction* transaction) {
    if (!transaction || transaction != pendingTransaction.get()) {
        log("Error: incorrect transaction!");
        return;
    }
    if (transaction->success) {
        credit(*transaction->product);
    }
    // The transaction stays pending while the buyer hears of it, so a purchase started from the
    // callback is refused; it is gone afterwards even when the callback throws.
    struct Forget {
        std::unique_ptr<Transaction>& pending;
        ~Forget() { pending.reset(); }
    } forget{pendingTransaction};
    if (!transaction->callback) {
        log("PurchaseManager: purchase of \"%s\" finished without a callback to tell",
            transaction->product->id.c_str());
        return;
    }
    transaction->callback(transaction);
}

void PurchaseManager::credit(const Product& product) {
    User* player = UserManager::instance()->getSelectedUser();
    if (!player) {
        log("PurchaseManager: no player is selected; the purchase of \"%s\" credits nothing",
            product.id.c_str());
        return;
    }
    for (const auto& [resource, amount] : product.resources) {
        player->getResourceCounter(resource).addAmount(amount);
    }
}

DataSource* PurchaseManager::getDataSource(const std::string& key) {
    return &dataSources.try_emplace(key).first->second;
}

void PurchaseManager::setProductPrice(const std::string& productId, double price,
                                      const std::string& priceText) {
    auto found = products.find(productId);
    if (found == products.end()) {
        return;
    }
    found->second.price = price;
    found->second.priceText = priceText;
    getDataSource(kProductsPrefix + productId + ".price")->setValue(Value(priceText));
}

} // namespace tarn
