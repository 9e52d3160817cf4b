#pragma once

// What a finding page shows before the first scan: a magnifying glass, "summary.noScan.title", the
// message, and the prominent scan button.

#include <QWidget>

namespace tovra::app {

class AppModel;

class NoScanState final : public QWidget {
    Q_OBJECT

public:
    explicit NoScanState(AppModel& model, QWidget* parent = nullptr);
};

/// The centred placeholder of unavailable content: a symbol, a title and a message.
[[nodiscard]] QWidget* makeUnavailableContent(const QString& symbol, const QString& title,
                                              const QString& message, QWidget* parent);

}  // namespace tovra::app
