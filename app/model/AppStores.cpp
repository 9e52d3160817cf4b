/*
 * Builds the model's three stores as JSON files in one data folder, creating that folder before
 * any store is made so every load and save finds it.
 */
#include "app/model/AppStores.hpp"

#include "TovraCore/platform/DataFolder.hpp"

namespace tovra::app {

AppStores AppStores::inFolder(const std::string& dataFolder) {
    ensurePrivateFolder(dataFolder);
    // Joins each name with "/", so "settings.json" lies at dataFolder + "/settings.json".
    const auto path = [&dataFolder](std::string_view name) { return dataFolder + "/" + std::string(name); };
    return AppStores{
        std::make_unique<JSONValueStore<AppSettings>>(path(kSettingsFileName)),
        std::make_unique<JSONValueStore<ScanSession>>(path(kSessionFileName)),
        std::make_unique<JSONValueStore<HistoryLog>>(path(HistoryLog::fileName)),
    };
}

}  // namespace tovra::app
