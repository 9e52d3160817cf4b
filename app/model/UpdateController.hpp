#pragma once

// The update checker the application runs when its build names an update feed: it reads the feed,
// tells whether a newer version exists and where to download it, and never installs anything.

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace tovra::app {

/// A newer version the feed offers.
struct AvailableUpdate {
    QString version;
    /// The download page (always https).
    QUrl downloadURL;
    /// The release notes in English and in Turkish (either may be empty).
    QString notesEn;
    QString notesTr;

    /// The notes in the language of `languageCode` ("tr" gives the Turkish ones when there are any),
    /// else the English ones.
    [[nodiscard]] QString notes(const QString& languageCode) const {
        return languageCode == QLatin1String("tr") && !notesTr.isEmpty() ? notesTr : notesEn;
    }

    friend bool operator==(const AvailableUpdate&, const AvailableUpdate&) = default;
};

/// Why a check found no trustworthy answer.
enum class UpdateFailure {
    /// The feed could not be reached: no connection, no such host, refused.
    unreachable,
    /// The feed, or the way to it, stalled: nothing came for the checker's time-out, before its answer or
    /// in the middle of it.
    timedOut,
    /// The feed was reached but its answer was refused: an HTTP error, an answer too large, a missing or
    /// bad signature, a feed that does not read, or an address that may not be fetched.
    rejected,
};

/// Lives on the main thread; emits `changed` there after any of its values changed, and `checkFinished`
/// after the `changed` that ends a check.
class UpdateController : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// Whether a check can start now (none is running).
    [[nodiscard]] virtual bool canCheck() const = 0;
    /// Starts a check when none is running; its outcome shows in the values below.
    virtual void checkForUpdates() = 0;

    /// Whether the checker looks for updates by itself; off until the user turns it on.
    [[nodiscard]] virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool enabled) = 0;

    /// What the last successful check found newer than the running version.
    [[nodiscard]] virtual std::optional<AvailableUpdate> availableUpdate() const = 0;
    /// Why the last check ended without a trustworthy answer; absent when it had one (or before any).
    [[nodiscard]] virtual std::optional<UpdateFailure> lastFailure() const = 0;

signals:
    void changed();
    /// A check ended: its outcome is in `availableUpdate` and `lastFailure`.
    void checkFinished();
};

}  // namespace tovra::app
