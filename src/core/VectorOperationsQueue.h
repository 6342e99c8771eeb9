#pragma once

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

namespace tarn {

// Additions to and removals from a vector of pointers, recorded while the vector is being walked and
// applied in request order once the walk is over.
template <typename T> class vector_operations_queue {
public:
    class change_op {
    public:
        explicit change_op(T* object) : object(object) {}
        virtual ~change_op() = default;

        virtual bool isAddition() const = 0;

        T* object;
    };

    class add_op : public change_op {
    public:
        using change_op::change_op;
        bool isAddition() const override { return true; }
    };

    class remove_op : public change_op {
    public:
        using change_op::change_op;
        bool isAddition() const override { return false; }
    };

    explicit vector_operations_queue(std::vector<T*>* target) : target(target) {}

    void add(T* object) { operations.push_back(std::make_unique<add_op>(object)); }
    void remove(T* object) {
        operations.push_back(std::make_unique<remove_op>(object));
        removals.insert(object);
    }

    bool empty() const { return operations.empty(); }

    // Whether a removal of the object is waiting; compares addresses only, the object may be gone.
    // Asked for every object of a walk, so it is a lookup, not a scan of the queue.
    bool hasRemoval(const T* object) const { return removals.count(object) != 0; }

    // An addition appends; a removal erases every occurrence.
    void apply() {
        apply([this](T* object) { target->push_back(object); },
              [this](T* object) {
                  target->erase(std::remove(target->begin(), target->end(), object), target->end());
              });
    }

    // The same through the owner's own append and erase, for an owner that keeps more than the vector.
    template <typename Append, typename EraseAll> void apply(Append append, EraseAll eraseAll) {
        std::vector<std::unique_ptr<change_op>> queued = std::move(operations);
        operations.clear();
        removals.clear();
        for (const auto& operation : queued) {
            if (operation->isAddition()) {
                append(operation->object);
            } else {
                eraseAll(operation->object);
            }
        }
    }

private:
    std::vector<T*>* target;
    std::vector<std::unique_ptr<change_op>> operations;
    std::unordered_set<const T*> removals;
};

} // namespace tarn
