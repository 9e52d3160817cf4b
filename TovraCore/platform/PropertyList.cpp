#include "TovraCore/platform/PropertyList.hpp"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

constexpr int kMaxDepth = 64;

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistHandle = std::unique_ptr<void, PlistDeleter>;

struct CString {
    char* text = nullptr;
    ~CString() { std::free(text); }
};

/// A property-list date counts seconds from 2001-01-01 00:00:00 UTC.
Date fromReferenceDate(std::int32_t seconds, std::int32_t microseconds) {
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
        case PLIST_STRING:
        case PLIST_KEY: {
            CString value;
            plist_get_string_val(node, &value.text);
            return PlistValue{std::string(value.text ? value.text : "")};
        }
        case PLIST_DATE: {
            std::int32_t seconds = 0;
            std::int32_t microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            return PlistValue{fromReferenceDate(seconds, microseconds)};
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
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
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
