#pragma once

#include "core/EventManager.h"
#include "core/Timer.h"

#include <cstdint>
#include <functional>

namespace tarn {

class DataSource;
class User;
class UserManager;

// The lives service: at most five lives; a spent life comes back one refill interval later on the
// wall clock, also while the program is closed; for a while lives may be unlimited. The count and
// the clocks live in the selected player's profile; the count, the state and the seconds left are
// published as the "@lm." sources for the screens.
class LifeManager {
public:
    // Nanoseconds since 1970-01-01 UTC.
    using Clock = std::function<int64_t()>;

    // The process-wide service on the system clock, made on first use and never destroyed.
    static LifeManager* instance();
    // The system's time of day, in microseconds, as nanoseconds since 1970-01-01 UTC.
    static int64_t systemTime();

    // Reads the selected player's lives and adds those that came back meanwhile. Tests make their own
    // services on a clock of their own; the game only has the one that instance() makes.
    explicit LifeManager(Clock clock = systemTime);
    ~LifeManager();

    LifeManager(const LifeManager&) = delete;
    LifeManager& operator=(const LifeManager&) = delete;

    // Spends one life, unless there is none or lives are unlimited.
    void useLife();
    // Gives one life below the maximum; the running refill interval starts over.
    void addLife();
    // Gives every missing life at once, with one save; the refill interval stops.
    void fillLives();
    // Switching on fills the lives and lasts the configured duration; on while on extends nothing.
    void setUnlimited(bool on);
    bool isFull() const;
    bool hasLife() const;
    bool canAddLife() const;
    // The tick: adds the lives whose interval has passed and ends unlimited lives when due. The timer
    // runs again only while the tick has something to count (lives below the maximum, or unlimited).
    void update();

    void load();
    void save();
    void updateState();
    // Asks for reminders of when lives come back (what is scheduled depends on the count).
    void updateNotifications();

    DataSource* stateSource() const;
    DataSource* livesSource() const;
    DataSource* unlimitedTimeSource() const;
    DataSource* lifeAddTimeSource() const;

    Timer timer;
    // The start of the running refill interval, nanoseconds since 1970-01-01 UTC.
    int64_t refillStart = 0;
    // Read by the game directly.
    bool unlimited = false;
    // The end of unlimited lives, nanoseconds since 1970-01-01 UTC.
    int64_t unlimitedUntil = 0;
    int64_t maxLives = 5;
    // Seconds.
    int64_t lifeAddInterval = 30;
    // Seconds.
    int64_t unlimitedDuration = 7200;

private:
    // update's work, whatever the timer does next.
    void refresh();
    // The count, as "@lm.lives" holds it.
    int64_t count() const;
    // Makes the service hold the selected player's lives, reading them when the selection changed
    // since they were read. False while no player is selected: there is nothing to work on then.
    bool followSelectedUser();
    // Listens to the current user manager's changes of player. A manager made later in the process
    // (the tests make their own) takes over from the one before: its players are read afresh.
    void attachToUsers();

    Clock clock;
    // The player whose lives the service holds; they are saved into this player only.
    User* owner = nullptr;
    // The user manager whose players the service follows.
    UserManager* users = nullptr;
    RegistrationId selectionRegistration = 0;
};

} // namespace tarn
