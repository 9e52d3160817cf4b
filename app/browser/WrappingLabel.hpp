#pragma once

// A plain-text label that wraps to as many lines as its width needs and never widens its parent: a word
// longer than the width is cut. Its height follows its width (it asks for the height of its text at the
// width it was given), which keeps long texts in a narrow scrolling pane from leaving gaps or overlaps.

#include <QLabel>

#include "app/shell/TextStyles.hpp"

namespace tovra::app {

class WrappingLabel final : public QLabel {
    Q_OBJECT

public:
    WrappingLabel(const QString& text, TextStyle style, QWidget* parent = nullptr,
                  std::optional<QFont::Weight> weight = std::nullopt);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int laidOutWidth_ = 0;
};

}  // namespace tovra::app
