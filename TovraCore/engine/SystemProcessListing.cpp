#include "TovraCore/engine/SystemProcessListing.hpp"

#include "TovraCore/platform/ProcFS.hpp"

namespace tovra {

ProcessTable SystemProcessListing::list() const {
    return ProcFS::readProcessTable("/proc");
}

}  // namespace tovra
