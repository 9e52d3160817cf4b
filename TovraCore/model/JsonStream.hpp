#pragma once

// Reading and printing a document whose top-level object holds one large array, one element at a time.
//
// The text is read by the same parser as `decodeDocument` (so it accepts and refuses the same texts),
// but each element of the array is handed on as soon as it is complete and then dropped: the whole
// document never exists as one tree. For a session of thousands of findings that tree costs more time
// to build and to free than everything else in reading the file. A large document is read (in runs of
// elements) and printed (in slices) side by side; the result is the same text or value as from one tree.

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/MemoryAdvice.hpp"

namespace tovra::json {

/// Receives the elements of the streamed array.
class ArrayElementSink {
public:
    virtual ~ArrayElementSink() = default;
    /// The array starts (again, when the key is repeated: the last one counts, as in a tree).
    virtual void begin() = 0;
    /// One complete element; the sink may take it apart.
    virtual void element(Json& value) = 0;
};

/// Parses `text`, handing each element of the top-level object's array `key` to `sink`. The returned
/// tree is the whole document except that this array is left empty; absent when the text is not JSON.
[[nodiscard]] std::optional<Json> parseStreamingArray(std::string_view text, std::string_view key,
                                                      ArrayElementSink& sink);

/// Where the array of a top-level key lies in a document's text.
struct ArrayLayout {
    /// The offsets of its opening and closing brackets.
    std::size_t open = 0;
    std::size_t close = 0;
    /// The offsets of the commas between its elements.
    std::vector<std::size_t> commas;

    friend bool operator==(const ArrayLayout&, const ArrayLayout&) = default;
};

/// The layout of the non-empty array under `key` of the top-level object, found by a quick look at the
/// text's structure; absent whenever the text does not plainly have that shape (not an object, the key
/// twice or spelt with escapes, not an array, unbalanced). Proves nothing about the text's validity.
[[nodiscard]] std::optional<ArrayLayout> findArrayLayout(std::string_view text, std::string_view key);

/// The element of an array that `text` (the text between two of its commas) holds; absent when it is not
/// exactly one JSON value, so that the array would not be valid.
[[nodiscard]] std::optional<Json> parseElement(std::string_view text);

/// The text `encodeDocument` gives for a document whose tree is `rest` with the array under the
/// top-level key `key` (a name that needs no escaping) filled with `count` elements, the element at
/// index i being `element(i)`: each element is built and printed in turn, never the whole tree at
/// once. Throws what printing throws (a text that is not valid UTF-8).
[[nodiscard]] std::string printWithArray(const Json& rest, std::string_view key, std::size_t count,
                                         const std::function<Json(std::size_t)>& element);

namespace detail {

/// Runs `part(k)` for every k below `parts`: the first on the calling thread, the others side by side
/// on threads of their own (or on the calling thread when none can be started); returns when all are
/// done. `part` must not throw.
void runParts(std::size_t parts, const std::function<void(std::size_t)>& part);

/// How many parts to split `items` into, at most `most` and one per `itemsPerPart` begun, and no more
/// than the processors.
[[nodiscard]] std::size_t partCount(std::size_t items, std::size_t itemsPerPart, std::size_t most);

/// Collects the decoded elements of one array; one that cannot be decoded spoils them all.
template <class Element>
class ElementDecoder final : public ArrayElementSink {
public:
    void begin() override {
        values.clear();
        failed = false;
        ++arrays;
    }
    void element(Json& value) override {
        if (failed) {
            return;
        }
        try {
            values.push_back(Codec<Element>::decode(value));
        } catch (const std::exception&) {
            failed = true;
            values.clear();
        }
    }

    std::vector<Element> values;
    bool failed = false;
    /// How many arrays began.
    std::size_t arrays = 0;
};

/// Below this many bytes a document is read in one pass: threads would cost more than they save.
inline constexpr std::size_t kPartsFromBytes = std::size_t{1} << 20;
/// More parts than this gain little: the allocator and the memory bus are shared.
inline constexpr std::size_t kMaxParts = 4;
/// The elements a part takes at a time.
inline constexpr std::size_t kElementsPerRun = 64;

/// The document read in parts side by side: the array's elements in runs, the rest with the array
/// left empty. Absent when any part fails; the caller then reads the document in one pass, which gives
/// the authoritative answer, so this never has to judge an invalid text.
template <class T, class Element>
std::optional<T> decodeInParts(std::string_view text, std::string_view key, std::vector<Element> T::*member,
                               const ArrayLayout& layout) noexcept {
    try {
        const std::size_t elements = layout.commas.size() + 1;
        const std::size_t parts = partCount(elements, 1, kMaxParts);
        // Filled in place, each element by the part that reads it.
        std::vector<Element> all;
        all.reserve(elements);
        if (elements * sizeof(Element) >= kHugePagesFromBytes) {
            adviseHugePages(all.data(), elements * sizeof(Element));
        }
        all.resize(elements);
        // Runs are handed out to whichever part is free: a part that loses its processor for a while
        // holds up no fixed share of the work.
        const std::size_t runs = (elements + kElementsPerRun - 1) / kElementsPerRun;
        std::atomic<std::size_t> nextRun{0};
        std::atomic<bool> failed{false};
        // Each element parsed alone, in place, from the text between the commas around it. An array
        // whose every element is one whole JSON value is a valid array.
        const auto decodeRuns = [&](std::size_t) {
            try {
                for (std::size_t run = nextRun++; run < runs && !failed; run = nextRun++) {
                    const std::size_t end = std::min(elements, (run + 1) * kElementsPerRun);
                    for (std::size_t i = run * kElementsPerRun; i < end; ++i) {
                        const std::size_t from = i == 0 ? layout.open + 1 : layout.commas[i - 1] + 1;
                        const std::size_t to = i + 1 == elements ? layout.close : layout.commas[i];
                        const auto element = parseElement(text.substr(from, to - from));
                        if (!element) {
                            failed = true;
                            return;
                        }
                        all[i] = Codec<Element>::decode(*element);
                    }
                }
            } catch (const std::exception&) {
                // Left undecoded: the one-pass reading judges the text.
                failed = true;
            }
        };
        runParts(parts, decodeRuns);
        if (failed) {
            return std::nullopt;
        }
        std::string rest(text.substr(0, layout.open + 1));
        rest.append(text.substr(layout.close));
        ElementDecoder<Element> none;
        const auto document = parseStreamingArray(rest, key, none);
        if (!document || none.arrays != 1 || none.failed || !none.values.empty()) {
            return std::nullopt;
        }
        T value = Codec<T>::decode(*document);
        value.*member = std::move(all);
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace detail

/// What `decodeDocument<T>` gives for `text`, for a record whose codec reads `key` as a required array
/// of `Element` into `member`: its elements are decoded while the text is parsed.
template <class T, class Element>
[[nodiscard]] std::optional<T> decodeDocumentStreaming(std::string_view text, std::string_view key,
                                                       std::vector<Element> T::*member) noexcept {
    try {
        if (text.size() >= detail::kPartsFromBytes) {
            if (const auto layout = findArrayLayout(text, key)) {
                if (auto value = detail::decodeInParts(text, key, member, *layout)) {
                    return value;
                }
            }
        }
        detail::ElementDecoder<Element> decoder;
        const auto document = parseStreamingArray(text, key, decoder);
        if (!document) {
            return std::nullopt;
        }
        T value = Codec<T>::decode(*document);
        const auto array = document->find(key);
        if (array != document->end() && array->is_array()) {
            // The array that the tree holds (empty) is the last one streamed.
            if (decoder.failed) {
                return std::nullopt;
            }
            value.*member = std::move(decoder.values);
        }
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace tovra::json
