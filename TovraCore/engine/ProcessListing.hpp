#pragma once

#include "TovraCore/platform/ProcessTable.hpp"

namespace tovra {

/// Lists the running processes. Synchronous and non-throwing.
class ProcessListing {
public:
    virtual ~ProcessListing() = default;
    [[nodiscard]] virtual ProcessTable list() const = 0;

    /// The running processes, read only as far as `interest` asks (see `ProcessInterest`); what was
    /// not asked for may be absent. A listing that cannot read less gives `list()`.
    [[nodiscard]] virtual ProcessTable list(const ProcessInterest& interest) const {
        (void)interest;
        return list();
    }
};

}  // namespace tovra
