#pragma once

#include "core/Timer.h"
#include "services/PurchaseManager.h"

namespace tarn {

// The simulated store: every purchase succeeds a little over three seconds of frame time after it
// starts.
class PurchaseHelperTimer : public PurchaseManager::Helper {
public:
    PurchaseHelperTimer();

    // Remembers the transaction and starts the timer; a running timer is not restarted.
    void startTransaction(PurchaseManager::Transaction* transaction) override;

    Timer timer;
    // The purchase the timer completes; left as it is after completion.
    PurchaseManager::Transaction* transaction = nullptr;

private:
    void complete();
};

} // namespace tarn
