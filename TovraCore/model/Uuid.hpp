#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

/// A 128-bit identifier, stored as its canonical 36-character upper-case text.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    /// A new random (version 4) identifier.
    [[nodiscard]] static Uuid random();

    /// Reads the 8-4-4-4-12 hexadecimal form; either letter case is accepted.
    [[nodiscard]] static std::optional<Uuid> parse(std::string_view text);

    /// The 8-4-4-4-12 form in upper case.
    [[nodiscard]] std::string text() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    /// By bytes, so identifiers can key ordered maps.
    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace tovra
