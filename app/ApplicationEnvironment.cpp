#include "app/ApplicationEnvironment.hpp"

#include <chrono>

#include "app/analysis/AIStore.hpp"
#include "app/platform/SecretServiceCredentialStore.hpp"
#include "app/platform/SystemEnvironment.hpp"

namespace tovra::app {

AppEnvironment applicationEnvironment() {
    AppEnvironment environment = systemEnvironment();
    environment.makeAnalysisStore = [info = environment.info](QObject& parent) {
        // The credential store lives exactly as long as the analysis store that uses it.
        auto* credentials = new SecretServiceCredentialStore();
        auto* store = new AIStore(
            info, *credentials, AIStore::defaultResultsPath(),
            [] { return std::chrono::system_clock::now(); }, AIClient::kDefaultTransferTimeout, &parent);
        credentials->setParent(store);
        return store;
    };
    return environment;
}

}  // namespace tovra::app
