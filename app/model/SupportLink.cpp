/*
 * Accepts a configured support address only when it starts exactly with "https:" and strict
 * parsing gives a valid URL.
 */
#include "app/model/SupportLink.hpp"

namespace tovra::app {

std::optional<QUrl> supportURLFrom(const QString& text) {
    if (!text.startsWith(QLatin1String("https:"))) {
        return std::nullopt;
    }
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

}  // namespace tovra::app
