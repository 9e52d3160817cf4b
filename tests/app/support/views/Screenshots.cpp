/*
 * Lists the four combinations of language and colour scheme, applies one of them to the running
 * application, and writes grabbed widgets or given images as PNG files named area/name-suffix
 * under the screenshot directory. applyLook has to run before the views are built, or they will
 * not show the look.
 */
#include "tests/app/support/views/Screenshots.hpp"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>

#include "app/model/L10n.hpp"

namespace tovra::test {

QString Look::suffix() const {
    QString text = QString::fromLatin1(storedText(language).data());
    // Only the dark scheme adds to the suffix, so light shots are named by the language alone.
    if (scheme == app::ColorScheme::dark) {
        text += QStringLiteral("-dark");
    }
    return text;
}

std::vector<Look> allLooks() {
    return {{AppLanguage::en, app::ColorScheme::light},
            {AppLanguage::en, app::ColorScheme::dark},
            {AppLanguage::tr, app::ColorScheme::light},
            {AppLanguage::tr, app::ColorScheme::dark}};
}

void applyLook(const Look& look) {
    app::L10n::apply(look.language);
    QApplication::setPalette(app::palette(look.scheme));
}

QString screenshotPath(const QString& area, const QString& name, const Look& look) {
    return QStringLiteral(TOVRA_SCREENSHOT_DIR "/%1/%2-%3.png").arg(area, name, look.suffix());
}

bool saveScreenshot(const QImage& image, const QString& area, const QString& name, const Look& look) {
    const QString path = screenshotPath(area, name, look);
    // The checks short-circuit: a null image makes no directory, a failed mkpath skips the save,
    // and any failure returns false.
    return !image.isNull() && QDir().mkpath(QFileInfo(path).absolutePath()) && image.save(path, "PNG");
}

bool saveScreenshot(QWidget& widget, const QString& area, const QString& name, const Look& look) {
    return saveScreenshot(widget.grab().toImage(), area, name, look);
}

}  // namespace tovra::test
