#pragma once

#include "core/Value.h"

#include <cstdint>
#include <map>
#include <string>

namespace tarn {

// One player's profile: the name and one dictionary with everything kept for the player (settings,
// resources, lives, achievements, scores and whatever the game stores). Profiles are made and saved
// by the UserManager; nothing here saves except the counters' changes.
class User {
public:
    // A named resource amount kept in the profile's "resourceAmounts" dictionary and published as
    // the data source "@resources.<name>".
    class ResourceCounter {
    public:
        ResourceCounter(const std::string& name, User* user) : name(name), user(user) {}

        // The stored amount, all 64 bits; 0 when nothing is stored.
        int64_t getAmount() const;
        // Stores the amount, publishes it and saves the profiles.
        void setAmount(int64_t amount);
        // Adds delta (negative to spend; callers check that a spend is covered), publishes, saves.
        // The sum saturates at the ends of the 64-bit range instead of wrapping.
        void addAmount(int64_t delta);
        // Sets "@resources.<name>" to the amount; its change event is posted even when unchanged.
        void publish();

        std::string name;
        // The owner; the counter looks its entry up there on each use, so a replaced dictionary
        // never leaves it pointing at a freed value.
        User* user;

    private:
        // The stored entry, made (INTEGER 0) when missing.
        Value& entry();
    };

    explicit User(const std::string& name);
    explicit User(const char* name) : User(std::string(name)) {}
    // A profile read from the file: the stored element copied whole, its "name" as the name.
    explicit User(const Value& stored);

    User(const User&) = delete;
    User& operator=(const User&) = delete;

    void setName(const std::string& newName);
    // The entry under key, or the shared NIL; never adds the key.
    const Value& getValue(const std::string& key) const;
    // Stores a copy of value under key. The value comes first, as in Value::set.
    void setValue(const Value& value, const std::string& key);
    // Stores the value itself, without a copy: a saved game is a large tree, stored at every move.
    void setValue(Value&& value, const std::string& key);
    void removeValue(const std::string& key);
    // The entry under key, made an empty value of that kind first when missing or NIL.
    Value& getOrCreate(const std::string& key, Value::Kind kind);
    // The counter of that resource, made (and published) on first use.
    ResourceCounter& getResourceCounter(const std::string& resource);
    // The stored amount of that resource, 0 when none is stored; makes no counter and stores nothing.
    int64_t getResourceAmount(const std::string& resource) const;
    // Publishes every stored resource amount, and 0 on every resource source made so far whose
    // resource this player never stored.
    void publishResources();
    // Called each time this profile becomes the selected one: binds the settings, publishes resources.
    void onSelected();

    std::string name;
    Value data;
    std::map<std::string, ResourceCounter> counters;
};

} // namespace tarn
