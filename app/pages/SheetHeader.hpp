#pragma once

// The band at the top of the review page: a tile with a symbol, a bold title and a secondary subtitle.

#include <QColor>
#include <QString>
#include <QWidget>

namespace tovra::app {

class SheetHeader final : public QWidget {
    Q_OBJECT

public:
    SheetHeader(const QString& symbol, const QColor& tint, const QString& title, const QString& subtitle,
                QWidget* parent = nullptr);
};

}  // namespace tovra::app
