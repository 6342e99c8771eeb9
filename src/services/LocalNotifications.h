#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

// Reminders that the operating system would show the player at a given time. This platform has no
// way to show them, so they are only kept as the list of what is pending; nothing is ever shown.
class LocalNotifications {
public:
    struct Notification {
        // Nanoseconds since 1970-01-01 UTC.
        int64_t time;
        std::string text;
    };

    // Made on first use and never freed.
    static LocalNotifications& instance();

    LocalNotifications(const LocalNotifications&) = delete;
    LocalNotifications& operator=(const LocalNotifications&) = delete;

    // Drops every pending reminder.
    void cancelAll();
    // Asks for text to be shown at time (nanoseconds since 1970-01-01 UTC).
    void schedule(int64_t time, const std::string& text);

    // What would be shown, in the order it was asked for.
    const std::vector<Notification>& pending() const { return scheduled; }

private:
    LocalNotifications() = default;

    std::vector<Notification> scheduled;
};

} // namespace tarn
