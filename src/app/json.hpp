// The JSON library as this program uses it: include this header, never the
// library's own, so that every translation unit sees how trees are destroyed.
//
// The library destroys a non-empty array or object by first moving all its
// descendants onto a new vector, an allocation as large as the widest array.
// When memory runs out while a large tree is held (a reply, an opened
// document, an answer), the exception unwinding through the tree then meets
// a second allocation failure inside a destructor, and the program ends.
// Here a container is emptied without allocating: each container on the way
// down lends the slot of the child being visited to remember its own parent
// (pointer reversal), so the walk needs no memory of its own and takes time
// in proportion to the tree's size, however deep or wide.
#pragma once

#include <iterator>
#include <memory>

#include <nlohmann/json.hpp> // the one place it is included

namespace vr::json_teardown {

using Value = nlohmann::json;

// The last element of a container: an array's last item, an object's last
// member's value; null when it is empty or no container.
inline Value* last_child(Value& value) noexcept {
    if (value.is_array()) {
        auto& items = value.get_ref<Value::array_t&>();
        return items.empty() ? nullptr : &items.back();
    }
    if (value.is_object()) {
        auto& members = value.get_ref<Value::object_t&>();
        return members.empty() ? nullptr : &std::prev(members.end())->second;
    }
    return nullptr;
}

// Removes the last element of a non-empty container; it must hold nothing
// that needs walking (a leaf, null or an empty container).
inline void remove_last(Value& container) noexcept {
    if (container.is_array()) container.get_ref<Value::array_t&>().pop_back();
    else {
        auto& members = container.get_ref<Value::object_t&>();
        members.erase(std::prev(members.end()));
    }
}

inline bool has_children(const Value& value) noexcept {
    return (value.is_array() || value.is_object()) && !value.empty();
}

// Leaves `root` an empty container, or as it was when it has no children.
// Moves and removals of values do not allocate.
inline void empty_tree(Value& root) noexcept {
    Value cur = std::move(root); // `root` is null from here until the end
    Value up;                    // the parent of `cur`; null at the top
    for (;;) {
        Value* last = last_child(cur);
        if (last && has_children(*last)) {
            // Down: the parent's slot of the child now holds the grandparent.
            Value child = std::move(*last);
            *last = std::move(up);
            up = std::move(cur);
            cur = std::move(child);
        } else if (last) {
            remove_last(cur);
        } else if (!up.is_null()) {
            // Up: `cur` is empty; the parent's last slot holds the grandparent.
            Value parent = std::move(up);
            up = std::move(*last_child(parent));
            remove_last(parent);
            cur = std::move(parent); // the empty child goes without allocating
        } else {
            break;
        }
    }
    root = std::move(cur);
}

} // namespace vr::json_teardown

// The library's value destructor calls this for every value it destroys.
template <>
inline void nlohmann::json::json_value::destroy(nlohmann::detail::value_t t) {
    switch (t) {
    case value_t::object: {
        // Each member is taken out whole and emptied before its node goes.
        while (!object->empty()) {
            auto last = std::prev(object->end());
            vr::json_teardown::empty_tree(last->second);
            object->erase(last);
        }
        std::allocator<object_t> alloc;
        std::allocator_traits<decltype(alloc)>::destroy(alloc, object);
        std::allocator_traits<decltype(alloc)>::deallocate(alloc, object, 1);
        break;
    }
    case value_t::array: {
        while (!array->empty()) {
            vr::json_teardown::empty_tree(array->back());
            array->pop_back();
        }
        std::allocator<array_t> alloc;
        std::allocator_traits<decltype(alloc)>::destroy(alloc, array);
        std::allocator_traits<decltype(alloc)>::deallocate(alloc, array, 1);
        break;
    }
    case value_t::string: {
        std::allocator<string_t> alloc;
        std::allocator_traits<decltype(alloc)>::destroy(alloc, string);
        std::allocator_traits<decltype(alloc)>::deallocate(alloc, string, 1);
        break;
    }
    case value_t::binary: {
        std::allocator<binary_t> alloc;
        std::allocator_traits<decltype(alloc)>::destroy(alloc, binary);
        std::allocator_traits<decltype(alloc)>::deallocate(alloc, binary, 1);
        break;
    }
    case value_t::null:
    case value_t::boolean:
    case value_t::number_integer:
    case value_t::number_unsigned:
    case value_t::number_float:
    case value_t::discarded:
    default:
        break;
    }
}
