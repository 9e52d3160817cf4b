/*
 * Both listings read the process table from the fixed /proc root; the second passes the caller's
 * interest on to ProcFS unchanged.
 */
#include "TovraCore/engine/SystemProcessListing.hpp"

#include "TovraCore/platform/ProcFS.hpp"

namespace tovra {

ProcessTable SystemProcessListing::list() const {
    return ProcFS::readProcessTable("/proc");
}

ProcessTable SystemProcessListing::list(const ProcessInterest& interest) const {
    return ProcFS::readProcessTable("/proc", interest);
}

}  // namespace tovra
