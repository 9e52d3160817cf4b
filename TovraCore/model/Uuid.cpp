/*
 * Makes, reads and writes 16-byte identifiers. random() fills the bytes from std::random_device
 * four at a time, then stamps the version and variant bits. parse() turns the 36-character
 * hyphenated text back into bytes, and text() writes them out as upper-case hexadecimal with
 * hyphens before bytes 4, 6, 8 and 10.
 */
#include "TovraCore/model/Uuid.hpp"

#include <random>

namespace tovra {
namespace {

// Text positions of the four hyphens in the 8-4-4-4-12 form: 8 digits, a hyphen at 8, 4 digits, a
// hyphen at 13, and so on up to 23.
constexpr std::array<std::size_t, 4> kHyphens{8, 13, 18, 23};

// Value of one hexadecimal digit in either letter case, or -1 for any other character, which parse
// treats as a failure.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

Uuid Uuid::random() {
    // std::random_device reads the kernel's random source on Linux.
    thread_local std::random_device device;
    Uuid uuid;
    // Each draw gives 32 bits, spread low byte first over four bytes, so 16 bytes take four draws.
    for (std::size_t i = 0; i < uuid.bytes.size(); i += 4) {
        const std::uint32_t word = device();
        for (std::size_t k = 0; k < 4; ++k) {
            uuid.bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
    }
    // The high nibble of byte 6 becomes 4 (version 4) and the top two bits of byte 8 become 10
    // (the variant); for example 0xA7 becomes 0x47, and 0xFF becomes 0xBF.
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
    return uuid;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    Uuid uuid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == kHyphens[0] || i == kHyphens[1] || i == kHyphens[2] || i == kHyphens[3]) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        if (high < 0 || low < 0 || byte >= uuid.bytes.size()) {
            return std::nullopt;
        }
        uuid.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    // A 36-character text with all four hyphens in place holds 32 digits, which fill exactly 16
    // bytes.
    return byte == uuid.bytes.size() ? std::optional{uuid} : std::nullopt;
}

std::string Uuid::text() const {
    // Upper-case digits only, so a lower-case text that parse accepted comes back from text() in
    // upper case, not as it was read.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

}  // namespace tovra
