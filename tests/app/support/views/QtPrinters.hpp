#pragma once

// GoogleTest printers for the Qt values that view tests compare, so that a failure shows the values.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <ostream>

QT_BEGIN_NAMESPACE

inline void PrintTo(const QString& value, std::ostream* out) {
    *out << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QPoint& value, std::ostream* out) {
    *out << '(' << value.x() << ", " << value.y() << ')';
}

inline void PrintTo(const QSize& value, std::ostream* out) {
    *out << value.width() << "×" << value.height();
}

inline void PrintTo(const QRect& value, std::ostream* out) {
    *out << value.width() << "×" << value.height() << " at (" << value.x() << ", " << value.y() << ')';
}

QT_END_NAMESPACE
