// The findings the model hands to the views: their texts cut once, so that a view's copy of one costs the
// same whatever the stored texts hold, and everything the views show of them and act on the same as of
// the whole finding.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/model/PathText.hpp"
#include "app/model/ShownFinding.hpp"
#include "app/model/support/ModelFixture.hpp"
#include "tests/app/support/OutsizedText.hpp"

namespace tovra::test {
namespace {

using ShownFindingTest = ModelFixture;

/// A finding with every field set.
Finding everyField(const std::string& id) {
    Finding finding = sampleFinding(id, FindingCategory::packageCache, 4'000);
    finding.owner = "owner";
    finding.ownerPath = "/home/user/project";
    finding.targets.push_back(Target::forDockerImage("sha256:" + std::string(64, 'a')));
    finding.size.logicalBytes = 3'000;
    finding.size.estimatedReclaimableBytes = 2'000;
    finding.size.confidence = MeasurementConfidence::partial;
    finding.size.notes = {LocalizedText{"note", {"a"}}};
    finding.protectionReason = LocalizedText{"reason", {"b"}};
    finding.consequence = LocalizedText{"consequence", {}};
    finding.reuse = LocalizedText{"reuse", {}};
    finding.evidence = {LocalizedText{"evidence", {"/home/user/project"}}};
    finding.uncertainty = {LocalizedText{"doubt", {}}};
    finding.details = {DetailRow{LocalizedText{"label", {}}, "value"}};
    finding.lastModified = dateFromSeconds(1'700'000'000);
    finding.containedIn = "parent";
    finding.manualTrashAllowed = true;
    return finding;
}

// Shown, a finding of ordinary texts is the finding itself, field by field.
TEST(ShownFinding, OfOrdinaryTextsIsTheFindingItself) {
    const Finding finding = everyField("every");
    EXPECT_EQ(app::shownFinding(finding), finding);
}

// A stored finding whose texts are 300,000 characters each: every list of the model, and the finding
// it gives by id, hold each text cut to the shown length, whose every cut a view makes reads as the
// whole text's; ids, targets and the owner's folder stay whole, and so do the operations on them.
TEST_F(ShownFindingTest, EveryListHoldsTheTextsCutAndShowsThemAsTheWholeFinding) {
    const std::string home = "/home/user";
    // One word of characters of three bytes each.
    const std::string word = repeated("\xE8\xAA\x9E", 300'000);
    Finding whole = everyField("huge");
    whole.title = LocalizedText{"title " + word, {}};
    whole.technicalName = word;
    whole.owner = word;
    whole.consequence = LocalizedText{word, {}};
    whole.reuse = LocalizedText{"reuse %@", {word}};
    whole.protectionReason = LocalizedText{word, {}};
    // A letter with 100,000 marks, then the rest: its cut passes over the marks.
    const std::string marks = stackedMarks("x");
    whole.evidence = {LocalizedText{"evidence %@", {home + "/" + word}},
                      LocalizedText{marks + " and more", {}}};
    whole.uncertainty = {LocalizedText{word, {}}};
    whole.details = {DetailRow{LocalizedText{word, {}}, word}};
    whole.size.notes = {LocalizedText{word, {}}};
    whole.adapterID = word;
    whole.containedIn.reset();
    const auto model = modelWithSession({whole});
    model->toggleSelection(*model->finding("huge"));
    ASSERT_TRUE(model->selection().contains("huge"));

    const auto& group = model->findingsInGroup(Ranking::group(whole));
    ASSERT_EQ(group.size(), 1u);
    const std::vector<std::pair<const char*, Finding>> lists{
        {"visible", model->visibleFindings().front()},
        {"section", model->findingsInSection(FindingSection::appsAndProjects).front()},
        {"group", group.front()},
        {"selected", model->selectedFindings().front()},
        {"by id", *model->finding("huge")},
    };
    const std::vector<std::string> homes{home};
    constexpr std::size_t kMost = 3 * (app::kShownCharacters + app::kPartLookahead);
    for (const auto& [list, shown] : lists) {
        EXPECT_LE(shown.technicalName.size(), kMost) << list;
        EXPECT_LE(shown.owner->size(), kMost) << list;
        EXPECT_LE(shown.title.key.size(), kMost) << list;
        EXPECT_LE(shown.reuse.args.front().size(), kMost) << list;
        EXPECT_LE(shown.evidence.front().args.front().size(), kMost) << list;
        EXPECT_LE(shown.details.front().value.size(), kMost) << list;
        EXPECT_LE(shown.adapterID.size(), kMost) << list;

        EXPECT_EQ(app::boundedName(shown.title), app::boundedName(whole.title)) << list;
        EXPECT_EQ(app::boundedName(shown.technicalName), app::boundedName(whole.technicalName)) << list;
        EXPECT_EQ(app::boundedName(*shown.owner), app::boundedName(*whole.owner)) << list;
        EXPECT_EQ(app::boundedLine(shown.consequence), app::boundedLine(whole.consequence)) << list;
        EXPECT_EQ(app::boundedLine(shown.reuse), app::boundedLine(whole.reuse)) << list;
        EXPECT_EQ(app::boundedLine(*shown.protectionReason), app::boundedLine(*whole.protectionReason))
            << list;
        ASSERT_EQ(shown.evidence.size(), 2u) << list;
        for (std::size_t n = 0; n < 2; ++n) {
            EXPECT_EQ(app::PathText::lineFromHome(shown.evidence[n], homes),
                      app::PathText::lineFromHome(whole.evidence[n], homes))
                << list << " " << n;
        }
        EXPECT_EQ(app::boundedLine(shown.uncertainty.front()), app::boundedLine(whole.uncertainty.front()))
            << list;
        EXPECT_EQ(app::boundedLine(shown.details.front().label),
                  app::boundedLine(whole.details.front().label))
            << list;
        EXPECT_EQ(app::boundedValue(shown.details.front().value),
                  app::boundedValue(whole.details.front().value))
            << list;
        EXPECT_EQ(app::boundedLine(shown.size.notes.front()), app::boundedLine(whole.size.notes.front()))
            << list;

        EXPECT_EQ(shown.id, whole.id) << list;
        EXPECT_EQ(shown.targets, whole.targets) << list;
        EXPECT_EQ(shown.ownerPath, whole.ownerPath) << list;
        EXPECT_EQ(shown.size.allocatedBytes, whole.size.allocatedBytes) << list;
        EXPECT_EQ(model->isSelectable(shown), model->isSelectable(whole)) << list;
    }
    // Protecting the shown finding's project protects the whole one's.
    model->protect(*model->finding("huge"), ProtectedEntry::Kind::project);
    ASSERT_EQ(model->settings().protectedEntries.size(), 1u);
    EXPECT_EQ(model->settings().protectedEntries.front().value, *whole.ownerPath);
    EXPECT_EQ(model->session()->findings.front().technicalName, word);
}

}  // namespace
}  // namespace tovra::test
