#include "services/PurchaseHelperTimer.h"

namespace tarn {

namespace {
// How long the simulated store takes; the purchase completes once more than this has passed.
constexpr float kPurchaseSeconds = 3.0f;
// What the simulated store calls every transaction.
const char* const kTransactionId = "abc-123-678";
} // namespace

PurchaseHelperTimer::PurchaseHelperTimer() : timer(kPurchaseSeconds, [this] { complete(); }) {}

void PurchaseHelperTimer::startTransaction(PurchaseManager::Transaction* started) {
    transaction = started;
    timer.start();
}

void PurchaseHelperTimer::complete() {
    transaction->success = true;
    transaction->id = kTransactionId;
    PurchaseManager::instance()->finishTransaction(transaction);
}

} // namespace tarn
