#pragma once

#include "TovraCore/engine/ProcessListing.hpp"

namespace tovra {

/// The running processes of this system, read from /proc: executable path, arguments and working
/// directory where they can be read, and the application id of sandboxed (Flatpak) applications.
class SystemProcessListing final : public ProcessListing {
public:
    [[nodiscard]] ProcessTable list() const override;
    [[nodiscard]] ProcessTable list(const ProcessInterest& interest) const override;
};

}  // namespace tovra
