#pragma once

#include "core/DataSource.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarn {

// The store: the products of the configuration, their "$products.<id>.name" and ".price" data
// sources, and the one purchase in progress. A back end (the Helper) carries a purchase out and hands
// it back through finishTransaction; a successful one credits its resources to the selected player.
class PurchaseManager {
public:
    struct Product {
        std::string id;
        std::string name;
        // Set only by setProductPrice: the back end knows the real prices.
        double price = 0.0;
        std::string priceText;
        std::map<std::string, int64_t> resources;
    };

    struct Transaction {
        // Points into `products`, whose entries never move.
        Product* product = nullptr;
        // The store's identifier, empty until the back end completes the purchase.
        std::string id;
        bool success = false;
        std::function<void(Transaction*)> callback;
    };

    // The store back end.
    class Helper {
    public:
        virtual ~Helper() = default;
        // Told the product ids after every load, in configuration order (duplicates included).
        virtual void productsLoaded(const std::vector<std::string>& ids);
        // Carries the purchase out and ends it with finishTransaction on the main thread.
        virtual void startTransaction(Transaction* transaction) = 0;
    };

    // Made on first use with the simulated store as its back end; never destroyed.
    static PurchaseManager* instance();

    PurchaseManager(const PurchaseManager&) = delete;
    PurchaseManager& operator=(const PurchaseManager&) = delete;

    // Reads "products" from the configuration, stores and publishes them and tells the back end.
    // A "products" that is not an array, or "resources" that are not a dictionary, throw
    // std::runtime_error("incorrect type").
    void loadProducts();
    // Starts a purchase; false, with nothing done, while one is pending or for an unknown id. The
    // callback gets the finished transaction, which is destroyed when the callback returns.
    bool buy(const std::string& productId, std::function<void(Transaction*)> callback);
    // Ends the pending transaction: credits a successful one, calls the buyer back, forgets it.
    void finishTransaction(Transaction* transaction);
    // The source under the full key ("$" included), made NIL on first request; never null, and its
    // address stays the same.
    DataSource* getDataSource(const std::string& key);
    // Stores a known product's price and publishes its text; an unknown id does nothing.
    void setProductPrice(const std::string& productId, double price, const std::string& priceText);

    std::map<std::string, Product> products;
    std::unique_ptr<Transaction> pendingTransaction;
    std::unique_ptr<Helper> helper;
    std::map<std::string, DataSource> dataSources;

private:
    explicit PurchaseManager(std::unique_ptr<Helper> helper);

    // Adds a successful purchase's resources to the selected player's counters.
    void credit(const Product& product);
};

} // namespace tarn
