// Checks shared by every test: values that agree within a tolerance, and failures of the
// system's own exception classes with their messages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

namespace detail {
template <class T, class = void>
struct THasComponents : std::false_type {};
template <class T>
struct THasComponents<T, std::void_t<decltype(std::size(std::declval<const T&>()))>> : std::true_type {};
} // namespace detail

// Expects actual and expected to agree within tolerance: numbers directly, vectors in each
// of their first n components (0: every component both have), matrices row by row. what
// names the value in a failure.
template <class A, class B = A>
void ExpectNear(const A& actual, const B& expected, float tolerance = 1e-5f, const std::string& what = {},
                size_t n = 0)
{
    if constexpr (detail::THasComponents<A>::value) {
        const size_t count = n ? n : std::min(std::size(actual), std::size(expected));
        for (size_t i = 0; i < count; ++i)
            ExpectNear(actual[i], expected[i], tolerance, what + (what.empty() ? "" : " ") + "component " +
                                                              std::to_string(i));
    } else {
        EXPECT_NEAR(actual, expected, tolerance) << what;
    }
}

// Runs action and expects it to raise exactly class E (not a subclass standing in for it)
// with a message that starts with messageStart.
template <class E, class Action>
void ExpectRaises(Action&& action, const std::string& messageStart)
{
    try {
        action();
        ADD_FAILURE() << "nothing raised, expected \"" << messageStart << "\"";
    } catch (const E& e) {
        EXPECT_EQ(e.ClassName(), E(std::string()).ClassName());
        EXPECT_EQ(e.Message().substr(0, messageStart.size()), messageStart);
    }
}
