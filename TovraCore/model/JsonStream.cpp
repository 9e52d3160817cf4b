#include "TovraCore/model/JsonStream.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra::json {
namespace {

/// Builds one value from parser events, the way the library's own parser builds its tree.
class TreeBuilder {
public:
    explicit TreeBuilder(Json& root) : root_(root) {}

    void value(Json&& value) { (void)place(std::move(value)); }
    void start(Json&& container) { open_.push_back(place(std::move(container))); }
    void key(std::string& key) { slot_ = &(*open_.back())[std::move(key)]; }
    void end() { open_.pop_back(); }
    /// How many containers are open.
    [[nodiscard]] std::size_t depth() const { return open_.size(); }

private:
    Json* place(Json&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }

    Json& root_;
    // Pointers stay valid: an array grows only after the container opened in it has been closed.
    std::vector<Json*> open_;
    Json* slot_ = nullptr;
};

/// The parser's events: the document goes into `skeleton`, except the elements of the array under
/// `key` of the top-level object, which go one by one to the sink.
class StreamingHandler {
public:
    StreamingHandler(Json& skeleton, std::string_view key, ArrayElementSink& sink)
        : skeleton_(skeleton), element_(elementValue_), key_(key), sink_(sink) {}

    bool null() { return value(Json(nullptr)); }
    bool boolean(bool value) { return this->value(Json(value)); }
    bool number_integer(std::int64_t value) { return this->value(Json(value)); }
    bool number_unsigned(std::uint64_t value) { return this->value(Json(value)); }
    bool number_float(double value, const std::string&) { return this->value(Json(value)); }
    bool string(std::string& value) { return this->value(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return this->value(Json::binary(std::move(value))); }

    bool start_object(std::size_t) { return start(Json::object()); }
    bool start_array(std::size_t) {
        if (!streaming_ && atKey_) {
            // The array itself stays empty in the tree; its elements are streamed.
            skeleton_.start(Json::array());
            skeleton_.end();
            atKey_ = false;
            streaming_ = true;
            sink_.begin();
            return true;
        }
        return start(Json::array());
    }
    bool key(std::string& key) {
        if (streaming_) {
            element_.key(key);
        } else {
            // Keys at depth 1 belong to the top-level object.
            atKey_ = skeleton_.depth() == 1 && key == key_;
            skeleton_.key(key);
        }
        return true;
    }
    bool end_object() { return end(); }
    bool end_array() { return end(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool value(Json&& value) {
        if (!streaming_) {
            skeleton_.value(std::move(value));
            atKey_ = false;
        } else if (element_.depth() == 0) {
            elementValue_ = std::move(value);
            sink_.element(elementValue_);
        } else {
            element_.value(std::move(value));
        }
        return true;
    }

    bool start(Json&& container) {
        if (streaming_) {
            element_.start(std::move(container));
        } else {
            skeleton_.start(std::move(container));
            atKey_ = false;
        }
        return true;
    }

    bool end() {
        if (!streaming_) {
            skeleton_.end();
        } else if (element_.depth() == 0) {
            // The streamed array closes.
            streaming_ = false;
        } else {
            element_.end();
            if (element_.depth() == 0) {
                sink_.element(elementValue_);
            }
        }
        return true;
    }

    TreeBuilder skeleton_;
    Json elementValue_;
    TreeBuilder element_;
    std::string_view key_;
    ArrayElementSink& sink_;
    bool atKey_ = false;
    bool streaming_ = false;
};

/// The offset of the first byte after `from` that is not white space.
std::size_t skipSpace(std::string_view text, std::size_t from) {
    while (from < text.size() && isSpace(text[from])) {
        ++from;
    }
    return from;
}

/// The offset of the quote that ends the string whose opening quote is at `open`, or npos.
std::size_t stringEnd(std::string_view text, std::size_t open) {
    std::size_t at = open + 1;
    while (true) {
        at = text.find('"', at);
        if (at == std::string_view::npos) {
            return at;
        }
        // Escaped when preceded by an odd number of backslashes.
        std::size_t backslashes = 0;
        while (text[at - 1 - backslashes] == '\\') {
            ++backslashes;
        }
        if (backslashes % 2 == 0) {
            return at;
        }
        ++at;
    }
}

}  // namespace

std::optional<ArrayLayout> findArrayLayout(std::string_view text, std::string_view key) {
    std::size_t at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '{') {
        return std::nullopt;
    }
    std::optional<ArrayLayout> found;
    std::size_t depth = 0;
    bool expectKey = false;
    ArrayLayout layout;
    bool inArray = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        switch (c) {
            case '"': {
                const std::size_t end = stringEnd(text, at);
                if (end == std::string_view::npos) {
                    return std::nullopt;
                }
                if (depth == 1 && expectKey) {
                    const std::string_view name = text.substr(at + 1, end - at - 1);
                    if (name.find('\\') != std::string_view::npos) {
                        // An escaped name might spell the key: read in one pass.
                        return std::nullopt;
                    }
                    if (name == key) {
                        if (found || inArray) {
                            return std::nullopt;
                        }
                        std::size_t next = skipSpace(text, end + 1);
                        if (next >= text.size() || text[next] != ':') {
                            return std::nullopt;
                        }
                        next = skipSpace(text, next + 1);
                        if (next >= text.size() || text[next] != '[') {
                            return std::nullopt;
                        }
                        layout.open = next;
                        inArray = true;
                        depth = 2;
                        at = next;
                        expectKey = false;
                        break;
                    }
                    expectKey = false;
                }
                at = end;
                break;
            }
            case '{':
            case '[':
                ++depth;
                expectKey = c == '{' && depth == 1;
                break;
            case '}':
            case ']':
                if (depth == 0) {
                    return std::nullopt;
                }
                --depth;
                if (inArray && depth == 1) {
                    layout.close = at;
                    inArray = false;
                    found = std::move(layout);
                    layout = ArrayLayout{};
                }
                break;
            case ',':
                if (inArray && depth == 2) {
                    layout.commas.push_back(at);
                }
                expectKey = depth == 1;
                break;
            default: break;
        }
    }
    if (depth != 0 || !found || skipSpace(text, found->open + 1) == found->close) {
        return std::nullopt;
    }
    return found;
}

std::optional<Json> parseElement(std::string_view text) {
    // The parser skips a byte order mark at the start of its input, but inside an array one is invalid.
    if (text.starts_with('\xEF')) {
        return std::nullopt;
    }
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

std::optional<Json> parseStreamingArray(std::string_view text, std::string_view key, ArrayElementSink& sink) {
    Json skeleton;
    StreamingHandler handler(skeleton, key, sink);
    if (!Json::sax_parse(text.begin(), text.end(), &handler)) {
        return std::nullopt;
    }
    return skeleton;
}

/// Fewer elements than one part's are printed on the calling thread.
constexpr std::size_t kElementsPerPrintPart = 256;

namespace detail {

void runParts(std::size_t parts, const std::function<void(std::size_t)>& part) {
    std::vector<std::jthread> workers;
    for (std::size_t k = 1; k < parts; ++k) {
        try {
            workers.emplace_back(part, k);
        } catch (const std::system_error&) {
            part(k);  // no thread to be had: done here
        }
    }
    part(0);
}

std::size_t partCount(std::size_t items, std::size_t itemsPerPart, std::size_t most) {
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min({most, processors, (items + itemsPerPart - 1) / itemsPerPart}));
}

}  // namespace detail

std::string printWithArray(const Json& rest, std::string_view key, std::size_t count,
                           const std::function<Json(std::size_t)>& element) {
    std::string text = rest.dump(2);
    if (count > 0) {
        // The empty array of a top-level key, printed two spaces in; printed strings hold no newline.
        const std::string empty = "\n  \"" + std::string(key) + "\": []";
        const auto at = text.find(empty);
        if (at == std::string::npos) {
            throw std::logic_error("the array's key is not in the document");
        }
        // Everything up to the closing bracket, the elements, then the rest from that bracket on.
        const std::size_t close = at + empty.size() - 1;
        // Slices of elements printed side by side, each by the library's own printer started at the
        // depth of the array's elements, as `dump` reaches them.
        const std::size_t parts = detail::partCount(count, kElementsPerPrintPart, detail::kMaxParts);
        std::vector<std::string> slices(parts);
        std::vector<std::exception_ptr> failures(parts);
        const auto printSlice = [&](std::size_t k) {
            try {
                nlohmann::detail::serializer<Json> printer(nlohmann::detail::output_adapter<char>(slices[k]),
                                                           ' ');
                for (std::size_t i = count * k / parts; i < count * (k + 1) / parts; ++i) {
                    slices[k].append(i == 0 ? "\n    " : ",\n    ");
                    printer.dump(element(i), true, false, 2, 4);
                }
            } catch (...) {
                failures[k] = std::current_exception();
            }
        };
        detail::runParts(parts, printSlice);
        for (const auto& failure : failures) {
            if (failure) {
                std::rethrow_exception(failure);
            }
        }
        std::size_t size = text.size() + 4;
        for (const auto& slice : slices) {
            size += slice.size();
        }
        std::string printed;
        printed.reserve(size);
        printed.append(text, 0, close);
        for (const auto& slice : slices) {
            printed.append(slice);
        }
        printed.append("\n  ");
        printed.append(text, close);
        text = std::move(printed);
    }
    text.push_back('\n');
    return text;
}

}  // namespace tovra::json
