/*
 * Sets or clears one environment variable for this object's lifetime, then puts back the value it
 * had before, or removes the variable if it had none.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport
{

// Sets an environment variable for the lifetime of the object.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const char* value) : name (variableName)
    {
        // The old value is copied because a later setenv may overwrite the string getenv points
        // to.
        if (const auto* old = std::getenv (name))
            previous = std::string (old);
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (previous.has_value())
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

    // A copy would restore the variable a second time when destroyed.
    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the caller's name string must outlive this object.
    const char* name;
    std::optional<std::string> previous;
};

} // namespace testsupport
