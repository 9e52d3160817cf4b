/*
 * Writes a ProjectRef as a JSON object with "kind" and "root" and reads it back, both fields being
 * required when decoding.
 */
#include "TovraCore/engine/ProjectRef.hpp"

#include "TovraCore/model/Json.hpp"

namespace tovra::json {

Json Codec<ProjectRef>::encode(const ProjectRef& value) {
    return ObjectWriter{}.put("kind", value.kind).put("root", value.root).release();
}

ProjectRef Codec<ProjectRef>::decode(const Json& j) {
    const ObjectReader r{j};
    return ProjectRef{r.required<ProjectKind>("kind"), r.required<std::string>("root")};
}

}  // namespace tovra::json
