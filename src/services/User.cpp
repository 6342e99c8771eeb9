#include "services/User.h"

#include "core/DataSource.h"
#include "services/UserManager.h"

#include <limits>
#include <utility>

namespace tarn {

namespace {
const char* const kResourceAmounts = "resourceAmounts";
} // namespace

Value& User::ResourceCounter::entry() {
    Value& amounts = user->getOrCreate(kResourceAmounts, Value::DICT);
    Value& stored = amounts.get(name);
    if (stored.isNil()) {
        return amounts.set(Value(Value::INTEGER), name);
    }
    return stored;
}

int64_t User::ResourceCounter::getAmount() const {
    return user->getResourceAmount(name);
}

void User::ResourceCounter::setAmount(int64_t amount) {
    entry() = Value(static_cast<long long>(amount));
    publish();
    UserManager::instance()->save();
}

void User::ResourceCounter::addAmount(int64_t delta) {
    // The sum stops at the ends of the 64-bit range: a win at the top of the range must not turn the
    // purse into a debt that nothing can be bought with again.
    int64_t sum = 0;
    if (__builtin_add_overflow(getAmount(), delta, &sum)) {
        sum = delta > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    setAmount(sum);
}

void User::ResourceCounter::publish() {
    UserManager::instance()
        ->getDataSource("@resources." + name)
        ->setValue(Value(static_cast<long long>(getAmount())));
}

User::User(const std::string& name) : name(name), data(Value::DICT) {
    data.set(Value(name), "name");
}

User::User(const Value& stored) : name(stored.get("name").toString()), data(stored) {}

void User::setName(const std::string& newName) {
    name = newName;
    data.set(Value(newName), "name");
}

const Value& User::getValue(const std::string& key) const {
    return data.get(key);
}

void User::setValue(const Value& value, const std::string& key) {
    data.set(value, key);
}

void User::setValue(Value&& value, const std::string& key) {
    data.set(std::move(value), key);
}

void User::removeValue(const std::string& key) {
    data.erase(key);
}

Value& User::getOrCreate(const std::string& key, Value::Kind kind) {
    Value& existing = data.get(key);
    if (existing.notNil()) {
        return existing;
    }
    return data.set(Value(kind), key);
}

User::ResourceCounter& User::getResourceCounter(const std::string& resource) {
    auto found = counters.find(resource);
    if (found != counters.end()) {
        return found->second;
    }
    ResourceCounter counter(resource, this);
    // The first request stores the resource, so that it is written with the next save.
    Value& amounts = getOrCreate(kResourceAmounts, Value::DICT);
    if (amounts.get(resource).isNil()) {
        amounts.set(Value(Value::INTEGER), resource);
    }
    counter.publish();
    return counters.emplace(resource, counter).first->second;
}

int64_t User::getResourceAmount(const std::string& resource) const {
    // Amounts are read whole: what setAmount stored is what comes back, also beyond 32 bits.
    return getValue(kResourceAmounts).get(resource).asLongLong();
}

void User::publishResources() {
    const Value& amounts = getOrCreate(kResourceAmounts, Value::DICT);
    for (const std::string& resource : amounts.keys()) {
        getResourceCounter(resource).publish();
    }
    // A resource this player never stored (a hand-made profile without gold) reads as none, not as
    // blank text nor as the amount of the player selected before.
    UserManager::instance()->forEachResourceSource(
        [&amounts](const std::string& resource, DataSource& source) {
            if (amounts.get(resource).isNil()) {
                source.setValue(Value(0LL));
            }
        });
}

void User::onSelected() {
    UserManager::instance()->syncOptions();
    publishResources();
}

} // namespace tarn
