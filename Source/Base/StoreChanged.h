// The first step of every setter that stores a value and then signals the change.
#pragma once

#include <type_traits>

namespace vornek {

namespace detail {
template <class T>
// T itself, in a context the compiler does not deduce from, so that StoreChanged takes T
// from its field alone.
struct TIdentity {
    using Type = T;
};
} // namespace detail

// Stores value into field when they differ; answers whether it did. The value converts to
// the field's type as an assignment would.
template <class T>
bool StoreChanged(T& field, const typename detail::TIdentity<T>::Type& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace vornek
