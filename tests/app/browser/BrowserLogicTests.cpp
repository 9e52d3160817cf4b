// The browser's pure rules: the row pill, the owner list, the select-all state, block keys and order,
// the manual-cleanup state, the inspector's parts and the selection bar's figures.

#include <QFontMetrics>
#include <gtest/gtest.h>

#include "app/browser/Badges.hpp"
#include "app/browser/BlockLayout.hpp"
#include "app/browser/FindingRowDelegate.hpp"
#include "app/browser/FindingText.hpp"
#include "app/browser/ManualCleanupSection.hpp"
#include "app/browser/RecommendationsView.hpp"
#include "app/browser/SelectionBar.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/shell/ElidedLabel.hpp"
#include "app/shell/MiddleElision.hpp"
#include "tests/app/browser/support/BrowserFixture.hpp"
#include "tests/app/support/OutsizedText.hpp"
#include "tests/app/support/views/QtPrinters.hpp"
#include "tests/app/support/views/ReadingOrder.hpp"

namespace tovra::test {
namespace {

using app::Badge;
using app::FindingIDs;

// Takes the finding by value and returns the copy with one field set, so a case can nest these
// helpers without touching the caller's finding.
Finding withContainer(Finding finding, std::string container) {
    finding.containedIn = std::move(container);
    return finding;
}

Finding withProtection(Finding finding, ProtectionState protection) {
    finding.protection = protection;
    return finding;
}

Finding withOperation(Finding finding, OperationKind operation) {
    finding.operation = operation;
    return finding;
}

// ownerPath defaults to empty, so a finding made with only an owner has no path to match against
// active projects.
Finding withOwner(Finding finding, std::optional<std::string> owner,
                  std::optional<std::string> ownerPath = {}) {
    finding.owner = std::move(owner);
    finding.ownerPath = std::move(ownerPath);
    return finding;
}

/// Not recommended: made under a rule version the rule book does not hold.
Finding underOldRule(Finding finding) {
    finding.ruleVersion = 7;
    return finding;
}

// A nullopt key means the case expects no pill at all; name is streamed into each failure so the
// failing case can be found.
struct PillCase {
    const char* name;
    Finding finding;
    FindingIDs overrides;
    ActiveProjects activeProjects;
    std::optional<QString> key;
};

// Each case pairs two conditions to show which one wins: an override loses to a later in-use
// protection, a docker action's uncertainty beats its irreversibility, and a recommendation or
// analysis-only state beats mere containment.
TEST(RowPill, TheFirstRuleThatAppliesChoosesThePill) {
    const std::vector<PillCase> cases{
        {"unlocked", analysisOnlyFinding("a"), {"a"}, {}, QStringLiteral("pill.manual")},
        {"unlocked but now in use",
         withProtection(analysisOnlyFinding("a"), ProtectionState::inUse),
         {"a"},
         {},
         QStringLiteral("protection.inUse")},
        {"docker action of uncertain use",
         withProtection(withOperation(sampleFinding("d"), OperationKind::dockerImageRemove),
                        ProtectionState::usageUncertain),
         {},
         {},
         QStringLiteral("protection.usageUncertain")},
        {"contained docker image",
         withContainer(withOperation(sampleFinding("d"), OperationKind::dockerImageRemove), "x"),
         {},
         {},
         QStringLiteral("pill.irreversible")},
        {"recommended build cache",
         withOperation(sampleFinding("c"), OperationKind::dockerBuildCachePrune),
         {},
         {},
         QStringLiteral("pill.irreversible")},
        {"recommended and contained",
         withContainer(sampleFinding("r"), "x"),
         {},
         {},
         QStringLiteral("row.recommended")},
        {"analysis only and contained",
         withContainer(analysisOnlyFinding("a"), "x"),
         {},
         {},
         QStringLiteral("reversibility.analysisOnly")},
        {"contained only",
         withContainer(underOldRule(sampleFinding("n")), "x"),
         {},
         {},
         QStringLiteral("row.contained")},
        {"nothing to say", underOldRule(sampleFinding("n")), {}, {}, std::nullopt},
        {"in an active project",
         withOwner(sampleFinding("p"), "app", "/work/app"),
         {},
         {"/work/app"},
         std::nullopt},
        {"user protected",
         withProtection(sampleFinding("u"), ProtectionState::userProtected),
         {},
         {},
         QStringLiteral("protection.userProtected")},
    };
    // Findings passed through underOldRule fall outside this rule book, which is what leaves
    // "nothing to say" and "contained only" without a recommendation.
    const RuleBook rules = sampleRules(1);
    for (const PillCase& test : cases) {
        // rowPill gives an optional badge, and only its key is compared, so an absent pill matches
        // an expected nullopt.
        const auto pill = app::rowPill(test.finding, test.overrides, rules, test.activeProjects);
        EXPECT_EQ(pill ? std::optional(pill->key) : std::nullopt, test.key) << test.name;
    }
}

TEST(RowPill, ProtectionPillsCarryTheirStatesSymbolAndColour) {
    const RuleBook rules = sampleRules(1);
    // Comparing the whole Badge checks the key, the symbol name and the tone together for each
    // protection state.
    const std::vector<std::pair<ProtectionState, Badge>> cases{
        {ProtectionState::inUse,
         {QStringLiteral("protection.inUse"), QStringLiteral("bolt.circle"), app::Tone::red}},
        {ProtectionState::userProtected,
         {QStringLiteral("protection.userProtected"), QStringLiteral("lock.circle"), app::Tone::purple}},
        {ProtectionState::usageUncertain,
         {QStringLiteral("protection.usageUncertain"), QStringLiteral("exclamationmark.circle"),
          app::Tone::yellow}},
        {ProtectionState::permissionDenied,
         {QStringLiteral("protection.permissionDenied"), QStringLiteral("eye.slash.circle"),
          app::Tone::gray}},
    };
    for (const auto& [state, badge] : cases) {
        // No overrides and no active projects are passed, so the protection state alone decides
        // the pill.
        EXPECT_EQ(app::rowPill(withProtection(sampleFinding("a"), state), {}, rules, {}), badge);
    }
}

// Builds findings with ids "f0", "f1" and so on, one per entry; a nullopt entry leaves the owner
// unset.
std::vector<Finding> owned(const std::vector<std::optional<std::string>>& owners) {
    std::vector<Finding> findings;
    for (std::size_t index = 0; index < owners.size(); ++index) {
        findings.push_back(withOwner(sampleFinding("f" + std::to_string(index)), owners[index]));
    }
    return findings;
}

// The cases show three owners at most, followed by " …" when more remain; a repeated owner counts
// once; and when all findings share one owner or none has one, the list shows the findings' own
// names, giving an empty text for a single finding without an owner.
TEST(OwnerList, OwnersOrDisplayNamesAtMostThree) {
    struct Case {
        const char* name;
        std::vector<Finding> items;
        QString expected;
    };
    // The digest and the uuid are technical names the list does not show; the expected text uses
    // their titles instead, keeping only "node:20" from the digest's title.
    Finding digest = sampleFinding("img");
    digest.technicalName = "sha256:" + std::string(64, 'a');
    digest.title = LocalizedText{"Docker image · node:20", {}};
    Finding uuid = sampleFinding("sim");
    uuid.technicalName = "0F9C2B7E-1A2B-4C3D-8E9F-001122334455";
    uuid.title = LocalizedText{"iPhone 15", {}};
    Finding notQuiteUuid = sampleFinding("odd");
    // The last separator is an underscore rather than a hyphen, so this name is expected to be
    // shown as it stands.
    notQuiteUuid.technicalName = "0F9C2B7E-1A2B-4C3D-8E9F_001122334455";
    const std::vector<Case> cases{
        {"five owners", owned({"a", "b", "c", "d", "e"}), QStringLiteral("a, b, c …")},
        {"three owners", owned({"a", "b", "c"}), QStringLiteral("a, b, c")},
        {"repeated owners count once", owned({"a", "b", "a", "c", "b"}), QStringLiteral("a, b, c")},
        {"shared owner lists the names", owned({"a", "a"}), QStringLiteral("f0, f1")},
        {"no owners lists the names", owned({std::nullopt, std::nullopt}), QStringLiteral("f0, f1")},
        {"one finding without owner", owned({std::nullopt}), QString()},
        {"one finding with owner", owned({"a"}), QStringLiteral("a")},
        {"digest and uuid by their titles",
         {digest, uuid, notQuiteUuid},
         QStringLiteral("node:20, iPhone 15, 0F9C2B7E-1A2B-4C3D-8E9F_001122334455")},
    };
    for (const Case& test : cases) {
        // refsOf turns the vector into references, and findingNames is the function ownerList
        // calls to get each finding's names.
        EXPECT_EQ(app::ownerList(app::refsOf(test.items), app::findingNames), test.expected) << test.name;
    }
}

// Three owners "HEBREW", "abc HEBREW 2" and "HEBREW.3" are drawn as three, each whole between its
// commas and in its own order: a digit or a comma never passes from one owner to the next.
TEST(OwnerList, EachOwnerIsDrawnWholeBetweenItsCommas) {
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const std::string h = hebrew.toStdString();
    const QString owners =
        app::ownerList(app::refsOf(owned({h, "abc " + h + " 2", h + ".3"})), app::findingNames);
    // The stored text is the plain ", " join of the three owners; the drawnInOrder check that
    // follows is about how that text is laid out on screen.
    EXPECT_EQ(asRead(owners), hebrew + QStringLiteral(", abc ") + hebrew + QStringLiteral(" 2, ") + hebrew +
                                  QStringLiteral(".3"));
    const QFont font;
    // The expected drawn segments keep " 2" beside the second owner's word and ".3" after the
    // third, matching the rule that a digit never passes to a neighbouring owner.
    EXPECT_TRUE(drawnInOrder(owners, font,
                             {hebrew, QStringLiteral(", abc "), hebrew + QStringLiteral(" 2"),
                              QStringLiteral(", "), hebrew, QStringLiteral(".3")}));
    // The subtitle of a row: its technical name, then its owner.
    const Finding finding = withOwner(sampleFinding("2024." + h), h + " 2");
    // The technical name begins with "2024." and then the right-to-left word, and the subtitle
    // must still draw the name, then the " · " separator, then the owner.
    EXPECT_TRUE(drawnInOrder(
        app::subtitleText(finding, app::findingNames(finding)), font,
        {QStringLiteral("2024."), hebrew, QStringLiteral(" \u00B7 "), hebrew + QStringLiteral(" 2")}));
}

// An owner equal to the finding's name is not repeated, so the subtitle is just "x"; a different
// owner is added after " · ".
TEST(FindingText, SubtitleAndOneLineTexts) {
    const Finding sameOwner = withOwner(sampleFinding("x"), "x");
    const Finding otherOwner = withOwner(sampleFinding("x"), "app");
    EXPECT_EQ(app::subtitleText(sameOwner, app::findingNames(sameOwner)), QStringLiteral("x"));
    EXPECT_EQ(app::subtitleText(otherOwner, app::findingNames(otherOwner)), QStringLiteral("x · app"));
    const QString rtl = QString::fromUtf8("a\u202Eb");
    // oneLine turns each line break, tab, carriage return, line separator and next-line character
    // into U+FFFD; a direction override and HTML tags are left as they are; a surrogate pair stays
    // whole, while each lone surrogate half becomes U+FFFD.
    const std::vector<std::pair<QString, QString>> lines{
        {QStringLiteral("two\nlines"), QStringLiteral("two\uFFFDlines")},
        {QStringLiteral("tab\there\r"), QStringLiteral("tab\uFFFDhere\uFFFD")},
        {QString::fromUtf8("sep\u2028x\u0085"), QString::fromUtf8("sep\uFFFDx\uFFFD")},
        {rtl, rtl},
        {QStringLiteral("<b>bold</b>"), QStringLiteral("<b>bold</b>")},
        {QString::fromUtf8("pair \U0001F600\n"), QString::fromUtf8("pair \U0001F600\uFFFD")},
        {QStringLiteral("lone ") + QChar(0xD83D) + QStringLiteral("x") + QChar(0xDE00),
         QStringLiteral("lone \uFFFDx\uFFFD")},
    };
    for (const auto& [text, shown] : lines) {
        EXPECT_EQ(app::oneLine(text), shown);
    }
    // A plain path comes back unchanged, but the bold tag must not survive as written, so the
    // tooltip cannot render markup.
    EXPECT_EQ(app::plainToolTip(QStringLiteral("/home/a b")), QStringLiteral("/home/a b"));
    EXPECT_FALSE(app::plainToolTip(QStringLiteral("<b>x</b>")).contains(QStringLiteral("<b>")));
}

// What a row, a block's owners and a dialog show of a finding comes out of these texts already cut, each
// name to a name's length, keeping its start.
TEST(FindingText, NamesFromOutsideComeOutCut) {
    // Each field gets an over-long value with its own prefix, so each check can tell which field
    // it is looking at.
    Finding finding = withOwner(sampleFinding("x"), outsized("owner-"));
    finding.title = LocalizedText{outsized("title-"), {}};
    finding.technicalName = outsized("name-");
    EXPECT_TRUE(isCut(app::titleText(finding), QStringLiteral("title-"), app::kNameCharacters));
    EXPECT_TRUE(
        isCut(app::displayName(app::findingNames(finding)), QStringLiteral("name-"), app::kNameCharacters));
    // The subtitle must still split into exactly two parts, the name and then the owner, each cut
    // on its own.
    const QStringList subtitle =
        app::subtitleText(finding, app::findingNames(finding)).split(QStringLiteral(" · "));
    ASSERT_EQ(subtitle.size(), 2);
    EXPECT_TRUE(isCut(subtitle[0], QStringLiteral("name-"), app::kNameCharacters));
    EXPECT_TRUE(isCut(subtitle[1], QStringLiteral("owner-"), app::kNameCharacters));
    // Two findings with different owners make a list of two names, and every name must fit within
    // kNameCharacters.
    for (const QString& owner :
         app::ownerList(app::refsOf(std::vector{finding, withOwner(finding, "b")}), app::findingNames)
             .split(QStringLiteral(", "))) {
        EXPECT_LE(static_cast<std::size_t>(owner.size()), app::kNameCharacters);
    }
}

// The width is thirty "m" glyphs; shortPath fits on one line, twoLines wraps to exactly two and is
// kept whole, and longPath needs far more than two lines, so it loses its middle.
TEST(FindingText, PathsWrapToTwoLinesThenLoseTheirMiddle) {
    const QFont font;
    const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("m")) * 30;
    const QString shortPath = QStringLiteral("~/Code/app");
    const QString twoLines = QStringLiteral("~/Code/") + QString(40, QLatin1Char('m'));
    // Surrogate pairs at both cut points, to be kept whole.
    const QString longPath = QStringLiteral("/head/") + QString(200, QLatin1Char('b')) +
                             QString::fromUtf8("😀😀😀😀😀😀") + QString(200, QLatin1Char('c')) +
                             QStringLiteral("/tail");
    EXPECT_EQ(app::middleElided(shortPath, font, width, 2), shortPath);
    EXPECT_EQ(app::wrappedLineCount(twoLines, font, width), 2);
    EXPECT_EQ(app::middleElided(twoLines, font, width, 2), twoLines);

    const QString shown = app::middleElided(longPath, font, width, 2);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/head/b"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("c/tail"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("…")));
    // Both lines used, not more.
    EXPECT_EQ(app::wrappedLineCount(shown, font, width), 2);
    // 300 and 301 copies of the same emoji vary where the cut falls; either way, the result must
    // not split a surrogate pair, so it stays valid UTF-16.
    for (const QString& text : {app::middleElided(QString::fromUtf8("😀").repeated(300), font, width, 2),
                                app::middleElided(QString::fromUtf8("😀").repeated(301), font, width, 2)}) {
        EXPECT_TRUE(text.isValidUtf16()) << text.toStdString();
    }
}

// At twenty "m" widths, the 79-character title must keep its start, end in an ellipsis and lose
// "-END".
TEST(FindingText, ARowsTitleIsCutAtItsEndAndASentenceKeepsToItsLinesBetweenWords) {
    const QFont font;
    const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("m")) * 20;
    const QString title =
        QStringLiteral("node_modules · ") + QString(60, QLatin1Char('p')) + QStringLiteral("-END");
    const QString row = app::rowTitleText(title, QFontMetrics(font), width);
    EXPECT_TRUE(row.startsWith(QStringLiteral("node_modules · p"))) << row.toStdString();
    EXPECT_TRUE(row.endsWith(QStringLiteral("…"))) << row.toStdString();
    EXPECT_FALSE(row.contains(QStringLiteral("END")));

    const QString reason = QStringLiteral(
        "A running node process holds files in this folder and in several of its neighbours, "
        "so it stays where it is until that process ends.");
    // With at most two lines, endElided returns them joined by a newline; the first line must be a
    // prefix of the reason followed by a space in it, so the break falls between words.
    const QStringList lines = app::endElided(reason, font, width, 2).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(reason.startsWith(lines[0])) << "the first line ends between words";
    EXPECT_TRUE(reason.contains(lines[0] + QLatin1Char(' ')));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("…")));
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(lines[1]), width);
    // Text that already fits comes back unchanged, with no ellipsis.
    EXPECT_EQ(app::endElided(QStringLiteral("Short."), font, width, 2), QStringLiteral("Short."));
}

// The counts read as {selectable, selected among them}: the in-use finding is not selectable and
// never counts, and pressSelects is false only when every selectable finding is already selected,
// so a press on a full block clears it.
TEST(BlockSelection, TriStateOverSelectableFindingsOnly) {
    const Finding locked = withProtection(sampleFinding("locked"), ProtectionState::inUse);
    const std::vector<Finding> items{sampleFinding("a"), sampleFinding("b"), locked};
    const auto refs = app::refsOf(items);
    struct Case {
        FindingIDs selection;
        app::BlockSelection counts;
        app::SelectAllState state;
        bool pressSelects;
    };
    const std::vector<Case> cases{
        {{}, {2, 0}, app::SelectAllState::none, true},
        {{"a"}, {2, 1}, app::SelectAllState::some, true},
        {{"a", "b"}, {2, 2}, app::SelectAllState::all, false},
        // A selected finding that cannot be selected does not count.
        {{"a", "b", "locked"}, {2, 2}, app::SelectAllState::all, false},
        {{"locked"}, {2, 0}, app::SelectAllState::none, true},
    };
    for (const Case& test : cases) {
        const app::BlockSelection counts = app::blockSelection(refs, test.selection, {});
        EXPECT_EQ(counts, test.counts);
        EXPECT_EQ(counts.state(), test.state);
        EXPECT_EQ(counts.pressSelects(), test.pressSelects);
    }
    // A block whose only finding cannot be selected has nothing to count, so it reads as none even
    // when that finding's id is in the selection.
    const std::vector<Finding> none{locked};
    EXPECT_EQ(app::blockSelection(app::refsOf(none), {"locked"}, {}).state(), app::SelectAllState::none);
}

// A key is the group's case name, a hyphen and the category's name; protected_ loses its trailing
// underscore, and the apps page uses "apps" as its prefix.
TEST(BlockLayout, KeysUseTheGroupsCaseNames) {
    EXPECT_EQ(app::blockKey(RecommendationGroup::protected_, FindingCategory::nodeModules),
              "protected-nodeModules");
    EXPECT_EQ(app::blockKey(RecommendationGroup::manualReview, FindingCategory::appData),
              "manualReview-appData");
    EXPECT_EQ(app::blockKey(RecommendationGroup::analysisOnly, FindingCategory::dockerImage),
              "analysisOnly-dockerImage");
    EXPECT_EQ(app::appsBlockKey(FindingCategory::system), "apps-system");
}

TEST(BlockLayout, CategoriesByOnDiskSumWithNestedFindingsAndTiesInDeclarationOrder) {
    // Node: 100 + a nested 500 = 600 beats Xcode's 550; packages and app caches tie at 300 and keep the
    // declaration order (appCache before packageCache).
    const std::vector<Finding> findings{
        sampleFinding("xcode", FindingCategory::xcodeDerivedData, 550),
        sampleFinding("pkg", FindingCategory::packageCache, 300),
        sampleFinding("node", FindingCategory::nodeModules, 100),
        withContainer(sampleFinding("node-inner", FindingCategory::nodeModules, 500), "node"),
        sampleFinding("cache", FindingCategory::appCache, 300),
    };
    const auto blocks = app::categoryBlocks(app::refsOf(findings));
    std::vector<FindingCategory> order;
    for (const auto& block : blocks) {
        order.push_back(block.category);
    }
    EXPECT_EQ(order, (std::vector{FindingCategory::nodeModules, FindingCategory::xcodeDerivedData,
                                  FindingCategory::appCache, FindingCategory::packageCache}));
    // The nested finding stays in its category's block, after its container, in input order.
    ASSERT_EQ(blocks[0].items.size(), 2U);
    EXPECT_EQ(blocks[0].items[1]->id, "node-inner");
    // The header's size does not add the nested finding a second time.
    EXPECT_EQ(app::totalOf(blocks[0].items, [](const Finding& f) { return app::onDiskBytes(f); }), 100);
}

// The totals follow from direct containers only: "all" is 100+7+1000 = 1107, since a1 and a2 sit
// inside listed containers; without "a", a1 counts but a2 does not, 30+1000 = 1030; with "a" and
// "a2", a2's container a1 is absent, so it counts, 100+5 = 105.
TEST(Totals, NestedFindingsCountOnlyWhenTheirContainerIsNotInTheList) {
    // "a" holds "a1", which holds "a2"; "b1" names a container that is not in the snapshot.
    const auto snapshot = std::make_shared<const std::vector<Finding>>(std::vector{
        sampleFinding("a", FindingCategory::nodeModules, 100),
        withContainer(sampleFinding("a1", FindingCategory::nodeModules, 30), "a"),
        withContainer(sampleFinding("a2", FindingCategory::nodeModules, 5), "a1"),
        withContainer(sampleFinding("b1", FindingCategory::nodeModules, 7), "gone"),
        sampleFinding("c", FindingCategory::nodeModules, 1000),
    });
    const auto& all = *snapshot;
    struct Case {
        const char* name;
        app::FindingRefs findings;
        std::int64_t total;
    };
    const std::vector<Case> cases{
        {"all", app::refsOf(all), 1107},
        {"without the outer container", {&all[1], &all[2], &all[4]}, 1030},
        {"only the innermost", {&all[2]}, 5},
        {"only the direct container counts", {&all[0], &all[2]}, 105},
        {"container missing", {&all[3], &all[4]}, 1007},
        {"none", {}, 0},
    };
    // The links are built from the shared snapshot, and for references into it their totalOf must
    // agree with the free totalOf in every case.
    const app::ContainerLinks links(snapshot);
    const auto onDisk = [](const Finding& f) { return app::onDiskBytes(f); };
    for (const Case& c : cases) {
        EXPECT_EQ(app::totalOf(c.findings, onDisk), c.total) << c.name;
        EXPECT_EQ(links.totalOf(c.findings, onDisk), c.total) << c.name;
    }
    // A copy of the snapshot is not what the links were resolved for: its ids still count.
    const std::vector<Finding> copy = all;
    EXPECT_EQ(links.totalOf(app::refsOf(copy), onDisk), 1107);
}

// Findings that are not analysis-only (an in-use trash move, a docker action) get no manual state;
// for analysis-only ones, an override gives unlocked, a rule that forbids it gives notPossible
// even when overridden, no override gives unlockOffered, and a user protection or a later in-use
// state gives blocked.
TEST(ManualState, DecidedInOrder) {
    struct Case {
        const char* name;
        Finding finding;
        FindingIDs overrides;
        std::optional<app::ManualState> state;
    };
    const std::vector<Case> cases{
        {"trash move in use", withProtection(sampleFinding("a"), ProtectionState::inUse), {}, std::nullopt},
        {"docker action",
         withOperation(sampleFinding("a"), OperationKind::dockerImageRemove),
         {},
         std::nullopt},
        {"unlocked", analysisOnlyFinding("a"), {"a"}, app::ManualState::unlocked},
        {"rule forbids", analysisOnlyFinding("a", false), {"a"}, app::ManualState::notPossible},
        {"offered", analysisOnlyFinding("a"), {}, app::ManualState::unlockOffered},
        {"protected by the user",
         withProtection(analysisOnlyFinding("a"), ProtectionState::userProtected),
         {},
         app::ManualState::blocked},
        {"overridden but now in use",
         withProtection(analysisOnlyFinding("a"), ProtectionState::inUse),
         {"a"},
         app::ManualState::blocked},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(app::manualState(test.finding, test.overrides), test.state) << test.name;
    }
    // The key is "manual.blocked." followed by the protection state's name.
    EXPECT_EQ(app::blockedTextKey(ProtectionState::inUse), QStringLiteral("manual.blocked.inUse"));
    EXPECT_EQ(app::blockedTextKey(ProtectionState::permissionDenied),
              QStringLiteral("manual.blocked.permissionDenied"));
}

// A docker image target has no path, so it has no path line or reveal button; an owner path brings
// the active-project and protect-project parts; an in-use finding with a reason shows a banner
// instead of a pill and loses the add button.
TEST(InspectorParts, ShownUnderTheirConditions) {
    Finding image = withOperation(sampleFinding("img"), OperationKind::dockerImageRemove);
    image.targets = {Target{TargetKind::dockerImage, std::nullopt, std::nullopt, "sha256:abc"}};
    Finding owned = withOwner(sampleFinding("o"), "app", "/work/app");
    owned.uncertainty = {LocalizedText{"uncertainty.x", {}}};
    Finding reasoned = withProtection(sampleFinding("r"), ProtectionState::inUse);
    reasoned.protectionReason = LocalizedText{"usage.inUse", {"code"}};

    const app::InspectorParts imageParts = app::inspectorParts(image, {});
    EXPECT_FALSE(imageParts.pathLine);
    EXPECT_FALSE(imageParts.revealButton);
    EXPECT_TRUE(imageParts.protectionPill);
    EXPECT_FALSE(imageParts.protectProjectEntry);

    const app::InspectorParts ownedParts = app::inspectorParts(owned, {});
    EXPECT_TRUE(ownedParts.pathLine && ownedParts.revealButton && ownedParts.activeProject &&
                ownedParts.protectProjectEntry && ownedParts.uncertainty && ownedParts.addButton);
    EXPECT_FALSE(ownedParts.banner);

    const app::InspectorParts reasonedParts = app::inspectorParts(reasoned, {});
    EXPECT_TRUE(reasonedParts.banner);
    EXPECT_FALSE(reasonedParts.protectionPill);
    EXPECT_FALSE(reasonedParts.addButton);
    EXPECT_FALSE(reasonedParts.activeProject);

    // An analysis-only finding gets the add button only once its id is among the overrides.
    EXPECT_FALSE(app::inspectorParts(analysisOnlyFinding("a"), {}).addButton);
    EXPECT_TRUE(app::inspectorParts(analysisOnlyFinding("a"), {"a"}).addButton);
}

class BrowserModelTest : public BrowserFixture {};

// Regenerable blocks come first, by size (900 before 10); the userData finding goes to manual
// review and the in-use one to protected. The search "big" would hide most findings, yet the keys
// stay the same, and isAllExpanded turns true only once every key is expanded.
TEST_F(BrowserModelTest, AllBlockKeysIgnoreTheSearch) {
    Finding review = sampleFinding("notes", FindingCategory::appData, 50);
    review.dataClass = DataClass::userData;
    const auto model = makeModel(std::vector{
        sampleFinding("small", FindingCategory::nodeModules, 10),
        sampleFinding("big", FindingCategory::xcodeDerivedData, 900), review,
        withProtection(sampleFinding("busy", FindingCategory::nodeModules), ProtectionState::inUse)});
    const std::vector<std::string> expected{"regenerable-xcodeDerivedData", "regenerable-nodeModules",
                                            "manualReview-appData", "protected-nodeModules"};
    EXPECT_EQ(app::RecommendationsView::allBlockKeys(*model), expected);
    model->setSearchQuery(QStringLiteral("big"));
    EXPECT_EQ(app::RecommendationsView::allBlockKeys(*model), expected);
    EXPECT_FALSE(app::RecommendationsView::isAllExpanded(*model));
    model->setExpandedGroups({expected.begin(), expected.end()});
    EXPECT_TRUE(app::RecommendationsView::isAllExpanded(*model));
}

// The figures read as {count, bytes}: the child's 400 lies inside the parent's 1,000, so two
// findings free 1,000, not 1,400.
TEST_F(BrowserModelTest, SelectionFiguresCountAContainedFindingOnce) {
    Finding parent = sampleFinding("parent", FindingCategory::nodeModules, 1'000);
    parent.size.estimatedReclaimableBytes = 1'000;
    Finding child = withContainer(sampleFinding("child", FindingCategory::nodeModules, 400), "parent");
    child.size.estimatedReclaimableBytes = 400;
    const auto model =
        makeModel(std::vector{parent, child, sampleFinding("other", FindingCategory::appCache, 5)});
    EXPECT_EQ(app::selectionFigures(*model), (app::SelectionFigures{0, 0}));
    model->setSelection({parent, child}, true);
    EXPECT_EQ(app::selectionFigures(*model), (app::SelectionFigures{2, 1'000}));
    // Without an estimate a finding frees nothing (it is not unlocked).
    model->setSelection({sampleFinding("other", FindingCategory::appCache, 5)}, true);
    EXPECT_EQ(app::selectionFigures(*model), (app::SelectionFigures{3, 1'000}));
}

}  // namespace
}  // namespace tovra::test
