/*
 * Starts new scan sessions and converts them to and from JSON, both as a tree and as stored
 * document text. The document forms pass the findings array through the streaming reader and the
 * slice printer, so the findings never form one tree. All other fields go through the one shared
 * encoder.
 */
#include "TovraCore/model/ScanSession.hpp"

#include "TovraCore/model/Json.hpp"
#include "TovraCore/model/JsonStream.hpp"

namespace tovra {

// Leaves finishedAt, disk, findings and issues empty and cancelled false, as default-constructed.
ScanSession ScanSession::begin(Uuid id, Date startedAt, std::vector<std::string> roots,
                               std::int64_t ruleSetVersion) {
    ScanSession session;
    session.id = id;
    session.startedAt = startedAt;
    session.roots = std::move(roots);
    session.ruleSetVersion = ruleSetVersion;
    return session;
}

namespace json {

namespace {

/// The session's tree, with `findings` as its findings.
Json encodeSession(const ScanSession& value, const std::vector<Finding>& findings) {
    return ObjectWriter{}
        .put("id", value.id)
        .put("startedAt", value.startedAt)
        .put("finishedAt", value.finishedAt)
        .put("roots", value.roots)
        .put("disk", value.disk)
        .put("findings", findings)
        .put("issues", value.issues)
        .put("cancelled", value.cancelled)
        .put("ruleSetVersion", value.ruleSetVersion)
        .release();
}

}  // namespace

Json Codec<ScanSession>::encode(const ScanSession& value) {
    return encodeSession(value, value.findings);
}

ScanSession Codec<ScanSession>::decode(const Json& j) {
    const ObjectReader r{j};
    ScanSession session;
    session.id = r.required<Uuid>("id");
    session.startedAt = r.required<Date>("startedAt");
    session.finishedAt = r.optional<Date>("finishedAt");
    session.roots = r.required<std::vector<std::string>>("roots");
    session.disk = r.optional<DiskMetrics>("disk");
    session.findings = r.required<std::vector<Finding>>("findings");
    session.issues = r.required<std::vector<ScanIssue>>("issues");
    session.cancelled = r.required<bool>("cancelled");
    session.ruleSetVersion = r.required<std::int64_t>("ruleSetVersion");
    return session;
}

std::optional<ScanSession> Codec<ScanSession>::decodeDocument(std::string_view text) noexcept {
    // The streaming reader gives what decode gives only while decode reads "findings" as a
    // required Finding array into findings, so the two must change together.
    return decodeDocumentStreaming(text, "findings", &ScanSession::findings);
}

std::optional<std::string> Codec<ScanSession>::encodeDocument(const ScanSession& value) noexcept {
    try {
        // The session is encoded with no findings, and printWithArray fills the "findings" slot,
        // encoding finding i only when it is printed. Text that is not valid UTF-8 throws and
        // becomes nullopt.
        return printWithArray(encodeSession(value, {}), "findings", value.findings.size(),
                              [&value](std::size_t i) { return Codec<Finding>::encode(value.findings[i]); });
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace json
}  // namespace tovra
