/*
 * Decides when the daily scan is due and builds the low-disk notification's texts in the current
 * language.
 */
#include "app/model/DiskMonitor.hpp"

#include <chrono>

#include "TovraCore/engine/ByteFormat.hpp"
#include "app/model/L10n.hpp"

namespace tovra::app {

bool isDailyScanDue(const AppSettings& settings, bool scanIdle, Date now) {
    if (!settings.dailyScan || !scanIdle || !settings.onboardingCompleted) {
        return false;
    }
    // Strictly more than a day: a start exactly 86,400 seconds ago is not yet due, and a start in
    // the future gives a negative span, never due.
    return !settings.lastDailyScan ||
           now - *settings.lastDailyScan > std::chrono::seconds{dailyScanIntervalSeconds};
}

LocalNotification lowDiskNotification(const DiskMetrics& reading) {
    const QString freeSpace =
        QString::fromStdString(ByteFormat::string(reading.freeBytes(), L10n::locale().name().toStdString()));
    return {QString::fromLatin1(lowDiskNotificationID),
            L10n::text(QStringLiteral("notification.lowDisk.title")),
            L10n::format(QStringLiteral("notification.lowDisk.body"), {freeSpace})};
}

}  // namespace tovra::app
