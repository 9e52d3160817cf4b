#pragma once

#include "TovraCore/platform/ProcessTable.hpp"

namespace tovra {

/// Lists the running processes. Synchronous and non-throwing.
class ProcessListing {
public:
    virtual ~ProcessListing() = default;
    [[nodiscard]] virtual ProcessTable list() const = 0;
};

}  // namespace tovra
