/*
 * Turns a PlistDictionary into property-list bytes with libplist: the toPlist overloads build a
 * libplist node tree by recursion over dictionaries, arrays and scalar values, and
 * propertyListBytes serialises the root as binary or XML. The root lives in a PlistHandle, so the
 * whole tree is freed whether writing succeeds or throws.
 */
#include "support/PropertyListBytes.hpp"

#include <plist/plist.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace tovra::test {
namespace {

// Lets unique_ptr free a libplist node; freeing the root frees every node added beneath it.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistHandle = std::unique_ptr<void, PlistDeleter>;

// Declared ahead because dictionaries and values recurse into each other.
plist_t toPlist(const PlistValue& value);

plist_t toPlist(const PlistDictionary& dictionary) {
    plist_t node = plist_new_dict();
    for (const auto& [key, item] : dictionary) {
        plist_dict_set_item(node, key.c_str(), toPlist(item));
    }
    return node;
}

// Each alternative is tried in turn, and a value that matches none of them is written as a
// dictionary.
plist_t toPlist(const PlistValue& value) {
    using namespace std::chrono;
    if (const auto* flag = std::get_if<bool>(&value.value)) {
        return plist_new_bool(*flag ? 1 : 0);
    }
    if (const auto* number = value.unsignedInteger()) {
        return plist_new_uint(*number);
    }
    if (const auto* real = std::get_if<double>(&value.value)) {
        return plist_new_real(*real);
    }
    if (const auto* text = value.text()) {
        return plist_new_string(text->c_str());
    }
    if (const auto* date = value.date()) {
        // Dates count from 2001-01-01, and floor keeps the microsecond part non-negative: 1.5 s
        // before the reference gives -2 s and 500000 µs.
        const auto sinceReference = *date - sys_days{year{2001} / January / 1};
        const auto whole = floor<seconds>(sinceReference);
        return plist_new_date(
            static_cast<std::int32_t>(whole.count()),
            static_cast<std::int32_t>(duration_cast<microseconds>(sinceReference - whole).count()));
    }
    if (const auto* data = std::get_if<PlistData>(&value.value)) {
        return plist_new_data(data->bytes.data(), data->bytes.size());
    }
    if (const auto* array = value.array()) {
        plist_t node = plist_new_array();
        for (const auto& item : *array) {
            plist_array_append_item(node, toPlist(item));
        }
        return node;
    }
    return toPlist(*value.dictionary());
}

}  // namespace

std::string propertyListBytes(const PlistDictionary& dictionary, PlistFormat format) {
    const PlistHandle root(toPlist(dictionary));
    char* data = nullptr;
    std::uint32_t length = 0;
    if (format == PlistFormat::binary) {
        plist_to_bin(static_cast<plist_t>(root.get()), &data, &length);
    } else {
        plist_to_xml(static_cast<plist_t>(root.get()), &data, &length);
    }
    if (data == nullptr) {
        throw std::runtime_error("property list not written");
    }
    std::string bytes(data, length);
    std::free(data);
    return bytes;
}

}  // namespace tovra::test
