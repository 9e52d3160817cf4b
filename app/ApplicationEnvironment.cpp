/*
 * Builds the running application's environment on top of the system's one. It adds a factory for
 * the analysis store and, when a session store was read ahead, a stores factory that hands that
 * early store to the stores of the matching data folder. `readStoredSessionAhead` makes and starts
 * that early store; `applicationEnvironment` then takes it as its argument.
 */
#include "app/ApplicationEnvironment.hpp"

#include <chrono>
#include <string>

#include "TovraCore/platform/DataFolder.hpp"
#include "app/analysis/AIStore.hpp"
#include "app/model/AppModel.hpp"
#include "app/platform/SecretServiceCredentialStore.hpp"
#include "app/platform/SystemEnvironment.hpp"

namespace tovra::app {

AppEnvironment applicationEnvironment(std::unique_ptr<ValueStore<ScanSession>> session) {
    AppEnvironment environment = systemEnvironment();
    if (session) {
        // Handed over once, to the stores of the data folder it reads from.
        auto early = std::make_shared<std::unique_ptr<ValueStore<ScanSession>>>(std::move(session));
        environment.openStores = [early, folder = environment.dataFolder](const std::string& dataFolder) {
            AppStores stores = AppStores::inFolder(dataFolder);
            // The folder was captured when the environment was made, and the early store was read
            // from that folder. Opening any other folder gets its own session store instead.
            if (*early && dataFolder == folder) {
                stores.session = std::move(*early);
            }
            return stores;
        };
    }
    environment.makeAnalysisStore = [info = environment.info](AppModel& parent) {
        // The credential store lives exactly as long as the analysis store that uses it.
        auto* credentials = new SecretServiceCredentialStore();
        auto* store = new AIStore(
            info, *credentials, AIStore::defaultResultsPath(),
            [] { return std::chrono::system_clock::now(); },
            [&parent] { return parent.settings().aiEnabled; }, AIClient::kDefaultTransferTimeout, &parent);
        credentials->setParent(store);
        store->start();
        // A value here is reported to the model under the results file's name.
        if (store->keptAside()) {
            parent.noteSetAside({kAIResultsFileName, *store->keptAside()});
        }
        return store;
    };
    return environment;
}

std::unique_ptr<ValueStore<ScanSession>> readStoredSessionAhead() {
    auto store = std::make_unique<ReadAheadStore<ScanSession>>(
        std::make_unique<JSONValueStore<ScanSession>>(dataFolderPath() + "/" + AppStores::kSessionFileName));
    store->start();
    return store;
}

}  // namespace tovra::app
