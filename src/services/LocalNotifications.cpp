/*
 * Appends reminders to an in-memory list without sorting or merging, so LifeManager clears it
 * before scheduling a new set.
 */
#include "services/LocalNotifications.h"

namespace tarn {

LocalNotifications& LocalNotifications::instance() {
    static LocalNotifications* notifications = new LocalNotifications();
    return *notifications;
}

void LocalNotifications::cancelAll() {
    scheduled.clear();
}

void LocalNotifications::schedule(int64_t time, const std::string& text) {
    scheduled.push_back(Notification{time, text});
}

} // namespace tarn
