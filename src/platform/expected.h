#pragma once

#include <string>
#include <utility>
#include <variant>

// Why something at an edge (a file, a setting, a request, the store) did not work.
enum class ErrorKind {
    Network,     // no response arrived: refused, reset, timed out, cut short, aborted
    HttpStatus,  // a response with an error status
    Setting,     // a bad settings file, line, key or value
    File,        // a file that cannot be read, created, written or replaced
    NoRows,      // nothing to write
    NoFolder,    // no folder chosen
    Refused,     // a file left alone on purpose (read-only, not GBK text, another writer at work)
    Store,       // the SQLite store cannot be opened, migrated or written
};

// One error: its kind, and the message for the user (UTF-8, Chinese, names what failed).
struct Error {
    ErrorKind kind = ErrorKind::File;
    std::string message;
};

// A value or the Error that stopped it. Results that say more than "it worked" keep their
// extra fields in the value.
template <class T>
class Expected {
public:
    Expected(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Expected(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() { return std::get<0>(m_state); }
    const T& value() const { return std::get<0>(m_state); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, Error> m_state;
};

template <>
class Expected<void> {
public:
    Expected() = default;
    Expected(Error error) : m_failed(true), m_error(std::move(error)) {}

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }

    const Error& error() const { return m_error; }

private:
    bool m_failed = false;
    Error m_error;
};
