#pragma once

// The three files the app model keeps its state in: "settings.json", "last-scan.json" and
// "history.json" of the data folder. The model reaches them through this small interface so that tests
// can watch every load and save.

#include <future>
#include <memory>
#include <string>
#include <system_error>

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
    /// Keeps a file that cannot be read aside now, under a name of its own; the path it was kept at.
    /// A store without a file keeps nothing.
    virtual std::optional<std::string> setAsideIfUnreadable(Date /*now*/) { return std::nullopt; }

    [[nodiscard]] std::optional<T> load() const { return loadResult().value; }
};

/// A value in its JSON file (the core's file store).
template <class T>
class JSONValueStore final : public ValueStore<T> {
public:
    explicit JSONValueStore(std::string path) : file_(std::move(path)) {}

    [[nodiscard]] StoreLoad<T> loadResult() const override { return file_.loadResult(); }
    bool save(const T& value) override { return file_.save(value); }
    std::optional<std::string> setAsideIfUnreadable(Date now) override { return file_.setAsideIfUnreadable(now); }

private:
    JSONFileStore<T> file_;
};

/// A store whose reading can begin early (`start`), on a thread of its own, so that it goes on beside
/// other work (the rest of the application's start). The next `loadResult` answers with that reading,
/// waiting for its end; any other load reads anew. A save first lets the early reading end and drops
/// it, since it would no longer be true. Not started, or without a thread to read on, a load reads like
/// any other.
template <class T>
class ReadAheadStore final : public ValueStore<T> {
public:
    /// Reads nothing yet.
    explicit ReadAheadStore(std::unique_ptr<ValueStore<T>> store) : store_(std::move(store)) {}

    /// Begins the early reading that the next load answers with; nothing while one is under way.
    void start() {
        if (early_.valid()) {
            return;
        }
        try {
            early_ = std::async(std::launch::async, [store = store_.get()] { return store->loadResult(); });
        } catch (const std::system_error&) {
            // No thread to read on: the first load reads when it is asked.
        }
    }

    [[nodiscard]] StoreLoad<T> loadResult() const override {
        if (early_.valid()) {
            return early_.get();
        }
        return store_->loadResult();
    }

    bool save(const T& value) override {
        dropEarlyReading();
        return store_->save(value);
    }

    std::optional<std::string> setAsideIfUnreadable(Date now) override {
        dropEarlyReading();
        return store_->setAsideIfUnreadable(now);
    }

private:
    void dropEarlyReading() {
        if (early_.valid()) {
            early_.wait();
            early_ = {};
        }
    }

    // Declared first, destroyed last: the early reading uses it until it ends.
    std::unique_ptr<ValueStore<T>> store_;
    mutable std::future<StoreLoad<T>> early_;
};

/// A stored file that could not be read and was kept aside: its name in the data folder, and the
/// path its bytes now lie at.
struct SetAsideFile {
    std::string fileName;
    std::string keptAt;

    friend bool operator==(const SetAsideFile&, const SetAsideFile&) = default;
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
