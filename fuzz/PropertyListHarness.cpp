// Property lists, XML or binary, as the adapters read them from files in the home folder. Whatever
// reads gives only well-formed texts through `plistText`, and a list whose texts are well-formed
// reads back the same after the library writes it in binary form.

#include <chrono>
#include <cmath>
#include <limits>

#include "FuzzCheck.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/PropertyList.hpp"
#include "support/PropertyListBytes.hpp"

namespace {

using namespace tovra;
using tovra::fuzz::check;

constexpr std::chrono::sys_days kReference{std::chrono::year{2001} / std::chrono::January / 1};

/// Whether the library can write the value so that it reads back the same: every text and key is
/// well-formed UTF-8, and every date lies within the library's 32-bit count of seconds from 2001.
bool isWritable(const PlistValue& value) {
    if (const auto* text = value.text()) {
        return FS::isValidUtf8(*text);
    }
    if (const auto* date = value.date()) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*date - kReference).count();
        // A second inside either end, so that the whole seconds and their fraction both fit.
        return seconds > std::numeric_limits<std::int32_t>::min() + 1 &&
               seconds < std::numeric_limits<std::int32_t>::max() - 1;
    }
    if (const auto* array = value.array()) {
        for (const auto& element : *array) {
            if (!isWritable(element)) {
                return false;
            }
        }
    }
    if (const auto* dictionary = value.dictionary()) {
        for (const auto& [key, element] : *dictionary) {
            if (!FS::isValidUtf8(key) || !isWritable(element)) {
                return false;
            }
        }
    }
    return true;
}

/// Equal, with reals equal when both are NaN and dates within a millisecond (the binary form keeps
/// them as a floating-point count of seconds).
bool sameValue(const PlistValue& a, const PlistValue& b) {
    if (a.value.index() != b.value.index()) {
        return false;
    }
    if (const auto* real = std::get_if<double>(&a.value)) {
        const double other = std::get<double>(b.value);
        return *real == other || (std::isnan(*real) && std::isnan(other));
    }
    if (const auto* date = a.date()) {
        return std::chrono::abs(*date - *b.date()) <= std::chrono::milliseconds(1);
    }
    if (const auto* array = a.array()) {
        const auto& other = *b.array();
        if (array->size() != other.size()) {
            return false;
        }
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (!sameValue((*array)[i], other[i])) {
                return false;
            }
        }
        return true;
    }
    if (const auto* dictionary = a.dictionary()) {
        const auto& other = *b.dictionary();
        if (dictionary->size() != other.size()) {
            return false;
        }
        for (auto it = dictionary->begin(), jt = other.begin(); it != dictionary->end(); ++it, ++jt) {
            if (it->first != jt->first || !sameValue(it->second, jt->second)) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

void checkTexts(const PlistDictionary& dictionary) {
    for (const auto& [key, value] : dictionary) {
        if (const auto* text = plistText(dictionary, key)) {
            check(FS::isValidUtf8(*text), "plistText gives only well-formed UTF-8");
        }
        if (const auto* inner = value.dictionary()) {
            checkTexts(*inner);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto dictionary = parsePropertyList(fuzz::textOf(data, size));
    if (!dictionary) {
        return 0;
    }
    checkTexts(*dictionary);
    const PlistValue root{*dictionary};
    if (!isWritable(root)) {
        return 0;
    }
    // Throws (and so fails the run) when the library writes nothing.
    const std::string binary = test::propertyListBytes(*dictionary, test::PlistFormat::binary);
    const auto reread = parsePropertyList(binary);
    check(reread.has_value(), "a written list reads back");
    check(sameValue(root, PlistValue{*reread}), "a written list reads back equal");
    return 0;
}
