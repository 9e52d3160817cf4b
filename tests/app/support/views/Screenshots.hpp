#pragma once

// Screenshots of the views, written by their tests so that a change to a view is reviewed by looking at
// it. Each view is shot in English and Turkish, light and dark, into
// <build>/screenshots/<area>/<name>-<language>[-dark].png.

#include <QString>
#include <QWidget>

#include <vector>

#include "TovraCore/model/AppSettings.hpp"
#include "app/shell/Appearance.hpp"

namespace tovra::test {

struct Look {
    AppLanguage language = AppLanguage::en;
    app::ColorScheme scheme = app::ColorScheme::light;

    /// "en", "tr", "en-dark", "tr-dark".
    [[nodiscard]] QString suffix() const;

    friend bool operator==(const Look&, const Look&) = default;
};

/// English light, English dark, Turkish light, Turkish dark.
[[nodiscard]] std::vector<Look> allLooks();

/// Gives the application the look's language (L10n) and palette. Views built afterwards show it.
void applyLook(const Look& look);

/// The file of one screenshot.
[[nodiscard]] QString screenshotPath(const QString& area, const QString& name, const Look& look);

/// Renders the widget as it is laid out and writes it to `screenshotPath`; true when the file was written.
[[nodiscard]] bool saveScreenshot(QWidget& widget, const QString& area, const QString& name,
                                  const Look& look);

/// Writes an image that is already taken (a capture of the whole display, say) the same way.
[[nodiscard]] bool saveScreenshot(const QImage& image, const QString& area, const QString& name,
                                  const Look& look);

}  // namespace tovra::test
