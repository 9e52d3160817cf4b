#include "app/model/BoundedQString.hpp"

#include "app/model/BoundedText.hpp"

namespace tovra::app {

QString boundedText(const QString& text, std::size_t limit) {
    // A character never takes fewer UTF-16 units than one.
    if (static_cast<std::size_t>(text.size()) <= limit) {
        return text;
    }
    return QString::fromStdString(boundedText(text.toStdString(), limit));
}

}  // namespace tovra::app
