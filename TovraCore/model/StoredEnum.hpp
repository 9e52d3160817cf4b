#pragma once

// Enumerations whose cases are stored as texts (JSON files, the rule file, localisation keys).
// An enumeration opts in by specialising `EnumTexts` with its stored texts in declaration order;
// the cases must be numbered 0, 1, 2, ... in that same order.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace tovra {

template <class E>
struct EnumTexts;  // specialise: static constexpr std::array<std::string_view, N> texts{...};

template <class E>
concept StoredEnum = std::is_enum_v<E> && requires {
    EnumTexts<E>::texts;
};

/// The stored text of a case (equal to its case name).
template <StoredEnum E>
[[nodiscard]] constexpr std::string_view storedText(E value) {
    return EnumTexts<E>::texts[static_cast<std::size_t>(value)];
}

/// The case whose stored text is exactly `text` (case-sensitive, no trimming); absent otherwise.
template <StoredEnum E>
[[nodiscard]] constexpr std::optional<E> fromStoredText(std::string_view text) {
    const auto& texts = EnumTexts<E>::texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == text) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

/// Every case in declaration order.
template <StoredEnum E>
[[nodiscard]] constexpr auto allCases() {
    std::array<E, EnumTexts<E>::texts.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        cases[i] = static_cast<E>(i);
    }
    return cases;
}

}  // namespace tovra
