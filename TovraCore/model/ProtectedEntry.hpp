#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/model/Finding.hpp"
#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/model/StoredEnum.hpp"
#include "TovraCore/model/Target.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra {

/// The user's instruction never to clean something: one target, one project folder or one category.
struct ProtectedEntry {
    enum class Kind { target, project, category };

    Kind kind = Kind::target;
    /// A target key or finding id, a project folder path, or a category's stored text.
    std::string value;
    Date addedAt{};

    /// Kind text, ":" and value; entries with the same id but other dates are still unequal values.
    [[nodiscard]] std::string id() const;

    /// Whether this entry protects the finding. Paths are compared as exact text: no trailing slash
    /// removed, no link resolved, no "~" expanded.
    [[nodiscard]] bool covers(const Finding& finding) const;

    /// Whether the value equals the target's protection key.
    [[nodiscard]] bool matches(const Target& target) const;

    friend bool operator==(const ProtectedEntry&, const ProtectedEntry&) = default;
};

template <>
struct EnumTexts<ProtectedEntry::Kind> {
    static constexpr std::array<std::string_view, 3> texts{"target", "project", "category"};
};

/// Marks the finding user-protected (reason "protection.user"), whatever protection it had, when one of
/// `entries` covers it. Returns whether it did.
bool applyProtections(Finding& finding, const std::vector<ProtectedEntry>& entries);

/// True when `path` equals `folder` or lies below it ("folder/..."); plain text, no normalisation.
[[nodiscard]] bool isSameOrInside(std::string_view path, std::string_view folder);

namespace json {
template <>
struct Codec<ProtectedEntry> {
    static Json encode(const ProtectedEntry& value);
    static ProtectedEntry decode(const Json& j);
};
}  // namespace json

}  // namespace tovra
