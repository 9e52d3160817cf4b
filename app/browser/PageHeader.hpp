#pragma once

// The head of a page: a bold title, a secondary subtitle of at most two lines, and a trailing area that
// the page fills (figures, buttons).

#include <QHBoxLayout>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace tovra::app {

class PageHeader final : public QWidget {
    Q_OBJECT

public:
    PageHeader(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    void setSubtitle(const QString& subtitle);

    [[nodiscard]] QLabel& titleLabel() const { return *title_; }
    [[nodiscard]] QLabel& subtitleLabel() const { return *subtitle_; }
    /// Where the page puts its trailing view.
    [[nodiscard]] QHBoxLayout& trailing() const { return *trailing_; }

private:
    QLabel* title_;
    QLabel* subtitle_;
    QHBoxLayout* trailing_;
};

}  // namespace tovra::app
