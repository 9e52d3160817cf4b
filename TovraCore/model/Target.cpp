/*
 * Builds targets of each kind, gives the key that protection entries compare against, and converts
 * targets, file identities and birth times to and from JSON. Decoding reads narrow fields as
 * 64-bit integers and throws DecodeError for out-of-range values, so a stored file cannot wrap a
 * nanosecond or generation count.
 */
#include "TovraCore/model/Target.hpp"

#include <limits>

#include "TovraCore/model/Json.hpp"

namespace tovra {

Target Target::forPath(std::string path, std::optional<FileIdentity> identity) {
    return Target{TargetKind::path, std::move(path), identity, std::nullopt};
}

Target Target::forDockerImage(std::string imageID) {
    return Target{TargetKind::dockerImage, std::nullopt, std::nullopt, std::move(imageID)};
}

Target Target::forDockerBuildCache() {
    return Target{TargetKind::dockerBuildCache, std::nullopt, std::nullopt, std::nullopt};
}

// Keys carry a kind prefix, so a path and a docker image with the same text never share a key, and
// the build cache has a single key. An absent path or id gives only the prefix, for example
// "path:".
std::string Target::protectionKey() const {
    switch (kind) {
        case TargetKind::path: return "path:" + path.value_or("");
        case TargetKind::dockerImage: return "docker-image:" + dockerID.value_or("");
        case TargetKind::dockerBuildCache: return "docker-build-cache";
    }
    return {};
}

namespace json {

Json Codec<BirthTime>::encode(const BirthTime& value) {
    return ObjectWriter{}
        .put("seconds", value.seconds)
        .put("nanoseconds", static_cast<std::int64_t>(value.nanoseconds))
        .release();
}

BirthTime Codec<BirthTime>::decode(const Json& j) {
    constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
    const ObjectReader r{j};
    const auto nanoseconds = r.required<std::int64_t>("nanoseconds");
    // Nanoseconds must lie in 0 to 999,999,999; 1,000,000,000 is rejected, not carried into
    // seconds.
    if (nanoseconds < 0 || nanoseconds >= kNanosecondsPerSecond) {
        throw DecodeError("nanoseconds out of range");
    }
    return BirthTime{r.required<std::int64_t>("seconds"), static_cast<std::uint32_t>(nanoseconds)};
}

Json Codec<FileIdentity>::encode(const FileIdentity& value) {
    // The generation is widened to an optional signed 64-bit value, so it is written as a plain
    // number and is absent when unset.
    return ObjectWriter{}
        .put("device", value.device)
        .put("inode", value.inode)
        .put("kind", value.kind)
        .put("birthTime", value.birthTime)
        .put("generation", value.generation ? std::optional<std::int64_t>(*value.generation) : std::nullopt)
        .release();
}

FileIdentity Codec<FileIdentity>::decode(const Json& j) {
    const ObjectReader r{j};
    const auto generation = r.optional<std::int64_t>("generation");
    // The generation must fit an unsigned 32-bit value: -1 or 4,294,967,296 throws, while
    // 4,294,967,295 is kept.
    if (generation && (*generation < 0 || *generation > std::numeric_limits<std::uint32_t>::max())) {
        throw DecodeError("generation out of range");
    }
    return FileIdentity{r.required<std::uint64_t>("device"), r.required<std::uint64_t>("inode"),
                        r.required<FileKind>("kind"), r.optional<BirthTime>("birthTime"),
                        generation ? std::optional<std::uint32_t>(*generation) : std::nullopt};
}

Json Codec<Target>::encode(const Target& value) {
    return ObjectWriter{}
        .put("kind", value.kind)
        .put("path", value.path)
        .put("identity", value.identity)
        .put("dockerID", value.dockerID)
        .release();
}

Target Codec<Target>::decode(const Json& j) {
    const ObjectReader r{j};
    return Target{r.required<TargetKind>("kind"), r.optional<std::string>("path"),
                  r.optional<FileIdentity>("identity"), r.optional<std::string>("dockerID")};
}

}  // namespace json
}  // namespace tovra
