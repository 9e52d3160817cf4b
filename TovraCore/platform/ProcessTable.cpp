#include "TovraCore/platform/ProcessTable.hpp"

#include "TovraCore/platform/FS.hpp"

namespace tovra {

std::optional<std::string> ProcessInfoSnapshot::executableName() const {
    if (!executablePath) {
        return std::nullopt;
    }
    return FS::lastPathComponent(*executablePath);
}

}  // namespace tovra
