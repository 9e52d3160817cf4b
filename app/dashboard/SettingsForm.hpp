#pragma once

// The settings window's forms in the grouped style: sections stacked top to bottom, each an optional
// header, a rounded panel of rows and an optional footer, scrolling when the window is too short.
// And the small rows every tab uses.

#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>

#include <optional>

namespace tovra::app {

class SettingsForm final : public QScrollArea {
    Q_OBJECT

public:
    explicit SettingsForm(QWidget* parent = nullptr);

    struct Section {
        /// The whole section (header, panel and footer), named `objectName`.
        QWidget* widget;
        /// Where its rows go, top to bottom, each as wide as the panel.
        QVBoxLayout* rows;
    };

    /// Appends a section.
    Section addSection(const QString& objectName, const std::optional<QString>& header = std::nullopt,
                       const std::optional<QString>& footer = std::nullopt);

private:
    QVBoxLayout* column_;
};

/// The palette of controls on a panel painted in the base colour, which is also the colour of fields
/// and check boxes; in dark appearance their outlines nearly vanish on it, so there they take the
/// button colour instead.
[[nodiscard]] QPalette fieldPalette(const QPalette& application);

/// Gives `tab` a form that fills it, edge to edge.
[[nodiscard]] SettingsForm* fillWithForm(QWidget& tab);

/// A symbol in the secondary tone, `size` pixels square: the decoration beside a row's text.
[[nodiscard]] QLabel* symbolLabel(const QString& symbol, int size, QWidget* parent);

/// Lets `field` (a spin box, a combo box) take the wheel only while it has the focus; otherwise the
/// wheel scrolls the form, so scrolling past a field never changes a setting.
void takeWheelOnlyWithFocus(QWidget& field);

/// A caption in the secondary tone that wraps.
[[nodiscard]] QLabel* captionLabel(const QString& text, QWidget* parent);

/// A caption in orange that wraps, hidden until shown: a refused permission or a failed change.
[[nodiscard]] QLabel* warningNote(const QString& text, QWidget* parent);

/// A row of `label` at the leading edge and `field` at the trailing edge; the label is the field's
/// buddy, so its text names the field for keyboard and screen-reader users.
void addLabelledRow(QVBoxLayout& rows, QLabel* label, QWidget* field);

}  // namespace tovra::app
