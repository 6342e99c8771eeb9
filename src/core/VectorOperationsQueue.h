#pragma once

#include <algorithm>
#include <memory>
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

        T* object;
    };

    class add_op : public change_op {
    public:
        using change_op::change_op;
    };

    class remove_op : public change_op {
    public:
        using change_op::change_op;
    };

    explicit vector_operations_queue(std::vector<T*>* target) : target(target) {}

    void add(T* object) { operations.push_back(std::make_unique<add_op>(object)); }
    void remove(T* object) { operations.push_back(std::make_unique<remove_op>(object)); }

    bool empty() const { return operations.empty(); }

    // Whether a removal of the object is waiting; compares addresses only, the object may be gone.
    bool hasRemoval(const T* object) const {
        return std::any_of(operations.begin(), operations.end(), [object](const auto& operation) {
            return operation->object == object && dynamic_cast<const remove_op*>(operation.get());
        });
    }

    // An addition appends; a removal erases every occurrence.
    void apply() {
        std::vector<std::unique_ptr<change_op>> queued = std::move(operations);
        operations.clear();
        for (const auto& operation : queued) {
            T* object = operation->object;
            if (dynamic_cast<const add_op*>(operation.get())) {
                target->push_back(object);
            } else {
                target->erase(std::remove(target->begin(), target->end(), object), target->end());
            }
        }
    }

private:
    std::vector<T*>* target;
    std::vector<std::unique_ptr<change_op>> operations;
};

} // namespace tarn
