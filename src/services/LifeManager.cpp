#include "services/LifeManager.h"

#include "core/Config.h"
#include "core/DataSource.h"
#include "core/Event.h"
#include "core/Log.h"
#include "core/Value.h"
#include "services/LocalNotifications.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace tarn {

namespace {

const int64_t kNanosecondsPerSecond = 1000000000;
const char* const kStartKey = "lifeManagerStart";
const char* const kUnlimitedDueKey = "lifeManagerUnlimitedDue";
const char* const kLivesResource = "lives";
const char* const kAnotherLifeText = "Hurry up! You have got another life";
const char* const kRechargedText = "Lives are fully recharged. Continue your journey!";

// Clock arithmetic saturates: a hand-edited profile or configuration may hold any number of seconds,
// and an overflow there must not wrap a deadline into the past.
int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

int64_t saturatingMultiply(int64_t a, int64_t b) {
    int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) {
        return (a > 0) == (b > 0) ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return product;
}

int64_t saturatingSubtract(int64_t a, int64_t b) {
    int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return difference;
}

int64_t nanoseconds(int64_t seconds) {
    return saturatingMultiply(seconds, kNanosecondsPerSecond);
}

int64_t configured(const char* key, int64_t fallback) {
    return Config::instance().integer(key, fallback);
}

} // namespace

LifeManager* LifeManager::instance() {
    static LifeManager* service = new LifeManager();
    return service;
}

int64_t LifeManager::systemTime() {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(system_clock::now().time_since_epoch());
    return static_cast<int64_t>(sinceEpoch.count()) * 1000;
}

LifeManager::LifeManager(Clock clock) : timer(1.0f, [this] { update(); }), clock(std::move(clock)) {
    lifeAddInterval = configured("lifeManager.lifeAddInterval", 30);
    unlimitedDuration = configured("lifeManager.unlimitedLivesDuration", 7200);
    refillStart = this->clock();
    stateSource()->setValue(Value("full"));
    livesSource()->setValue(Value(static_cast<long long>(maxLives)));

    attachToUsers();
    owner = users->getSelectedUser();
    load();
    update();
    updateNotifications();
}

LifeManager::~LifeManager() {
    EventManager::instance().removeRegistration(selectionRegistration);
}

// ---- Sources -----------------------------------------------------------------------------------------

DataSource* LifeManager::stateSource() const {
    return UserManager::instance()->getDataSource("@lm.state");
}

DataSource* LifeManager::livesSource() const {
    return UserManager::instance()->getDataSource("@lm.lives");
}

DataSource* LifeManager::unlimitedTimeSource() const {
    return UserManager::instance()->getDataSource("@lm.unlimitedTime");
}

DataSource* LifeManager::lifeAddTimeSource() const {
    return UserManager::instance()->getDataSource("@lm.lifeAddTime");
}

int64_t LifeManager::count() const {
    return static_cast<int64_t>(livesSource()->value.asLongLong());
}

bool LifeManager::isFull() const {
    return count() >= maxLives;
}

bool LifeManager::hasLife() const {
    return count() > 0;
}

bool LifeManager::canAddLife() const {
    return count() < maxLives;
}

// ---- The player's stored lives -----------------------------------------------------------------------

void LifeManager::attachToUsers() {
    UserManager* current = UserManager::instance();
    if (current == users) {
        return;
    }
    if (users) {
        EventManager::instance().removeRegistration(selectionRegistration);
    }
    users = current;
    // Another manager's player at the same address is another player all the same.
    owner = nullptr;
    // The lives belong to one player: a change of player brings that player's lives in, read afresh
    // even where the new player took a deleted one's place. Nothing is saved first, since every
    // change was saved when it was made.
    selectionRegistration = EventManager::instance().addCallback(
        users, typeid(UserManager::SelectedUserChangedEvent), [this](Event*) {
            owner = nullptr;
            update();
        });
}

bool LifeManager::followSelectedUser() {
    attachToUsers();
    User* current = UserManager::instance()->getSelectedUser();
    if (current != owner) {
        owner = current;
        if (owner) {
            load();
            updateNotifications();
        }
    }
    return owner != nullptr;
}

void LifeManager::load() {
    if (!owner) {
        return;
    }
    const int64_t now = clock();
    // A damaged or hand-edited profile may hold any count: outside 0 to the maximum it is read as the
    // nearest bound, and stored so.
    User::ResourceCounter& stored = owner->getResourceCounter(kLivesResource);
    const int64_t amount = stored.getAmount();
    const int64_t lives = std::min(std::max<int64_t>(amount, 0), maxLives);
    if (lives != amount) {
        log("Lives: player \"%s\" has %lld lives stored; read as %lld", owner->name.c_str(),
            static_cast<long long>(amount), static_cast<long long>(lives));
        stored.setAmount(lives);
    }
    livesSource()->setValue(Value(static_cast<long long>(lives)));
    // Stored seconds are read whole: they pass 2^31 in 2038.
    const int64_t start = owner->getValue(kStartKey).asLongLong();
    refillStart = start != 0 ? nanoseconds(start) : now;
    // A start after now comes of a clock set back (or a hand-made file): read as now, as useLife does,
    // not as a wait of years for the next life.
    if (refillStart > now) {
        log("Lives: player \"%s\" has a refill start %lld s ahead of the clock; read as now",
            owner->name.c_str(), static_cast<long long>((refillStart - now) / kNanosecondsPerSecond));
        refillStart = now;
    }
    const int64_t due = owner->getValue(kUnlimitedDueKey).asLongLong();
    if (due != 0) {
        unlimitedUntil = nanoseconds(due);
        unlimited = now < unlimitedUntil;
    } else {
        // Unlimited lives that another player had do not carry over.
        unlimitedUntil = now;
        unlimited = false;
    }
    updateState();
}

void LifeManager::save() {
    if (!owner) {
        return;
    }
    owner->getResourceCounter(kLivesResource).setAmount(count());
    owner->setValue(Value(static_cast<long long>(isFull() ? 0 : refillStart / kNanosecondsPerSecond)),
                    kStartKey);
    owner->setValue(Value(static_cast<long long>(unlimited ? unlimitedUntil / kNanosecondsPerSecond : 0)),
                    kUnlimitedDueKey);
    UserManager::instance()->save();
    updateNotifications();
}

void LifeManager::updateState() {
    const char* state = unlimited ? "unlimited" : isFull() ? "full" : "wait";
    stateSource()->setValue(Value(state));
    UserManager::instance()->getDataSource("@lm.hasLife")->setValue(Value(hasLife()));
}

// ---- Changes of the count ----------------------------------------------------------------------------

void LifeManager::update() {
    refresh();
    // Full lives have nothing to count: the tick would wake a still screen every second for nothing.
    // A life spent, unlimited lives or another player's count (all of which come through here)
    // start it again.
    if (!timer.isRunning() && (unlimited || !isFull())) {
        timer.start();
    }
}

void LifeManager::refresh() {
    if (!followSelectedUser()) {
        return;
    }
    if (isFull() && !unlimited) {
        return;
    }
    const int64_t now = clock();
    if (unlimited) {
        if (now >= unlimitedUntil) {
            setUnlimited(false);
            return;
        }
        unlimitedTimeSource()->setValue(
            Value(static_cast<long long>((unlimitedUntil - now) / kNanosecondsPerSecond)));
        return;
    }
    const int64_t interval = nanoseconds(lifeAddInterval);
    // Every interval that has passed brings one life, the lives missed while the program was closed
    // too: they are counted, added together and saved once.
    if (now >= saturatingAdd(refillStart, interval)) {
        const int64_t before = std::max<int64_t>(count(), 0);
        const int64_t missing = maxLives - before;
        const int64_t passed = interval > 0 ? saturatingSubtract(now, refillStart) / interval : missing;
        const int64_t added = std::min(passed, missing);
        livesSource()->setValue(Value(static_cast<long long>(before + added)));
        refillStart = saturatingAdd(refillStart, saturatingMultiply(added, interval));
        updateState();
        save();
    }
    if (isFull()) {
        return;
    }
    const int64_t left = saturatingAdd(saturatingAdd(refillStart, interval), -now);
    lifeAddTimeSource()->setValue(Value(static_cast<long long>(left / kNanosecondsPerSecond)));
}

void LifeManager::useLife() {
    if (!followSelectedUser() || unlimited) {
        return;
    }
    const int64_t before = count();
    if (before <= 0) {
        return;
    }
    livesSource()->setValue(Value(static_cast<long long>(before - 1)));
    const int64_t now = clock();
    // The refill interval starts with the first life spent; a start in the future means the clock
    // was set back.
    if (before >= maxLives || refillStart > now) {
        refillStart = now;
    }
    updateState();
    save();
    update();
}

void LifeManager::addLife() {
    if (!followSelectedUser() || count() >= maxLives) {
        return;
    }
    livesSource()->setValue(Value(static_cast<long long>(count() + 1)));
    refillStart = clock();
    updateState();
    save();
    update();
}

void LifeManager::fillLives() {
    if (!followSelectedUser() || count() >= maxLives) {
        return;
    }
    livesSource()->setValue(Value(static_cast<long long>(maxLives)));
    refillStart = clock();
    updateState();
    save();
    update();
}

void LifeManager::setUnlimited(bool on) {
    if (!followSelectedUser()) {
        return;
    }
    if (!unlimited && on) {
        unlimitedUntil = saturatingAdd(clock(), nanoseconds(unlimitedDuration));
        fillLives();
    }
    unlimited = on;
    updateState();
    save();
    update();
}

// ---- Reminders ---------------------------------------------------------------------------------------

void LifeManager::updateNotifications() {
    LocalNotifications& notifications = LocalNotifications::instance();
    const int64_t interval = nanoseconds(lifeAddInterval);
    if (isFull() || unlimited) {
        notifications.cancelAll();
    } else if (count() == maxLives - 1) {
        notifications.cancelAll();
        notifications.schedule(saturatingAdd(refillStart, interval), kRechargedText);
    } else if (count() == 0) {
        notifications.cancelAll();
        notifications.schedule(saturatingAdd(refillStart, interval), kAnotherLifeText);
        notifications.schedule(saturatingAdd(refillStart, saturatingMultiply(interval, maxLives)),
                               kRechargedText);
    }
}

} // namespace tarn
