/*
 * Compares folder paths after reading their bytes as UTF-8 text and bringing them to Unicode
 * normal form C. The list helpers build filtered copies using that comparison.
 */
#include "app/dashboard/FolderList.hpp"

#include <algorithm>

namespace tovra::app::FolderList {
namespace {

QString normalForm(const std::string& path) {
    return QString::fromStdString(path).normalized(QString::NormalizationForm_C);
}

}  // namespace

bool samePath(const std::string& a, const std::string& b) {
    // Byte-equal paths skip the normalisation.
    return a == b || normalForm(a) == normalForm(b);
}

bool contains(const std::vector<std::string>& roots, const std::string& path) {
    return std::any_of(roots.begin(), roots.end(),
                       [&](const std::string& root) { return samePath(root, path); });
}

std::vector<std::string> removing(const std::vector<std::string>& roots, const std::string& path) {
    std::vector<std::string> kept;
    kept.reserve(roots.size());
    std::copy_if(roots.begin(), roots.end(), std::back_inserter(kept),
                 [&](const std::string& root) { return !samePath(root, path); });
    return kept;
}

bool isStorable(const QString& path) {
    return !path.isEmpty() && !path.contains(QChar::ReplacementCharacter);
}

}  // namespace tovra::app::FolderList
