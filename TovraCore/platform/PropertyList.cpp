#include "TovraCore/platform/PropertyList.hpp"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

constexpr int kMaxDepth = 64;

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::size_t kBinaryTrailerSize = 32;
constexpr unsigned char kUtf16StringMarker = 0x60;

/// The big-endian unsigned number in the `size` bytes at `at`, read the way the library reads it:
/// of more than 8 bytes only the last 8 count.
std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t size) {
    if (size > 8) {
        at += size - 8;
        size = 8;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

/// Whether some UTF-16 string object of a binary property list holds U+0000. The library turns
/// such a string into a C string shorter than its recorded length and then aborts the process
/// when the string or key is read. Every object of the offset table is looked at, reachable or
/// not, and wherever it lies before the table: the library takes an object even from inside the
/// leading "bplist00". An offset at or past the table is left for the library to refuse.
bool holdsUtf16Nul(std::string_view bytes) {
    if (bytes.size() < kBinaryMagic.size() + kBinaryTrailerSize) {
        return false;
    }
    const std::size_t trailer = bytes.size() - kBinaryTrailerSize;
    const std::size_t offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    const std::uint64_t objectCount = bigEndian(bytes, trailer + 8, 8);
    const std::uint64_t tableOffset = bigEndian(bytes, trailer + 24, 8);
    if (offsetSize == 0 || tableOffset < kBinaryMagic.size() || tableOffset >= trailer ||
        objectCount > (trailer - tableOffset) / offsetSize) {
        return false;
    }
    const auto end = static_cast<std::size_t>(tableOffset);  // objects lie before the offset table
    for (std::uint64_t index = 0; index < objectCount; ++index) {
        const std::uint64_t offset = bigEndian(bytes, end + index * offsetSize, offsetSize);
        if (offset >= end) {
            continue;
        }
        std::size_t at = static_cast<std::size_t>(offset);
        const auto marker = static_cast<unsigned char>(bytes[at++]);
        if ((marker & 0xF0) != kUtf16StringMarker) {
            continue;
        }
        std::uint64_t length = marker & 0x0F;
        if (length == 0x0F) {
            // The length follows as an integer object of 2^n bytes.
            if (at >= end || (static_cast<unsigned char>(bytes[at]) & 0xF0) != 0x10) {
                continue;
            }
            const std::size_t size = std::size_t{1} << (static_cast<unsigned char>(bytes[at]) & 0x0F);
            ++at;
            if (size > end - at) {
                continue;
            }
            length = bigEndian(bytes, at, size);
            at += size;
        }
        if (length > (end - at) / 2) {
            continue;
        }
        for (std::size_t unit = 0; unit < length; ++unit) {
            if (bytes[at + 2 * unit] == '\0' && bytes[at + 2 * unit + 1] == '\0') {
                return true;
            }
        }
    }
    return false;
}

/// Whether the library would abort reading these bytes: it reads its texts as C strings and
/// asserts that they are as long as it recorded them, so no text may hold a NUL character.
bool holdsNulText(std::string_view bytes) {
    if (bytes.starts_with(kBinaryMagic)) {
        return holdsUtf16Nul(bytes);
    }
    // Everything else is read as XML, where a NUL byte is never valid.
    return bytes.find('\0') != std::string_view::npos;
}

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistHandle = std::unique_ptr<void, PlistDeleter>;

struct CString {
    char* text = nullptr;
    ~CString() { std::free(text); }
};

/// A property-list date counts seconds from 2001-01-01 00:00:00 UTC.
Date fromReferenceDate(std::int32_t seconds, std::int64_t microseconds) {
    using namespace std::chrono;
    constexpr sys_days kReference = sys_days{year{2001} / January / 1};
    return Date{kReference + duration_cast<Date::duration>(std::chrono::seconds{seconds}) +
                duration_cast<Date::duration>(std::chrono::microseconds{microseconds})};
}

std::optional<PlistValue> convert(plist_t node, int depth) {
    if (node == nullptr || depth > kMaxDepth) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return PlistValue{value != 0};
        }
        case PLIST_UINT: {
            std::uint64_t value = 0;
            plist_get_uint_val(node, &value);
            return PlistValue{value};
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return PlistValue{value};
        }
        case PLIST_STRING: {
            // Read with its length: the library's copying reader aborts on a NUL inside.
            std::uint64_t length = 0;
            const char* value = plist_get_string_ptr(node, &length);
            return PlistValue{value != nullptr ? std::string(value, length) : std::string()};
        }
        case PLIST_DATE: {
            std::int32_t seconds = 0;
            std::int32_t microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            // The library gives the whole seconds rounded toward zero and the fraction's size, so
            // before 2001 the fraction counts back from the whole seconds.
            return PlistValue{
                fromReferenceDate(seconds, seconds < 0 ? -std::int64_t{microseconds} : microseconds)};
        }
        case PLIST_DATA: {
            CString value;
            std::uint64_t length = 0;
            plist_get_data_val(node, &value.text, &length);
            return PlistValue{PlistData{value.text ? std::string(value.text, length) : std::string()}};
        }
        case PLIST_ARRAY: {
            PlistArray array;
            const std::uint32_t size = plist_array_get_size(node);
            for (std::uint32_t i = 0; i < size; ++i) {
                auto element = convert(plist_array_get_item(node, i), depth + 1);
                if (!element) {
                    return std::nullopt;
                }
                array.push_back(std::move(*element));
            }
            return PlistValue{std::move(array)};
        }
        case PLIST_DICT: {
            PlistDictionary dictionary;
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            if (iter == nullptr) {
                return std::nullopt;
            }
            bool ok = true;
            while (true) {
                CString key;
                plist_t item = nullptr;
                plist_dict_next_item(node, iter, &key.text, &item);
                if (item == nullptr) {
                    break;
                }
                auto element = convert(item, depth + 1);
                if (!element || key.text == nullptr) {
                    ok = false;
                    break;
                }
                dictionary.emplace(key.text, std::move(*element));
            }
            std::free(iter);
            if (!ok) {
                return std::nullopt;
            }
            return PlistValue{std::move(dictionary)};
        }
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<PlistDictionary> parsePropertyList(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max() || holdsNulText(bytes)) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    const PlistHandle handle(root);
    if (root == nullptr || plist_get_node_type(root) != PLIST_DICT) {
        return std::nullopt;
    }
    auto value = convert(root, 0);
    if (!value || !value->dictionary()) {
        return std::nullopt;
    }
    return std::move(std::get<PlistDictionary>(value->value));
}

const std::string* plistText(const PlistDictionary& dictionary, const std::string& key) {
    const auto it = dictionary.find(key);
    const std::string* text = it == dictionary.end() ? nullptr : it->second.text();
    return text != nullptr && FS::isValidUtf8(*text) ? text : nullptr;
}

std::optional<Date> plistDate(const PlistDictionary& dictionary, const std::string& key) {
    const auto it = dictionary.find(key);
    if (it == dictionary.end() || it->second.date() == nullptr) {
        return std::nullopt;
    }
    return *it->second.date();
}

}  // namespace tovra
