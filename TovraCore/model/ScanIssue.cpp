/*
 * Converts a scan issue to and from a JSON object; when decoding, only the path may be absent,
 * while the adapter id, kind and message are required.
 */
#include "TovraCore/model/ScanIssue.hpp"

#include "TovraCore/model/Json.hpp"

namespace tovra::json {

Json Codec<ScanIssue>::encode(const ScanIssue& value) {
    return ObjectWriter{}
        .put("adapterID", value.adapterID)
        .put("kind", value.kind)
        .put("path", value.path)
        .put("message", value.message)
        .release();
}

ScanIssue Codec<ScanIssue>::decode(const Json& j) {
    const ObjectReader r{j};
    return ScanIssue{r.required<std::string>("adapterID"), r.required<ScanIssueKind>("kind"),
                     r.optional<std::string>("path"), r.required<LocalizedText>("message")};
}

}  // namespace tovra::json
