/*
 * Supplies the full list of scan adapters, each built fresh and held as a shared const instance.
 */
#include "TovraCore/adapters/DefaultAdapters.hpp"

#include "TovraCore/adapters/AndroidAdapter.hpp"
#include "TovraCore/adapters/AppStorageAdapter.hpp"
#include "TovraCore/adapters/DockerAdapter.hpp"
#include "TovraCore/adapters/DotNetAdapter.hpp"
#include "TovraCore/adapters/FilesAdapter.hpp"
#include "TovraCore/adapters/IOSBackupAdapter.hpp"
#include "TovraCore/adapters/NodeAdapter.hpp"
#include "TovraCore/adapters/PackageCacheAdapter.hpp"
#include "TovraCore/adapters/SystemAdapter.hpp"
#include "TovraCore/adapters/UnityAdapter.hpp"
#include "TovraCore/adapters/XcodeAdapter.hpp"

namespace tovra::DefaultAdapters {

std::vector<std::shared_ptr<const ScannerAdapter>> all() {
    // List order is the order the scanner starts the adapters, so moving an entry changes when
    // that adapter runs; the eleven entries match the count the header gives.
    return {std::make_shared<FilesAdapter>(),      std::make_shared<XcodeAdapter>(),
            std::make_shared<UnityAdapter>(),      std::make_shared<NodeAdapter>(),
            std::make_shared<DotNetAdapter>(),     std::make_shared<PackageCacheAdapter>(),
            std::make_shared<AppStorageAdapter>(), std::make_shared<IOSBackupAdapter>(),
            std::make_shared<AndroidAdapter>(),    std::make_shared<DockerAdapter>(),
            std::make_shared<SystemAdapter>()};
}

}  // namespace tovra::DefaultAdapters
