/*
 * Checks how protecting and unprotecting findings change the stored protection entries, the marks
 * on the current session's findings, the selection, and which stores get saved. The fixture builds
 * a session of four findings with owner folders and targets, all of them selected. Protect adds an
 * entry, marks every finding it covers, drops those from the selection and saves both settings and
 * session; unprotect only removes the entry and saves settings, leaving the marks. Toggling an
 * active project deselects the findings whose owner is exactly that folder.
 */
#include <QSignalSpy>

#include "app/model/support/ModelFixture.hpp"

namespace tovra::test {
namespace {

using app::AppModel;
using Kind = ProtectedEntry::Kind;

class ProtectionTest : public ModelFixture {
protected:
    /// Two node-modules findings of the projects "/w/a" and "/w/b", one build cache of "/w/a" below
    /// it, and a Docker image; all selected.
    std::unique_ptr<AppModel> modelWithProjects() {
        Finding a = sampleFinding("node:a");
        a.ownerPath = "/w/a";
        a.targets = {Target::forPath("/w/a/node_modules", std::nullopt)};
        Finding b = sampleFinding("node:b");
        b.ownerPath = "/w/b";
        b.targets = {Target::forPath("/w/b/node_modules", std::nullopt)};
        Finding cache = sampleFinding("cache:a", FindingCategory::nodeBuildCache);
        // The owner is a folder below "/w/a", not "/w/a" itself, which the project-protection and
        // project-toggle tests rely on.
        cache.ownerPath = "/w/a/packages/ui";
        cache.targets = {Target::forPath("/w/a/packages/ui/.cache", std::nullopt)};
        Finding image = sampleFinding("docker.image:x", FindingCategory::dockerImage);
        image.targets = {Target::forDockerImage("sha256:x")};
        // All four are visible, so after this call every one is selected and later counts start at
        // four.
        auto model = modelWithSession({a, b, cache, image});
        model->setSelection(model->visibleFindings(), true);
        return model;
    }

    // value() throws when the id is not in the session, so the test fails there.
    [[nodiscard]] static ProtectionState protectionOf(const AppModel& model, const std::string& id) {
        return model.finding(id).value().protection;
    }

    int settingsSaves() const { return env.counts->savesOf(app::AppStores::kSettingsFileName); }
    int sessionSaves() const { return env.counts->savesOf(app::AppStores::kSessionFileName); }
};

TEST_F(ProtectionTest, ACategoryMarksEveryCoveredFindingAtOnceAndSavesBoth) {
    const auto model = modelWithProjects();
    const int settingsBefore = settingsSaves();
    const int sessionBefore = sessionSaves();

    // Protecting by category stores node:b's category as "nodeModules", which covers node:a too
    // but neither the cache nor the image.
    model->protect(*model->finding("node:b"), Kind::category);

    EXPECT_EQ(model->settings().protectedEntries,
              (std::vector<ProtectedEntry>{{Kind::category, "nodeModules", env.now}}));
    for (const char* id : {"node:a", "node:b"}) {
        EXPECT_EQ(protectionOf(*model, id), ProtectionState::userProtected) << id;
        EXPECT_EQ(model->finding(id)->protectionReason, (LocalizedText{"protection.user", {}})) << id;
    }
    // cache:a is of another category and is not covered.
    EXPECT_EQ(protectionOf(*model, "cache:a"), ProtectionState::inactiveVerified);
    // The covered findings leave the selection, and the two others remain.
    EXPECT_EQ(model->selection(), (app::FindingIDs{"cache:a", "docker.image:x"}));
    EXPECT_EQ(settingsSaves(), settingsBefore + 1);
    EXPECT_EQ(sessionSaves(), sessionBefore + 1);
    // The saved session must carry the new marks, the same findings the model now holds.
    const auto stored = JSONFileStore<ScanSession>(env.dataFolder + "/last-scan.json").load();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->findings, model->session()->findings);
}

TEST_F(ProtectionTest, ADuplicateSavesNothingAndAnotherKindIsASecondEntry) {
    const auto model = modelWithProjects();
    // A copy, so the finding passed in below does not change when protect re-marks the session.
    const Finding image = *model->finding("docker.image:x");
    model->protect(image, Kind::target);
    const int settingsBefore = settingsSaves();
    const int sessionBefore = sessionSaves();
    QSignalSpy settingsChanged(model.get(), &AppModel::settingsChanged);

    // An hour later a new entry would carry another date, yet nothing is saved or announced, so a
    // duplicate is found without comparing dates.
    env.now += std::chrono::hours(1);
    model->protect(image, Kind::target);
    EXPECT_EQ(settingsSaves(), settingsBefore);
    EXPECT_EQ(sessionSaves(), sessionBefore);
    EXPECT_EQ(settingsChanged.count(), 0);

    model->protect(image, Kind::project);
    std::vector<std::string> ids;
    for (const ProtectedEntry& entry : model->settings().protectedEntries) {
        ids.push_back(entry.id());
    }
    // The id joins the kind and the value: for the target kind, the value comes from the image's
    // target; for the project kind, on a finding with no owner path set, it is the finding's id.
    EXPECT_EQ(ids, (std::vector<std::string>{"target:docker-image:sha256:x", "project:docker.image:x"}));
}

TEST_F(ProtectionTest, AnEntryThatCoversNothingStillSavesTheSession) {
    const auto model = modelWithProjects();
    Finding elsewhere = sampleFinding("not-in-session");
    elsewhere.targets = {Target::forPath("/elsewhere", std::nullopt)};
    const int sessionBefore = sessionSaves();

    // The finding is outside the session: the session is saved all the same, though no mark
    // changes and all four stay selected.
    model->protect(elsewhere, Kind::target);

    EXPECT_EQ(sessionSaves(), sessionBefore + 1);
    EXPECT_EQ(model->selection().size(), 4u);
}

TEST_F(ProtectionTest, UnprotectAlwaysSavesAndLeavesTheMarksUntilTheNextScan) {
    const auto model = modelWithProjects();
    // Project protection of node:a covers every finding owned at or below "/w/a".
    model->protect(*model->finding("node:a"), Kind::project);
    EXPECT_EQ(protectionOf(*model, "cache:a"), ProtectionState::userProtected) << "below the project folder";
    const ProtectedEntry stored = model->settings().protectedEntries.front();

    const int settingsBefore = settingsSaves();
    const int sessionBefore = sessionSaves();
    // Same kind and value but another date; it is still removed.
    model->unprotect(ProtectedEntry{stored.kind, stored.value, env.now + std::chrono::hours(5)});
    EXPECT_TRUE(model->settings().protectedEntries.empty());
    // The marks stay until the next scan computes them again, so the session is not saved.
    EXPECT_EQ(protectionOf(*model, "node:a"), ProtectionState::userProtected);
    EXPECT_EQ(settingsSaves(), settingsBefore + 1);
    EXPECT_EQ(sessionSaves(), sessionBefore);

    // The entry is already gone, yet settings are saved a second time.
    model->unprotect(stored);
    EXPECT_EQ(settingsSaves(), settingsBefore + 2) << "removing what is not stored still saves";
}

TEST_F(ProtectionTest, ToggleAProjectDeselectsExactlyItsOwnFindings) {
    const auto model = modelWithProjects();
    AppSettings settings = model->settings();
    // "/w/a" is listed twice to see how the toggle treats a duplicate.
    settings.activeProjects = {"/w/a", "/w/b", "/w/a"};
    model->setSettings(settings);
    const int settingsBefore = settingsSaves();

    model->toggleActiveProject("/w/a");
    // Only the first "/w/a" is removed, leaving the later copy, and node:a is deselected.
    EXPECT_EQ(model->settings().activeProjects, (std::vector<std::string>{"/w/b", "/w/a"}));
    // "cache:a" lies below "/w/a" but belongs to another folder.
    EXPECT_EQ(model->selection(), (app::FindingIDs{"cache:a", "node:b", "docker.image:x"}));

    model->setSelection(model->visibleFindings(), true);
    // "/w/c" is not listed, so it is appended; no finding is owned by it, so all four stay
    // selected.
    model->toggleActiveProject("/w/c");
    EXPECT_EQ(model->settings().activeProjects, (std::vector<std::string>{"/w/b", "/w/a", "/w/c"}));
    EXPECT_EQ(model->selection().size(), 4u);
    // Each toggle saves settings once.
    EXPECT_EQ(settingsSaves(), settingsBefore + 2);
}

}  // namespace
}  // namespace tovra::test
