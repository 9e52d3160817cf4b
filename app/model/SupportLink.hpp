#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tovra::app {

/// The support page's address from its configured text: only when the text, as written, has the scheme
/// "https" (QUrl would lower-case "HTTPS") and makes a valid URL.
[[nodiscard]] std::optional<QUrl> supportURLFrom(const QString& text);

}  // namespace tovra::app
