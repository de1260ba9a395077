/*
 * Saves a variable's value, or its absence, on construction before setting or removing it, and
 * restores that state on destruction; copying is deleted so the restore runs once per object.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace qv::test {

// Sets an environment variable, or removes it, for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value)
        : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        set(value);
    }
    ~ScopedEnvironment() { set(m_old); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(m_name, value->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

    // Only the pointer is kept, so the name's storage must outlive the object.
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace qv::test
