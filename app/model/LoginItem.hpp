#pragma once

// Starting the application when the user logs in. The system holds the truth: `isEnabled` reads it
// back every time, so a registration that was removed or went stale outside the application shows.

namespace tovra::app {

class LoginItem {
public:
    virtual ~LoginItem() = default;

    /// Registers (true) or unregisters (false) this program as a login item. True when the system
    /// now holds the wanted state; unregistering an item that is not registered succeeds.
    [[nodiscard]] virtual bool setRegistered(bool registered) = 0;

    /// Whether this program, as it is installed now, starts at login.
    [[nodiscard]] virtual bool isEnabled() const = 0;
};

}  // namespace tovra::app
