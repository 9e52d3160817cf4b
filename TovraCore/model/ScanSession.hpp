#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/model/DiskMetrics.hpp"
#include "TovraCore/model/Finding.hpp"
#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/model/ScanIssue.hpp"
#include "TovraCore/model/Uuid.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra {

/// The result of one scan; stored as last-scan.json. Identified by `id`.
struct ScanSession {
    Uuid id;
    Date startedAt{};
    std::optional<Date> finishedAt;
    std::vector<std::string> roots;
    std::optional<DiskMetrics> disk;
    std::vector<Finding> findings;
    std::vector<ScanIssue> issues;
    bool cancelled = false;
    std::int64_t ruleSetVersion = 0;

    /// A new, unfinished session without findings or issues.
    [[nodiscard]] static ScanSession begin(Uuid id, Date startedAt, std::vector<std::string> roots,
                                           std::int64_t ruleSetVersion);

    [[nodiscard]] bool cancelledOrHasIssues() const { return cancelled || !issues.empty(); }

    // Compared field by field where tests and stores need it.
    friend bool operator==(const ScanSession&, const ScanSession&) = default;
};

namespace json {
template <>
struct Codec<ScanSession> {
    static Json encode(const ScanSession& value);
    static ScanSession decode(const Json& j);
    /// The stored document's session (what `decode` gives for its tree), its findings decoded one by
    /// one as the text is read; absent when the text is not JSON or not a session.
    static std::optional<ScanSession> decodeDocument(std::string_view text) noexcept;
    /// The stored document (what `encode` gives, printed), its findings built and printed one by one.
    static std::optional<std::string> encodeDocument(const ScanSession& value) noexcept;
};
}  // namespace json

}  // namespace tovra
