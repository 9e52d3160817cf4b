#pragma once

#include <memory>

#include "app/model/AppEnvironment.hpp"
#include "app/model/AppStores.hpp"

namespace tovra::app {

/// The environment of the running application: the system's (app/platform) with the analysis store,
/// whose credentials live in the Secret Service. The store is made here, at the top of app/ beside the
/// views' assembly, since the analysis service sits above the platform floor and the shell.
///
/// `session`, when given, is the store of the data folder's session whose reading began earlier
/// (`readStoredSessionAhead`); the model's stores take it in place of their own.
[[nodiscard]] AppEnvironment applicationEnvironment(std::unique_ptr<ValueStore<ScanSession>> session = nullptr);

/// The store of this user's stored session ("last-scan.json" of the data folder), whose reading begins
/// now on a thread of its own, so that the session's reading (the longest part of the model's start)
/// goes on beside the rest of the application's start. Call it once the application object is made:
/// that sets the C library's locale, which the JSON reader on that thread reads.
[[nodiscard]] std::unique_ptr<ValueStore<ScanSession>> readStoredSessionAhead();

}  // namespace tovra::app
