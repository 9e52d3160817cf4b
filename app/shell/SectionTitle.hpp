#pragma once

// The heading of a page section: a title at the leading edge and, when given, a secondary figure at
// the trailing edge.

#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>

namespace tovra::app {

class SectionTitle : public QWidget {
    Q_OBJECT

public:
    explicit SectionTitle(const QString& text, const std::optional<QString>& trailing = std::nullopt,
                          QWidget* parent = nullptr);

    void setText(const QString& text);
    void setTrailing(const std::optional<QString>& trailing);

    [[nodiscard]] QLabel& titleLabel() const { return *title_; }
    [[nodiscard]] QLabel& trailingLabel() const { return *trailing_; }

private:
    QLabel* title_;
    QLabel* trailing_;
};

}  // namespace tovra::app
