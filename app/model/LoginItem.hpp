#pragma once

// Starting the application when the user logs in. The system holds the truth: `isEnabled` reads it
// back every time, so a registration that was removed or went stale outside the application shows.
// Both calls may wait as long as the file systems the item lies on: where `place` does not answer at
// once, the model makes them on a thread of its own.

#include <string>

namespace tovra::app {

class LoginItem {
public:
    virtual ~LoginItem() = default;

    /// Registers (true) or unregisters (false) this program as a login item. True when the system
    /// now holds the wanted state; unregistering an item that is not registered succeeds.
    [[nodiscard]] virtual bool setRegistered(bool registered) = 0;

    /// Whether this program, as it is installed now, starts at login.
    [[nodiscard]] virtual bool isEnabled() const = 0;

    /// The path the system keeps the item at, which both calls look at; empty when it is no path.
    [[nodiscard]] virtual std::string place() const = 0;
};

}  // namespace tovra::app
