/*
 * Maps a Finding to and from a JSON object with one key per field, named as the field. Decoding
 * fills a default Finding field by field. Identity, rule, category, texts, targets, size, data
 * class, protection and operation are required keys. The owner fields, protection reason, last
 * modification and container may be absent.
 */
#include "TovraCore/model/Finding.hpp"

#include "TovraCore/model/Json.hpp"

namespace tovra::json {

Json Codec<Finding>::encode(const Finding& f) {
    // encode and decode must name the same keys; a field written here but not read in decode would
    // be lost on reload.
    return ObjectWriter{}
        .put("id", f.id)
        .put("adapterID", f.adapterID)
        .put("ruleID", f.ruleID)
        .put("ruleVersion", f.ruleVersion)
        .put("category", f.category)
        .put("title", f.title)
        .put("technicalName", f.technicalName)
        .put("owner", f.owner)
        .put("ownerPath", f.ownerPath)
        .put("targets", f.targets)
        .put("size", f.size)
        .put("dataClass", f.dataClass)
        .put("protection", f.protection)
        .put("protectionReason", f.protectionReason)
        .put("operation", f.operation)
        .put("consequence", f.consequence)
        .put("reuse", f.reuse)
        .put("evidence", f.evidence)
        .put("uncertainty", f.uncertainty)
        .put("details", f.details)
        .put("lastModified", f.lastModified)
        .put("containedIn", f.containedIn)
        .put("manualTrashAllowed", f.manualTrashAllowed)
        .release();
}

Finding Codec<Finding>::decode(const Json& j) {
    const ObjectReader r{j};
    // Every field is assigned below; a field added to Finding but not assigned here would keep its
    // in-class default after a round trip.
    Finding f;
    f.id = r.required<std::string>("id");
    f.adapterID = r.required<std::string>("adapterID");
    f.ruleID = r.required<std::string>("ruleID");
    f.ruleVersion = r.required<std::int64_t>("ruleVersion");
    f.category = r.required<FindingCategory>("category");
    f.title = r.required<LocalizedText>("title");
    f.technicalName = r.required<std::string>("technicalName");
    f.owner = r.optional<std::string>("owner");
    f.ownerPath = r.optional<std::string>("ownerPath");
    // An empty list here leaves primaryPath without a value.
    f.targets = r.required<std::vector<Target>>("targets");
    f.size = r.required<ByteMeasurement>("size");
    f.dataClass = r.required<DataClass>("dataClass");
    // protection is taken as stored, not recomputed, so isCleanable on a decoded finding reflects
    // the state at the time it was saved.
    f.protection = r.required<ProtectionState>("protection");
    f.protectionReason = r.optional<LocalizedText>("protectionReason");
    f.operation = r.required<OperationKind>("operation");
    f.consequence = r.required<LocalizedText>("consequence");
    f.reuse = r.required<LocalizedText>("reuse");
    f.evidence = r.orDefault<std::vector<LocalizedText>>("evidence", {});
    f.uncertainty = r.orDefault<std::vector<LocalizedText>>("uncertainty", {});
    f.details = r.orDefault<std::vector<DetailRow>>("details", {});
    f.lastModified = r.optional<Date>("lastModified");
    // containedIn is only an id; decoding does not check that the containing finding exists in the
    // same session.
    f.containedIn = r.optional<std::string>("containedIn");
    f.manualTrashAllowed = r.orDefault<bool>("manualTrashAllowed", false);
    return f;
}

}  // namespace tovra::json
