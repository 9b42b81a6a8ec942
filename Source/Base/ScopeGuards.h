// Guards that undo something when a scope ends, also when an exception passes.
#pragma once

#include <utility>

namespace vornek {

// Runs a step when the scope ends.
template <class Step>
class TScopeExit {
public:
    explicit TScopeExit(Step step) : step_(std::move(step)) {}
    ~TScopeExit() { step_(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    Step step_;
};

// Keeps a variable at a value for the scope and puts the value it had back afterwards.
template <class T>
class TRestoreValue {
public:
    TRestoreValue(T& variable, T value) : variable_(variable), saved_(std::move(variable))
    {
        variable_ = std::move(value);
    }
    ~TRestoreValue() { variable_ = std::move(saved_); }
    TRestoreValue(const TRestoreValue&) = delete;
    TRestoreValue& operator=(const TRestoreValue&) = delete;

private:
    T& variable_;
    T saved_;
};

} // namespace vornek
