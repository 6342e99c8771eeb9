#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tarn {

class Scheduleable;
template <typename T> class vector_operations_queue;

// Advances every registered object once per frame. Registration changes made while a pass walks the
// list are queued and applied after the walk.
class Scheduler {
public:
    // Made on first use and never freed.
    static Scheduler& instance();

    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // No duplicate check: an object added twice is called twice per frame.
    void add(Scheduleable* object);
    // Takes out every occurrence. During a pass the object is also skipped for the rest of that pass,
    // so an object that is destroyed (and removes itself) is never called again.
    void remove(Scheduleable* object);
    // One pass over the objects registered when it began.
    void update(float dt);
    // The seconds until the first object is due (the least of their secondsUntilDue): 0 when one
    // needs every frame, infinity when none is registered.
    float secondsUntilDue() const;
    // Seconds that passed without a frame reach every object's onIdle.
    void idle(float seconds);

private:
    Scheduler();
    ~Scheduler();

    void append(Scheduleable* object);
    void eraseAll(Scheduleable* object);

    std::vector<Scheduleable*> objects;
    // How often each object stands in objects, so that removing one that is not there (every node's
    // destructor asks) costs a lookup rather than a scan.
    std::unordered_map<const Scheduleable*, size_t> registrations;
    // Behind a pointer, so that the queue's header stays private to core.
    std::unique_ptr<vector_operations_queue<Scheduleable>> pending;
    bool updating = false;
};

} // namespace tarn
