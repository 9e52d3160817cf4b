/*
 * Checks how a protected entry decides whether it covers a finding, how its id and JSON form
 * behave, and what protection key each kind of target yields. The helpers build small findings
 * that the Coverage table feeds one by one to `covers`. IdentityAndJson shows that the id ignores
 * `addedAt` while equality does not, and that decoding rejects a missing timestamp or a wrongly
 * cased kind.
 */
#include <gtest/gtest.h>

#include "TovraCore/model/Json.hpp"
#include "TovraCore/model/ProtectedEntry.hpp"

namespace tovra {
namespace {

using EntryKind = ProtectedEntry::Kind;

// Adds a single path target only when `path` is given, so a null path leaves a finding matched
// only through its id or `ownerPath`.
Finding pathFinding(const std::string& id, std::optional<std::string> path,
                    std::optional<std::string> ownerPath = {},
                    FindingCategory category = FindingCategory::nodeModules) {
    Finding f;
    f.id = id;
    f.category = category;
    f.ownerPath = std::move(ownerPath);
    if (path) {
        f.targets.push_back(Target::forPath(*path, std::nullopt));
    }
    return f;
}

Finding imageFinding() {
    Finding f;
    f.id = "docker.image:abc";
    f.category = FindingCategory::dockerImage;
    f.targets = {Target::forDockerImage("sha256:abc")};
    return f;
}

Finding buildCacheFinding() {
    Finding f;
    f.id = "docker.buildCache";
    f.category = FindingCategory::dockerBuildCache;
    f.targets = {Target::forDockerBuildCache()};
    return f;
}

TEST(ProtectedEntry, Coverage) {
    struct Row {
        const char* name;
        EntryKind kind;
        std::string value;
        Finding finding;
        bool covered;
    };
    // A path target with no path set, whose key is "path:", as TargetKeys shows; the emptyPathKey
    // row relies on that.
    Target pathless;
    pathless.kind = TargetKind::path;
    Finding noPath = pathFinding("x:", std::nullopt);
    noPath.targets = {pathless};
    // The image target stays first and the path "/p" comes second; the projectIgnoresLaterTargets
    // row expects a project entry not to match it.
    Finding laterPath = imageFinding();
    laterPath.targets.push_back(Target::forPath("/p", std::nullopt));

    // Per these rows, a project covers a path equal to its value or below it after a slash, so
    // "/p/apple" is not under "/p/app". A trailing-slash value matches only exactly, and
    // `ownerPath` must equal the value. Target entries match a protection key exactly or the
    // finding id.
    const Row rows[] = {
        {"projectSameFolder", EntryKind::project, "/p/app", pathFinding("r:/p/app", "/p/app"), true},
        {"projectBelow", EntryKind::project, "/p/app", pathFinding("r:/p/app/x", "/p/app/x"), true},
        {"projectSibling", EntryKind::project, "/p/app", pathFinding("r:/p/apple", "/p/apple"), false},
        {"projectTrailingSlashExactOnly", EntryKind::project, "/p/app/",
         pathFinding("r:/p/app/x", "/p/app/x"), false},
        {"projectTrailingSlashEqual", EntryKind::project, "/p/app/", pathFinding("r:/p/app/", "/p/app/"),
         true},
        {"projectByOwnerPath", EntryKind::project, "/p/app", pathFinding("r:/q/cache", "/q/cache", "/p/app"),
         true},
        {"ownerBelowDoesNotCount", EntryKind::project, "/p", pathFinding("r:/q/cache", "/q/cache", "/p/app"),
         false},
        {"projectNoTargetsOwner", EntryKind::project, "/p/app", pathFinding("r", std::nullopt, "/p/app"),
         true},
        {"projectNoTargets", EntryKind::project, "/p/app", pathFinding("r", std::nullopt), false},
        {"projectIgnoresLaterTargets", EntryKind::project, "/p", laterPath, false},
        {"buildCache", EntryKind::target, "docker-build-cache", buildCacheFinding(), true},
        {"image", EntryKind::target, "docker-image:sha256:abc", imageFinding(), true},
        {"otherImage", EntryKind::target, "docker-image:sha256:abd", imageFinding(), false},
        {"emptyPathKey", EntryKind::target, "path:", noPath, true},
        {"pathKey", EntryKind::target, "path:/p/app", pathFinding("r:/p/app", "/p/app"), true},
        {"pathKeyNotPrefix", EntryKind::target, "path:/p", pathFinding("r:/p/app", "/p/app"), false},
        {"findingId", EntryKind::target, "r:/p/app", pathFinding("r:/p/app", "/zzz"), true},
        {"category", EntryKind::category, "appCache", pathFinding("c", "/c", {}, FindingCategory::appCache),
         true},
        {"otherCategory", EntryKind::category, "appCache",
         pathFinding("c", "/c", {}, FindingCategory::appLogs), false},
    };
    for (const auto& row : rows) {
        // The time the entry was added is left empty; coverage is decided from kind and value
        // alone.
        const ProtectedEntry entry{row.kind, row.value, {}};
        EXPECT_EQ(entry.covers(row.finding), row.covered) << row.name;
    }
}

TEST(ProtectedEntry, IdentityAndJson) {
    // Dereferenced without a check, so the literal must parse.
    const ProtectedEntry entry{EntryKind::target, "path:/p", *parseIso8601("2026-12-14T00:00:00Z")};
    EXPECT_EQ(entry.id(), "target:path:/p");
    EXPECT_EQ(ProtectedEntry({EntryKind::category, "appCache", {}}).id(), "category:appCache");
    ProtectedEntry later = entry;
    later.addedAt += std::chrono::hours(1);
    EXPECT_EQ(later.id(), entry.id());
    // Shifting `addedAt` by one hour keeps the id but breaks equality.
    EXPECT_NE(later, entry);

    EXPECT_EQ(json::decode<ProtectedEntry>(json::encode(entry)), entry);
    // Lacks `addedAt`, so decoding fails.
    EXPECT_FALSE(json::decodeDocument<ProtectedEntry>(R"({"kind":"target","value":"x"})"));
    // "Target" differs only in case from "target" and is rejected.
    EXPECT_FALSE(json::decodeDocument<ProtectedEntry>(
        R"({"kind":"Target","value":"x","addedAt":"2026-12-14T00:00:00Z"})"));
}

TEST(ProtectedEntry, TargetKeys) {
    EXPECT_EQ(Target::forPath("/a/b", std::nullopt).protectionKey(), "path:/a/b");
    Target pathless;
    pathless.kind = TargetKind::path;
    EXPECT_EQ(pathless.protectionKey(), "path:");
    Target idless;
    idless.kind = TargetKind::dockerImage;
    EXPECT_EQ(idless.protectionKey(), "docker-image:");
    // Even with a path set, the build cache key stays "docker-build-cache".
    Target cacheWithPath = Target::forDockerBuildCache();
    cacheWithPath.path = "/x";
    EXPECT_EQ(cacheWithPath.protectionKey(), "docker-build-cache");
}

}  // namespace
}  // namespace tovra
