/*
 * Declares the project kinds with their stored texts and the ProjectRef value pairing a kind with
 * a root folder. It also declares the JSON codec for ProjectRef and a std::hash, so references can
 * key unordered containers.
 */
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/model/StoredEnum.hpp"

namespace tovra {

enum class ProjectKind { unity, node, dotnet, xcode };

template <>
struct EnumTexts<ProjectKind> {
    // Four texts, one per enumerator, in the enumerators' order.
    static constexpr std::array<std::string_view, 4> texts{"unity", "node", "dotnet", "xcode"};
};

/// A development project found in the scan folders.
struct ProjectRef {
    ProjectKind kind = ProjectKind::node;
    /// The folder that holds the project's marker.
    std::string root;

    friend bool operator==(const ProjectRef&, const ProjectRef&) = default;
};

namespace json {
template <>
struct Codec<ProjectRef> {
    static Json encode(const ProjectRef& value);
    static ProjectRef decode(const Json& j);
};
}  // namespace json

}  // namespace tovra

template <>
struct std::hash<tovra::ProjectRef> {
    std::size_t operator()(const tovra::ProjectRef& ref) const noexcept {
        // Both fields feed the hash, so two refs equal under operator== always hash alike.
        return std::hash<std::string>{}(ref.root) * 31 + static_cast<std::size_t>(ref.kind);
    }
};
