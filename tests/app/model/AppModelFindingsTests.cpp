/*
 * Tests of the model's finding lists, selection, byte figures, search and category summaries,
 * mostly on a model from ModelFixture holding a session of sample findings. The helpers withSize
 * and unlockable reshape sample findings before they go into a session, and the tests then read
 * the model's lists back by id. Unlocking, selection, settings and language changes are applied
 * after the session is set, and each test checks that the lists follow. The FindingSearch tests
 * call app::FindingSearch and app::foldedForSearch directly with a fixed locale and use no model.
 */
#include <QSignalSpy>

#include <chrono>
#include <random>

#include "app/model/support/ModelFixture.hpp"

namespace tovra::test {
namespace {

using app::AppModel;
using app::CategorySummary;
using app::FindingIDs;
using app::SummaryTint;

using FindingsTest = ModelFixture;

// Takes the finding by value and overwrites all three size fields, where nullopt means unknown;
// the estimate defaults to nullopt, so a call with two sizes clears any estimate the sample had.
Finding withSize(Finding finding, std::optional<std::int64_t> allocated, std::optional<std::int64_t> logical,
                 std::optional<std::int64_t> estimate = std::nullopt) {
    finding.size.allocatedBytes = allocated;
    finding.size.logicalBytes = logical;
    finding.size.estimatedReclaimableBytes = estimate;
    return finding;
}

// An analyze-only finding that allows manual trash; the test below shows unlocking takes only with
// this default protection, not with usageUncertain or without manualTrashAllowed.
Finding unlockable(const std::string& id, ProtectionState protection = ProtectionState::inactiveVerified) {
    Finding finding = sampleFinding(id);
    finding.operation = OperationKind::analyzeOnly;
    finding.protection = protection;
    finding.manualTrashAllowed = true;
    return finding;
}

TEST_F(FindingsTest, WithoutASessionEveryListIsEmpty) {
    const auto model = makeModel();
    EXPECT_TRUE(model->visibleFindings().empty());
    EXPECT_TRUE(model->recommendations().empty());
    EXPECT_TRUE(model->findingsInSection(FindingSection::largeFiles).empty());
    EXPECT_TRUE(model->findingsInGroup(RecommendationGroup::regenerable).empty());
    EXPECT_TRUE(model->selectedFindings().empty());
    EXPECT_TRUE(model->categorySummaries().empty());
    // Lookup by id also answers nullopt rather than failing when there is no session.
    EXPECT_EQ(model->finding("a"), std::nullopt);
}

// The two findings share the id "dup" but differ in category and size, to show how lists, lookup
// and the id-based selection treat a duplicate id.
TEST_F(FindingsTest, ListsFollowTheRankingSectionsGroupsAndRecommendation) {
    Finding big = sampleFinding("big", FindingCategory::largeFile, 9'000);
    Finding protectedOne = sampleFinding("protected", FindingCategory::nodeModules, 50'000);
    protectedOne.protection = ProtectionState::userProtected;
    Finding partial = sampleFinding("partial", FindingCategory::appCache, 8'000);
    partial.size.confidence = MeasurementConfidence::partial;
    Finding system = sampleFinding("system", FindingCategory::system, 7'000);
    system.dataClass = DataClass::redownloadRequired;
    Finding first = sampleFinding("dup", FindingCategory::nodeModules, 1);
    Finding second = sampleFinding("dup", FindingCategory::appLogs, 2);
    const auto model = modelWithSession({protectedOne, partial, big, system, first, second});

    // The order is not by size alone: "system" at 7,000 bytes follows both "dup" findings of 1 and
    // 2 bytes, and "protected", the largest, comes last.
    EXPECT_EQ(idsOf(model->visibleFindings()),
              (std::vector<std::string>{"big", "partial", "dup", "dup", "system", "protected"}));
    EXPECT_EQ(idsOf(model->findingsInSection(FindingSection::largeFiles)), std::vector<std::string>{"big"});
    EXPECT_EQ(idsOf(model->findingsInSection(FindingSection::system)), std::vector<std::string>{"system"});
    EXPECT_EQ(idsOf(model->findingsInGroup(RecommendationGroup::protected_)),
              std::vector<std::string>{"protected"});
    // Besides "partial", neither "protected" nor "system" is recommended, so three of the six
    // findings remain.
    EXPECT_EQ(idsOf(model->findingsInGroup(RecommendationGroup::reinstall)),
              std::vector<std::string>{"system"});
    // Partly measured findings are never recommended.
    EXPECT_EQ(idsOf(model->recommendations()), (std::vector<std::string>{"big", "dup", "dup"}));
    // The lists by reference hold the same findings in the same order.
    EXPECT_EQ(idsOf(model->recommendationRefs()), idsOf(model->recommendations()));
    // Checks every group, including empty ones, so the by-reference variant cannot drift from the
    // copying one.
    for (const RecommendationGroup group : kAllRecommendationGroups) {
        EXPECT_EQ(idsOf(model->findingRefsInGroup(group)), idsOf(model->findingsInGroup(group)))
            << static_cast<int>(group);
    }
    // With a duplicate id the lookup returns the first finding added, the nodeModules one, not the
    // appLogs one.
    EXPECT_EQ(model->finding("dup")->category, FindingCategory::nodeModules);

    // "partial" is not recommended, but it is still selectable, so toggling it adds it to the
    // selection.
    model->selectRecommended();
    model->toggleSelection(partial);
    EXPECT_EQ(model->selection(), (FindingIDs{"big", "dup", "partial"}));
    // The selection is a set of ids, so "dup" appears once in it, while selectedFindings returns
    // both findings that carry the id, in list order.
    EXPECT_EQ(idsOf(model->selectedFindings()), (std::vector<std::string>{"big", "partial", "dup", "dup"}));
}

// Checks the bytes counted for each finding on disk and as reclaimable, with and without a manual
// unlock.
TEST_F(FindingsTest, FiguresFromAllocatedLogicalEstimateAndOverride) {
    struct Row {
        const char* name;
        Finding finding;
        bool overridden;
        std::int64_t onDisk;
        std::int64_t reclaimable;
    };
    // Traced from the rows: on disk takes the allocated size, falling back to the logical one in
    // row "d" (200); reclaimable takes the estimate when there is one, and is 0 without one unless
    // the finding is unlocked, when it equals the on-disk figure (row "c": 100). In row "e" the
    // estimate of 7 still wins over the unlock.
    const Row rows[] = {
        {"estimate", withSize(sampleFinding("a"), 100, 200, 50), false, 100, 50},
        {"no estimate", withSize(sampleFinding("b"), 100, 200), false, 100, 0},
        {"unlocked, no estimate", withSize(unlockable("c"), 100, 200), true, 100, 100},
        {"unlocked, logical only", withSize(unlockable("d"), std::nullopt, 200), true, 200, 200},
        {"unlocked, estimate wins", withSize(unlockable("e"), 100, 200, 7), true, 100, 7},
        {"no sizes", withSize(sampleFinding("f"), std::nullopt, std::nullopt), false, 0, 0},
        {"no sizes, unlocked", withSize(unlockable("g"), std::nullopt, std::nullopt), true, 0, 0},
    };
    std::vector<Finding> findings;
    for (const auto& row : rows) {
        findings.push_back(row.finding);
    }
    // The session must exist before unlocking, since unlockManualCleanup looks at the findings of
    // the current session.
    const auto model = modelWithSession(findings);
    for (const auto& row : rows) {
        if (row.overridden) {
            model->unlockManualCleanup(row.finding);
        }
    }
    for (const auto& row : rows) {
        // The flag selects between the on-disk and the reclaimable figure; reclaimableBytes must
        // agree with the latter.
        EXPECT_EQ(model->countedBytes(row.finding, false), row.onDisk) << row.name;
        EXPECT_EQ(model->countedBytes(row.finding, true), row.reclaimable) << row.name;
        EXPECT_EQ(model->reclaimableBytes(row.finding), row.reclaimable) << row.name;
    }
}

// Each row toggles the finding twice and then tries to unlock it, so a finding is always left
// deselected before the unlock is checked.
TEST_F(FindingsTest, OnlySelectableFindingsToggleAndUnlockNeedsManualTrashAndNoUse) {
    Finding unknownClass = sampleFinding("unknownClass");
    unknownClass.dataClass = DataClass::unknown;
    unknownClass.manualTrashAllowed = true;
    Finding inUse = sampleFinding("inUse");
    inUse.protection = ProtectionState::inUse;
    inUse.manualTrashAllowed = true;
    Finding noManual = unlockable("noManual");
    noManual.manualTrashAllowed = false;
    const std::vector<Finding> findings{sampleFinding("cleanable"), unknownClass, inUse, noManual,
                                        unlockable("uncertain", ProtectionState::usageUncertain)};
    // The rows below hold references into this vector, which must outlive them and must not
    // reallocate.
    const auto model = modelWithSession(findings);

    struct Row {
        const Finding& finding;
        bool selectableBefore;
        bool unlocks;
    };
    const Row rows[] = {
        {findings[0], true, false},  {findings[1], false, true},  {findings[2], false, false},
        {findings[3], false, false}, {findings[4], false, false},
    };
    for (const auto& row : rows) {
        const std::string& id = row.finding.id;
        EXPECT_EQ(model->isSelectable(row.finding), row.selectableBefore) << id;
        model->toggleSelection(row.finding);
        EXPECT_EQ(model->selection().contains(id), row.selectableBefore) << id;
        model->toggleSelection(row.finding);
        EXPECT_FALSE(model->selection().contains(id)) << id;

        // Unlocking a finding that is already selectable ("cleanable") records no override, and a
        // successful unlock also selects the finding.
        model->unlockManualCleanup(row.finding);
        EXPECT_EQ(model->manualOverrides().contains(id), row.unlocks) << id;
        EXPECT_EQ(model->selection().contains(id), row.unlocks) << id;
    }
    // An unlocked finding is selectable from then on.
    EXPECT_TRUE(model->isSelectable(unknownClass));
}

// setSelection must skip findings that cannot be selected, emit selectionChanged only when the set
// actually changes, and leave the manual overrides alone.
TEST_F(FindingsTest, SetSelectionTouchesOnlySelectableFindingsAndKeepsOverrides) {
    Finding blocked = sampleFinding("blocked");
    blocked.protection = ProtectionState::inUse;
    const std::vector<Finding> findings{sampleFinding("a"), blocked, unlockable("unlocked")};
    const auto model = modelWithSession(findings);
    model->unlockManualCleanup(findings[2]);
    QSignalSpy selectionChanged(model.get(), &AppModel::selectionChanged);

    // "blocked" is in use and is skipped; "unlocked" counts as selectable only because of the
    // override made above.
    model->setSelection(findings, true);
    EXPECT_EQ(model->selection(), (FindingIDs{"a", "unlocked"}));
    // The same set again changes nothing, so the signal count stays at 1.
    model->setSelection(findings, true);
    EXPECT_EQ(selectionChanged.count(), 1);

    // Deselecting clears the selection but not the override, so "unlocked" stays selectable.
    model->setSelection(findings, false);
    EXPECT_TRUE(model->selection().empty());
    EXPECT_EQ(model->manualOverrides(), (FindingIDs{"unlocked"}));
    EXPECT_EQ(selectionChanged.count(), 2);
}

// Each row gets its own finding, whose title is the row's text, and is checked under the row's
// language.
TEST_F(FindingsTest, SearchIgnoresCaseAsTheLocaleDoesButNotAccents) {
    struct Row {
        AppLanguage language;
        const char* title;
        const char* query;
        bool matches;
    };
    // Case folding follows the language, as in Turkish, where "I" and "ı" pair but "I" and "i" do
    // not, whereas in English they do. Accents are kept, yet a decomposed and a precomposed "é"
    // are equal. Spaces count as typed, and an empty query matches anything.
    const Row rows[] = {
        {AppLanguage::en, "node modules", "NODE", true},
        {AppLanguage::en, "Café cache", "cafe", false},
        {AppLanguage::en, "Cafe cache", "café", false},
        {AppLanguage::en, "Cafe\u0301 cache", "café", true},  // a decomposed name
        {AppLanguage::en, "build cache", "  ", false},
        {AppLanguage::en, "build  cache", "  ", true},
        {AppLanguage::en, "build", " build", false},  // spaces count; the query is not trimmed
        {AppLanguage::tr, "İZMİR", "izmir", true},
        {AppLanguage::tr, "IRMAK", "ırmak", true},
        {AppLanguage::tr, "IRMAK", "irmak", false},
        {AppLanguage::tr, "istanbul", "İSTANBUL", true},
        {AppLanguage::en, "IRMAK", "irmak", true},
        {AppLanguage::en, "x", "", true},
    };
    std::vector<Finding> findings;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        Finding finding = sampleFinding("f" + std::to_string(i));
        // The title is given as text with no arguments, so the row's text is what is matched.
        finding.title = LocalizedText{rows[i].title, {}};
        // A one-letter technical name contains none of the non-empty queries, so each outcome
        // rests on the title.
        finding.technicalName = "t";
        findings.push_back(finding);
    }
    const auto model = modelWithSession(findings);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // The language is applied before the query is set, so matching uses that row's locale.
        app::L10n::apply(rows[i].language);
        model->setSearchQuery(QString::fromUtf8(rows[i].query));
        EXPECT_EQ(model->matchesSearch(findings[i]), rows[i].matches)
            << rows[i].title << " / " << rows[i].query << " in " << storedText(rows[i].language);
    }
}

// For printable ASCII alone, the search folding must equal the locale's own lower-casing,
// including the Turkish and Azerbaijani dotless "ı" for "I".
TEST(FindingSearch, PlainAsciiFoldsAsTheLocaleLowersIt) {
    QString ascii;
    // Covers U+0020 up to U+007E, leaving out the control characters and DEL.
    for (char16_t c = 0x20; c < 0x7f; ++c) {
        ascii += QChar(c);
    }
    for (const char* name : {"en_US", "tr_TR", "az_AZ", "lt_LT", "de_DE"}) {
        const QLocale locale(QString::fromLatin1(name));
        EXPECT_EQ(app::foldedForSearch(ascii, locale), locale.toLower(ascii)) << name;
    }
}

// Composing a run of marks whose classes are out of canonical order took time growing with the square of
// the run: one search over a finding with 100,000 such marks in two of its texts held the window for
// 40 s. The texts are folded as the views cut them, each grapheme keeping 30 marks, in linear time.
TEST(FindingSearch, LongRunsOfMarksOutOfCanonicalOrderAreFoldedInLinearTime) {
    // Two bytes are enough below U+0800 (U+0301 becomes 0xCC 0x81) and three bytes above it, as
    // for U+1DC0 to U+1DFF; code points beyond the basic plane are never passed in.
    const auto utf8Of = [](char32_t mark) {  // a mark of the basic plane
        if (mark < 0x800) {
            return std::string{static_cast<char>(0xC0 | (mark >> 6)),
                               static_cast<char>(0x80 | (mark & 0x3F))};
        }
        return std::string{static_cast<char>(0xE0 | (mark >> 12)),
                           static_cast<char>(0x80 | ((mark >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (mark & 0x3F))};
    };
    // 100,000 marks that take turns, so nearly every neighbouring pair needs reordering.
    std::string alternating;
    for (int n = 0; n < 100'000; ++n) {
        alternating += utf8Of(n % 2 == 0 ? 0x0301 : 0x0316);
    }
    // Drawn from U+0300-U+036F and U+1DC0-U+1DFF, but the grapheme joiner, which composition takes as a
    // letter and which would cut the run.
    std::mt19937 random(60);
    // The fixed seed above makes this run the same on every test run.
    std::string drawn;
    for (int count = 0; count < 100'000;) {
        // A pick in [0, 0xB0): below 0x70 it maps to U+0300 + pick, and otherwise to U+1DC0 + pick
        // − 0x70, so 0x75 gives U+1DC5.
        const unsigned pick = random() % (0x70 + 0x40);
        // Pick 0x4F is U+034F, the grapheme joiner; the count rises only for accepted picks, so
        // exactly 100,000 marks are drawn.
        if (pick != 0x4F) {
            drawn += utf8Of(pick < 0x70 ? 0x0300 + pick : 0x1DC0 + pick - 0x70);
            ++count;
        }
    }
    const QLocale english(QLocale::English);
    for (const auto& [name, marks] :
         {std::pair{"alternating U+0301 and U+0316", alternating}, std::pair{"drawn at random", drawn}}) {
        // A letter and a digit that compose with none of the marks.
        Finding finding = sampleFinding("marked");
        finding.title = LocalizedText{"title", {}};
        // The marks follow a letter in the technical name and a digit in the owner, so both
        // searched fields carry the long run.
        finding.technicalName = "q" + marks;
        finding.owner = "7" + marks;
        const struct {
            QString query;
            bool matches;
        } rows[] = {
            {QStringLiteral("Q"), true},
            {QStringLiteral("7"), true},
            {QStringLiteral("z"), false},
            // A whole name typed (or pasted) is folded as the name is.
            {QString::fromStdString(finding.technicalName), true},
            {QString::fromStdString(*finding.owner), true},
            {QString::fromStdString("z" + marks), false},
        };
        // A single search object serves every query, and all of them are timed together.
        app::FindingSearch search;
        // Steady clock, so changes to the wall clock cannot fail the bound.
        const auto started = std::chrono::steady_clock::now();
        for (const auto& row : rows) {
            EXPECT_EQ(search.matches(finding, row.query, english), row.matches)
                << name << ": " << row.query.left(8).toStdString() << "… of " << row.query.size();
        }
        // A guard against a hang, not a measure: a few milliseconds are expected.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << name;
    }
}

// The search compares the texts the views show: a name's first 1,000 characters, a path whole.
TEST(FindingSearch, ComparesTheTextsAsTheViewsCutThem) {
    // One name is longer than the views show it and one path is very long, to show where the
    // search stops looking.
    Finding finding = sampleFinding("long");
    finding.technicalName = std::string(998, 'a') + "bcd";  // shown as 998 "a", "b" and "…"
    // The path is about 4,000 characters with "needle" at its end, far beyond the limit that
    // applies to names.
    finding.targets = {
        Target{TargetKind::path, "/" + std::string(4000, 'p') + "/needle", std::nullopt, std::nullopt}};
    app::FindingSearch search;
    const QLocale english(QLocale::English);
    // "a" at index 997 and "b" at 998 are both within the shown part, so they match.
    EXPECT_TRUE(search.matches(finding, QStringLiteral("ab"), english));
    // "c" lies past the cut, so "bc" is not found even though the full name contains it.
    EXPECT_FALSE(search.matches(finding, QStringLiteral("bc"), english));
    EXPECT_TRUE(search.matches(finding, QStringLiteral("needle"), english));
}

// The title, technical name and owner are searched, and only the first target's path.
TEST_F(FindingsTest, SearchLooksAtTechnicalNameOwnerAndPrimaryPath) {
    Finding finding = sampleFinding("f");
    finding.title = LocalizedText{"title", {}};
    finding.technicalName = "DerivedData";
    finding.owner = "Website";
    finding.targets = {Target{TargetKind::path, "/home/user/Projects/Site", std::nullopt, std::nullopt},
                       Target{TargetKind::path, "/elsewhere", std::nullopt, std::nullopt}};
    // A target with no path gives the search no path to look at; "home" appears only in the other
    // finding's path.
    Finding noPath = sampleFinding("g");
    noPath.targets = {Target{TargetKind::dockerBuildCache, std::nullopt, std::nullopt, std::nullopt}};
    const auto model = modelWithSession({finding, noPath});
    app::L10n::apply(AppLanguage::en);
    // "elsewhere" sits only in the second target's path and so is not found, while "TITLE" matches
    // the title with the case folded.
    const std::pair<const char*, bool> rows[] = {
        {"deriveddata", true}, {"website", true}, {"projects/site", true},
        {"elsewhere", false},  {"TITLE", true},
    };
    for (const auto& [query, matches] : rows) {
        model->setSearchQuery(QString::fromUtf8(query));
        EXPECT_EQ(model->matchesSearch(finding), matches) << query;
    }
    model->setSearchQuery(QStringLiteral("home"));
    EXPECT_FALSE(model->matchesSearch(noPath));
}

// Shows which findings count toward a category's bytes, how the summary's tint is picked and how
// summaries are ordered.
TEST_F(FindingsTest, CategorySummariesCountTopLevelFindingsAndTakeTheDominantClass) {
    Finding parent = sampleFinding("parent", FindingCategory::xcodeDerivedData, 1'000);
    Finding nested = sampleFinding("nested", FindingCategory::xcodeDerivedData, 4'000);
    nested.containedIn = "parent";
    Finding user = sampleFinding("user", FindingCategory::xcodeDerivedData, 600);
    user.dataClass = DataClass::userData;
    Finding regen = sampleFinding("regen", FindingCategory::xcodeDerivedData, 500);
    Finding tieA = sampleFinding("tieA", FindingCategory::appCache, 800);
    tieA.dataClass = DataClass::unknown;
    Finding tieB = sampleFinding("tieB", FindingCategory::appCache, 800);
    tieB.dataClass = DataClass::redownloadRequired;
    Finding orphan = sampleFinding("orphan", FindingCategory::appLogs, 300);
    // The container id is not in the session, so this finding counts as top-level and gives
    // appLogs its 300 bytes.
    orphan.containedIn = "not-in-session";
    Finding inOther = sampleFinding("inOther", FindingCategory::simulator, 900);
    inOther.containedIn = "parent";
    // With no sizes known, aiModels gets no summary.
    Finding unknownSize =
        withSize(sampleFinding("unknownSize", FindingCategory::aiModels), std::nullopt, std::nullopt);
    Finding logs = sampleFinding("logs", FindingCategory::largeFile, 1'600);
    const auto model =
        modelWithSession({parent, nested, user, regen, tieA, tieB, orphan, inOther, unknownSize, logs});

    // Expected xcodeDerivedData sum: parent 1,000 + user 600 + regen 500 = 2,100. "nested" (4,000)
    // sits inside "parent" and is not added, and "inOther" is excluded in the same way, so no
    // simulator summary appears. The class of parent and regen (1,500) outweighs userData (600)
    // and gives green, and the 800-to-800 tie in appCache comes out blue.
    const auto& summaries = model->categorySummaries();
    std::vector<std::tuple<std::string, std::int64_t, SummaryTint>> rows;
    for (const CategorySummary& summary : summaries) {
        rows.emplace_back(std::string(summary.id()), summary.bytes, summary.tint);
    }
    // Equal sums keep the declaration order of the categories (largeFile before appCache).
    EXPECT_EQ(rows, (std::vector<std::tuple<std::string, std::int64_t, SummaryTint>>{
                        {"xcodeDerivedData", 2'100, SummaryTint::green},
                        {"largeFile", 1'600, SummaryTint::green},
                        {"appCache", 1'600, SummaryTint::blue},
                        {"appLogs", 300, SummaryTint::green},
                    }));
    // The summary still lists the nested finding; the expected order runs by size, from 4,000 down
    // to 500.
    EXPECT_EQ(idsOf(summaries.front().findings),
              (std::vector<std::string>{"nested", "parent", "user", "regen"}));
}

// Every input to the lists is changed in turn: the search query, the settings, the language and
// finally the session.
TEST_F(FindingsTest, EveryInputChangeShowsInTheLists) {
    Finding mine = sampleFinding("mine", FindingCategory::nodeModules, 5'000);
    mine.ownerPath = "/home/user/project";
    mine.title = LocalizedText{"category.nodeModules", {}};
    const auto model = modelWithSession({mine, sampleFinding("other", FindingCategory::nodeModules, 10)});
    app::L10n::apply(AppLanguage::en);
    EXPECT_EQ(idsOf(model->visibleFindings()), (std::vector<std::string>{"mine", "other"}));
    EXPECT_EQ(idsOf(model->recommendations()), (std::vector<std::string>{"mine", "other"}));
    // The title is a localization key, and under English its shown text does not contain this
    // Turkish query.
    model->setSearchQuery(QStringLiteral("bağımlı"));
    EXPECT_FALSE(model->matchesSearch(mine));

    // Active projects: owned findings go last and are no longer recommended.
    AppSettings settings = model->settings();
    // The path equals mine's ownerPath; the settings are copied, edited and set back, and only
    // setSettings makes the lists change.
    settings.activeProjects = {"/home/user/project"};
    model->setSettings(settings);
    EXPECT_EQ(idsOf(model->visibleFindings()), (std::vector<std::string>{"other", "mine"}));
    EXPECT_EQ(idsOf(model->recommendations()), std::vector<std::string>{"other"});

    // Language: titles are matched as shown.
    app::L10n::apply(AppLanguage::tr);
    // Nothing else is changed, so the match comes only from the Turkish title shown once the
    // language switches.
    EXPECT_TRUE(model->matchesSearch(mine));

    // A new session.
    env.scans->prepareSession(sampleSession({sampleFinding("fresh", FindingCategory::appCache, 1)}));
    // The fake scan is held until it is running and then released; the session is replaced only
    // when sessionChanged arrives, so the order of these steps matters.
    model->startScan();
    ASSERT_TRUE(env.scans->waitUntilRunning());
    env.scans->release();
    // The old findings, summaries and lookups must all be replaced by those of the new session.
    ASSERT_TRUE(waitFor(*model, &AppModel::sessionChanged));
    EXPECT_EQ(idsOf(model->visibleFindings()), std::vector<std::string>{"fresh"});
    EXPECT_EQ(idsOf(model->findingsInSection(FindingSection::appsAndProjects)),
              std::vector<std::string>{"fresh"});
    EXPECT_EQ(model->categorySummaries().front().category, FindingCategory::appCache);
    EXPECT_EQ(model->finding("mine"), std::nullopt);
}

}  // namespace
}  // namespace tovra::test
