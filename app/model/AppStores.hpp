#pragma once

// The three files the app model keeps its state in: "settings.json", "last-scan.json" and
// "history.json" of the data folder. The model reaches them through this small interface so that tests
// can watch every load and save.

#include <memory>
#include <string>

#include "TovraCore/execution/HistoryLog.hpp"
#include "TovraCore/model/AppSettings.hpp"
#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/model/ScanSession.hpp"

namespace tovra::app {

/// One stored value.
template <class T>
class ValueStore {
public:
    virtual ~ValueStore() = default;
    /// The value, and whether the file was missing or unreadable.
    [[nodiscard]] virtual StoreLoad<T> loadResult() const = 0;
    /// Writes the value; false when the file keeps its previous content. An unreadable file is kept
    /// aside before anything is written over it.
    virtual bool save(const T& value) = 0;

    [[nodiscard]] std::optional<T> load() const { return loadResult().value; }
};

/// A value in its JSON file (the core's file store).
template <class T>
class JSONValueStore final : public ValueStore<T> {
public:
    explicit JSONValueStore(std::string path) : file_(std::move(path)) {}

    [[nodiscard]] StoreLoad<T> loadResult() const override { return file_.loadResult(); }
    bool save(const T& value) override { return file_.save(value); }

private:
    JSONFileStore<T> file_;
};

struct AppStores {
    static constexpr char kSettingsFileName[] = "settings.json";
    static constexpr char kSessionFileName[] = "last-scan.json";

    std::unique_ptr<ValueStore<AppSettings>> settings;
    std::unique_ptr<ValueStore<ScanSession>> session;
    std::unique_ptr<ValueStore<HistoryLog>> history;

    /// The JSON files in `dataFolder`, which is created (mode 0700) when missing.
    [[nodiscard]] static AppStores inFolder(const std::string& dataFolder);
};

}  // namespace tovra::app
