/*
 * Tests the pure rules that turn cleanup plans, execution reports, history records and protected
 * entries into what the app's pages show and offer. The `item` and `planOf` builders make plans
 * with a fixed creation time, so the countdown and confirm rules get repeatable inputs. The
 * `PageTexts` fixture moves real files into a real home Trash through `SystemTrasher`, so
 * `historyRowTrash` is checked against the file system and not against stubs. Rows for a share use
 * mount tables and scripted answers to tell a share never asked from one that was asked and stayed
 * silent. One test switches the app language and must switch it back to English before other texts
 * are compared.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <tuple>
#include <unistd.h>

#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/TrashedItem.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/model/PathText.hpp"
#include "app/pages/PageRules.hpp"
#include "support/ScriptedAnswers.hpp"
#include "support/TestSupport.hpp"
#include "tests/app/pages/support/PagesFixture.hpp"
#include "tests/app/support/OutsizedText.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;
using app::Countdown;

// Each item gets a fresh random id, and every item has the technical name "build-cache", which is
// what `locationLine` shows for a Docker build cache target.
PlanItem item(std::string findingID, OperationKind operation, std::optional<std::int64_t> bytes,
              Target target) {
    PlanItem planItem;
    planItem.id = Uuid::random();
    planItem.findingID = std::move(findingID);
    planItem.operation = operation;
    planItem.estimatedBytes = bytes;
    planItem.target = std::move(target);
    planItem.technicalName = "build-cache";
    return planItem;
}

CleanupPlan planOf(std::vector<PlanItem> items) {
    CleanupPlan plan;
    // A fixed creation time keeps the countdown cases exact; these cases imply a lifetime of five
    // minutes, since 500 ms after creation leaves 4 min 59.5 s, shown truncated as 4:59.
    plan.createdAt = *parseIso8601("2026-12-14T09:30:00Z");
    plan.expiresAt = plan.createdAt + CleanupPlan::lifetime;
    plan.items = std::move(items);
    return plan;
}

// A countdown reads as expired, minutes, seconds: one millisecond before expiry still shows 0:00
// unexpired, and only the expiry instant itself and later count as expired.
TEST(PageRules, CountdownTruncatesToWholeSecondsAndExpiresAtTheInstantItself) {
    const CleanupPlan plan = planOf({});
    const struct {
        Date now;
        Countdown expected;
    } cases[] = {
        {plan.createdAt + 500ms, {false, 4, 59}},
        {plan.expiresAt - 1s, {false, 0, 1}},
        {plan.expiresAt - 1ms, {false, 0, 0}},
        {plan.expiresAt, {true, 0, 0}},
        {plan.expiresAt + 10s, {true, 0, 0}},
        // A clock set back only lengthens the wait; it never shows a negative value.
        {plan.createdAt - 60s, {false, 6, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::countdown(plan, c.now), c.expected);
    }
}

// An empty plan is never confirmable, even when acknowledged; a plan of Trash moves needs no
// acknowledgement, while adding a Docker image removal makes the plan irreversible and requires
// it.
TEST(PageRules, ConfirmNeedsItemsAndForAnIrreversiblePlanTheAcknowledgement) {
    const auto trash = item("f", OperationKind::moveToTrash, 10, Target::forPath("/x", std::nullopt));
    const auto image = item("d", OperationKind::dockerImageRemove, 10, Target::forDockerImage("sha256:1"));
    EXPECT_FALSE(app::confirmEnabled(planOf({}), true));
    EXPECT_TRUE(app::confirmEnabled(planOf({trash}), false));
    EXPECT_FALSE(app::confirmEnabled(planOf({trash, image}), false));
    EXPECT_TRUE(app::confirmEnabled(planOf({trash, image}), true));
}

// The home folder is abbreviated only as a whole path component: "/home/alice/x" shares the text
// "/home/al" but is not inside it, so it stays in full.
TEST(PageRules, LocationLineAbbreviatesOnlyTheWholeHomeFolder) {
    const std::vector<std::string> home{"/home/al"};
    const struct {
        PlanItem item;
        std::string expected;
    } cases[] = {
        {item("a", OperationKind::moveToTrash, 1, Target::forPath("/home/al/p/node_modules", std::nullopt)),
         "~/p/node_modules"},
        {item("b", OperationKind::moveToTrash, 1, Target::forPath("/home/alice/x", std::nullopt)),
         "/home/alice/x"},
        {item("h", OperationKind::moveToTrash, 1, Target::forPath("/home/al", std::nullopt)), "~"},
        {item("c", OperationKind::dockerImageRemove, 1, Target::forDockerImage("sha256:abc")), "sha256:abc"},
        {item("d", OperationKind::dockerBuildCachePrune, 1, Target::forDockerBuildCache()), "build-cache"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::locationLine(c.item, home).toStdString(), c.expected);
    }
    // The history shows the target in full.
    EXPECT_EQ(app::targetLine(cases[0].item), "/home/al/p/node_modules");

    // An outsized path is cut before it is converted, to what the abbreviated path cut as a value is.
    for (const std::string& path : {"/home/al/" + outsized("p-"), "/data/" + outsized("p-")}) {
        // The home path abbreviates to "~/p-…" and the "/data" path stays unabbreviated; both are
        // too long, so each line must equal the bounded form of its abbreviated text.
        const auto line = app::locationLine(
            item("o", OperationKind::moveToTrash, 1, Target::forPath(path, std::nullopt)), home);
        EXPECT_EQ(line,
                  app::boundedValue(QString::fromStdString(app::PathText::abbreviatingHome(path, home))));
        // The expected prefix depends on which of the two paths is being checked; `isCut` confirms
        // the line starts with it and is cut at `kValueCharacters`.
        EXPECT_TRUE(isCut(line,
                          path.starts_with("/home/al/") ? QStringLiteral("~/p-") : QStringLiteral("/data/p-"),
                          app::kValueCharacters));
    }
}

// The two "two" items add 100 once, "one" adds 50, the item with no estimate adds nothing and the
// Docker item is not a Trash move, giving 100 + 50 = 150.
TEST(PageRules, TrashChipCountsEachFindingsEstimateOnce) {
    // Both items of the two-target finding carry the finding's whole estimate.
    const CleanupPlan plan = planOf({
        item("two", OperationKind::moveToTrash, 100, Target::forPath("/a", std::nullopt)),
        item("two", OperationKind::moveToTrash, 100, Target::forPath("/b", std::nullopt)),
        item("one", OperationKind::moveToTrash, 50, Target::forPath("/c", std::nullopt)),
        item("none", OperationKind::moveToTrash, std::nullopt, Target::forPath("/d", std::nullopt)),
        item("tool", OperationKind::dockerImageRemove, 1000, Target::forDockerImage("sha256:1")),
    });
    EXPECT_EQ(app::trashChipBytes(plan), 150);
}

// Only irreversible actions are compared: the Trash items differ (a and b) yet the acknowledgement
// stays, while a different image, or an added one, drops it.
TEST(PageRules, AcknowledgementSurvivesARebuildOnlyForTheSameIrreversibleActions) {
    const auto trashA = item("a", OperationKind::moveToTrash, 1, Target::forPath("/a", std::nullopt));
    const auto trashB = item("b", OperationKind::moveToTrash, 1, Target::forPath("/b", std::nullopt));
    const auto image1 = item("i", OperationKind::dockerImageRemove, 1, Target::forDockerImage("sha256:1"));
    const auto image2 = item("j", OperationKind::dockerImageRemove, 1, Target::forDockerImage("sha256:2"));
    EXPECT_TRUE(app::keepsAcknowledgement(planOf({trashA, image1}), planOf({trashB, image1})));
    EXPECT_FALSE(app::keepsAcknowledgement(planOf({image1}), planOf({image2})));
    EXPECT_FALSE(app::keepsAcknowledgement(planOf({image1}), planOf({image1, image2})));
}

class PageTexts : public PagesFixture {
protected:
    /// The file "home/work/NAME", made and moved to the home Trash for real, as a history records it.
    [[nodiscard]] ItemResult moved(const std::string& name, ItemStatus status = ItemStatus::succeeded) const {
        // Both tests that use `moved` create `env.home/work` before calling it.
        const std::string path = env.home + "/work/" + name;
        writeFile(path, "x");
        ItemResult result;
        result.item.id = Uuid::random();
        // The identity is taken before the move, so it describes the file as it was;
        // `originalIdentity` copies it the way the executor's record holds it.
        result.item.target = Target::forPath(path, FS::identity(path));
        result.originalIdentity = result.item.target.identity;
        result.status = status;
        // This is a real move into the Trash under `dataHome`; dereferencing the identity relies
        // on `FS::identity` having found the file just written.
        result.trashedPath = SystemTrasher(dataHome).trash(path, *result.originalIdentity).trashedPath;
        return result;
    }

    // The trasher and every `TrashSurvey` in these tests are given this same data home, so they
    // look at the same Trash.
    const std::string dataHome = env.home + "/.local/share";
};

// The items carry only a status, which is all `countLine` and `isPartial` read here.
ExecutionReport reportWith(std::vector<ItemStatus> statuses) {
    ExecutionReport report;
    for (const auto status : statuses) {
        ItemResult result;
        result.status = status;
        report.items.push_back(result);
    }
    return report;
}

// Cancelled items count as neither done, skipped nor failed; "done" is always shown, and skipped
// and failed appear only when nonzero, joined by middle dots: two succeeded, one skipped and two
// failed give "2 done · 1 skipped · 2 failed".
TEST_F(PageTexts, CountLineNamesSkippedAndFailedOnlyWhenThereAreAny) {
    using enum ItemStatus;
    EXPECT_EQ(app::countLine(reportWith({})), QStringLiteral("0 done"));
    EXPECT_EQ(app::countLine(reportWith({cancelled, cancelled})), QStringLiteral("0 done"));
    EXPECT_TRUE(app::isPartial(reportWith({succeeded, cancelled})));
    EXPECT_FALSE(app::isPartial(reportWith({succeeded})));
    EXPECT_EQ(app::countLine(reportWith({succeeded, succeeded, failed, skipped, failed})),
              QStringLiteral("2 done \u00B7 1 skipped \u00B7 2 failed"));
    EXPECT_EQ(app::countLine(reportWith({succeeded, failed})), QStringLiteral("1 done \u00B7 1 failed"));
}

// A loss starts with U+2212 and never an ASCII hyphen; zero counts as no loss and takes '+', and
// an unknown change has its own text.
TEST_F(PageTexts, DeltaUsesTheMinusSignForALossAndPlusOtherwise) {
    EXPECT_EQ(app::deltaText(std::nullopt), QStringLiteral("Change unknown"));
    EXPECT_TRUE(app::deltaText(-2'000'000).startsWith(QStringLiteral("\u2212")));
    EXPECT_FALSE(app::deltaText(-2'000'000).contains(QLatin1Char('-')));
    EXPECT_TRUE(app::deltaText(0).startsWith(QLatin1Char('+')));
    EXPECT_TRUE(app::deltaText(5'000'000).startsWith(QLatin1Char('+')));
}

// Turkish writes a decimal comma, so 1,500,000,000 bytes shows "1,5…" under it and "1.5…" under
// English; switching back before checking keeps the rest of the test in English.
TEST_F(PageTexts, FiguresFollowTheAppsLanguageRatherThanTheSystemLocale) {
    app::L10n::apply(AppLanguage::tr);
    const QString delta = app::deltaText(-1'500'000'000);
    app::L10n::apply(AppLanguage::en);
    EXPECT_TRUE(delta.contains(QStringLiteral("1,5"))) << delta.toStdString();
    EXPECT_TRUE(app::deltaText(-1'500'000'000).contains(QStringLiteral("1.5")));
}

TEST_F(PageTexts, AHistoryRowIsInTheTrashOnlyWhileItsItemIsThereAsRecorded) {
    makeDirs(env.home + "/work");
    // A dangling link: its identity is the link's own, since the target does not exist, and the
    // row still counts as in the Trash.
    ASSERT_EQ(::symlink("/nowhere/at/all", (env.home + "/work/dangling").c_str()), 0);
    ItemResult dangling;
    dangling.item.target =
        Target::forPath(env.home + "/work/dangling", FS::identity(env.home + "/work/dangling"));
    // As the executor records it: a link is put back only by its recorded identity.
    dangling.originalIdentity = dangling.item.target.identity;
    dangling.status = ItemStatus::succeeded;
    dangling.trashedPath = SystemTrasher(dataHome)
                               .trash(env.home + "/work/dangling", *dangling.item.target.identity)
                               .trashedPath;
    ItemResult emptied = moved("emptied");
    ::unlink(emptied.trashedPath->c_str());
    ItemResult outsideTheTrash = moved("outside");
    writeFile(env.home + "/secret", "not trashed");
    // The recorded place exists but lies outside the Trash, so the row reads as gone even though a
    // file is there.
    outsideTheTrash.trashedPath = env.home + "/secret";
    ItemResult fromAnotherPlace = moved("one");
    fromAnotherPlace.item.target.path = env.home + "/work/two";
    ItemResult replaced = moved("replaced");
    // Renaming a new file over the trashed one puts a different file at the recorded place, so its
    // identity no longer matches and the row reads as gone.
    writeFile(*replaced.trashedPath + ".new", "someone else's");
    ::rename((*replaced.trashedPath + ".new").c_str(), replaced.trashedPath->c_str());
    ItemResult noTrashPath = moved("none");
    // Without a recorded Trash place a row has no Trash state at all.
    noTrashPath.trashedPath.reset();
    // A move not yet known is looked for like one that succeeded; not finding it tells nothing.
    ItemResult notYetSeen = moved("notYetSeen", ItemStatus::notYetKnown);
    ::unlink(notYetSeen.trashedPath->c_str());
    // A move not yet known with no recorded place likewise has no Trash state.
    ItemResult notYetKnownNoPlace = moved("notYetKnownNoPlace", ItemStatus::notYetKnown);
    notYetKnownNoPlace.trashedPath.reset();

    HistoryLog history;
    const ItemResult restored = moved("restored");
    // Marking the row restored by its id outweighs its copy still lying in the Trash.
    history.restored[restored.id()] = "/somewhere";
    using State = app::HistoryRowState;
    const std::vector<std::pair<ItemResult, State>> rows{
        {moved("present"), State::inTrash},
        {dangling, State::inTrash},
        {restored, State::restored},
        {moved("skipped", ItemStatus::skipped), State::noTrashState},
        {noTrashPath, State::noTrashState},
        {emptied, State::goneFromTrash},
        {outsideTheTrash, State::goneFromTrash},
        {replaced, State::goneFromTrash},
        // A row's state does not read the info file; putting back does, and refuses this one.
        {fromAnotherPlace, State::inTrash},
        {moved("notYetKnown", ItemStatus::notYetKnown), State::inTrash},
        {notYetSeen, State::noTrashState},
        {notYetKnownNoPlace, State::noTrashState},
    };
    // The survey is built from the data home alone and read with the default look.
    TrashSurvey survey(dataHome);
    for (std::size_t n = 0; n < rows.size(); ++n) {
        EXPECT_EQ(app::historyRowTrash(rows[n].first, history, survey).state, rows[n].second) << n;
    }
    // The path-only check calls the row above in the Trash, while reading its info file finds that
    // it names another place.
    EXPECT_EQ(checkTrashedItem({*fromAnotherPlace.trashedPath, *fromAnotherPlace.item.target.path,
                                fromAnotherPlace.originalIdentity},
                               dataHome)
                  .verdict,
              TrashedItemVerdict::infoNamesAnotherPlace);
}

// A row tells what its survey knows. On the window's thread a survey asks nothing: an item whose Trash
// lies across a share (here a FUSE mount of the table, never mounted) is `checking`, to be read where
// waiting is allowed, and so is an item not found while the data home itself may not answer. Where the
// share was asked and did not answer, the item cannot be checked now, and the row names the share; an
// item the survey found, or found missing on a disk that answers, is told at once wherever it is read.
TEST_F(PageTexts, ARowTellsAShareThatDidNotAnswerFromOneNotAskedAndFromAnItemNotThere) {
    makeDirs(env.home + "/work");
    const ItemResult present = moved("present");
    const ItemResult emptied = moved("emptied");
    ASSERT_EQ(::unlink(emptied.trashedPath->c_str()), 0);
    const std::string share = env.home + "/share";
    ItemResult onShare = present;
    onShare.item.target.path = share + "/cache";
    // The share's item lies in the share's own ".Trash-<euid>" directory, outside the data home.
    onShare.trashedPath = share + "/.Trash-" + std::to_string(::geteuid()) + "/files/cache";
    // A one-line mount table that declares the share a FUSE mount; the directory itself is never
    // mounted.
    const std::string table = "1073741824 27 0:50 / " + share + " rw - fuse.sshfs al@host: rw\n";
    // These answers come from the table alone and never ask the share.
    const auto notAsking = FileSystemAnswers::askingNothing(
        std::make_shared<const std::vector<MountTable::MountEntry>>(MountTable::parseMountInfo(table)));
    ScriptedAsker silent;
    // The scripted asker stays silent for the share, standing for a share that was asked and did
    // not answer.
    silent.replies = {{share, Reply::silent}};
    const auto silentShare = scriptedAnswers(table, silent);

    using State = app::HistoryRowState;
    using Look = app::TrashLook;
    // The share path travels with the state, so the row's text can name the disk.
    const app::HistoryRowTrash cannotCheck{State::cannotCheck, share};
    const struct {
        const char* name;
        const ItemResult& result;
        app::HistoryRowTrash atOnce;
        app::HistoryRowTrash atOnceWithoutDataHome;
        app::HistoryRowTrash mayWait;
        app::HistoryRowTrash shareDidNotAnswer;
    } rows[] = {
        {"present", present, {State::inTrash}, {State::inTrash}, {State::inTrash}, {State::inTrash}},
        {"emptied",
         emptied,
         {State::goneFromTrash},
         {State::checking},
         {State::goneFromTrash},
         {State::goneFromTrash}},
        {"on a share", onShare, {State::checking}, {State::checking}, {State::checking}, cannotCheck},
    };
    for (const auto& row : rows) {
        // Each row is read four ways: at once, at once without the data home, allowed to wait and
        // asking nothing, and allowed to wait where the share is asked and stays silent.
        for (const auto& [look, answers, expected] :
             {std::tuple{Look::atOnce, notAsking, row.atOnce},
              std::tuple{Look::atOnceWithoutDataHome, notAsking, row.atOnceWithoutDataHome},
              std::tuple{Look::mayWait, notAsking, row.mayWait},
              std::tuple{Look::mayWait, silentShare, row.shareDidNotAnswer}}) {
            TrashSurvey survey(dataHome, nullptr, {}, answers.get());
            EXPECT_EQ(app::historyRowTrash(row.result, HistoryLog::empty(), survey, look), expected)
                << row.name << " " << static_cast<int>(look) << (answers == silentShare ? " asked" : "");
        }
    }
    // Only a row that cannot be checked says why, naming the disk in full.
    EXPECT_EQ(app::cannotCheckLine(cannotCheck),
              QString::fromStdString("Cannot be checked now: the disk at \u201C" + share +
                                     "\u201D did not answer"));
    // Any state other than cannot-check yields an empty line, so rows that are gone or still
    // checking carry no reason.
    EXPECT_EQ(app::cannotCheckLine({State::goneFromTrash}), QString());
    EXPECT_EQ(app::cannotCheckLine({State::checking}), QString());
    // A mount point whose names are written right to left is shown in place, as paths are.
    const std::string rightToLeft = "/media/\u0642\u0631\u0635/\u0646\u0633\u062E";
    // The shown form must differ from the raw right-to-left path, and the line must contain the
    // shown form, just as path lines do.
    const QString shown = app::PathText::shownWholePath(rightToLeft);
    ASSERT_NE(shown, QString::fromStdString(rightToLeft));
    EXPECT_TRUE(app::cannotCheckLine({State::cannotCheck, rightToLeft}).contains(shown));
}

// Show and put back are offered only in the Trash, whether the move succeeded or is not yet known;
// a gone row sets the second flag, only a Docker action that succeeded sets the third, and a
// checking row sets the fourth.
TEST(PageRules, OnlyARowInTheTrashOffersShowAndPutBackAndOnlyARunDockerActionIsIrreversible) {
    using State = app::HistoryRowState;
    using Action = app::HistoryAction;
    using Shows = app::HistoryRowShows;
    const std::vector<Action> both{Action::showInTrash, Action::putBack};
    const struct {
        OperationKind operation;
        ItemStatus status;
        State state;
        Shows expected;
    } cases[] = {
        {OperationKind::moveToTrash, ItemStatus::succeeded, State::inTrash, {both, false, false}},
        {OperationKind::moveToTrash, ItemStatus::succeeded, State::goneFromTrash, {{}, true, false}},
        {OperationKind::moveToTrash, ItemStatus::succeeded, State::restored, {{}, false, false}},
        {OperationKind::moveToTrash, ItemStatus::succeeded, State::checking, {{}, false, false, true}},
        // Why it cannot be checked is told in the row's text; nothing is offered meanwhile.
        {OperationKind::moveToTrash, ItemStatus::succeeded, State::cannotCheck, {{}, false, false, false}},
        {OperationKind::moveToTrash, ItemStatus::notYetKnown, State::cannotCheck, {{}, false, false, false}},
        {OperationKind::moveToTrash, ItemStatus::cancelled, State::noTrashState, {{}, false, false}},
        {OperationKind::moveToTrash, ItemStatus::notYetKnown, State::inTrash, {both, false, false}},
        {OperationKind::moveToTrash, ItemStatus::notYetKnown, State::noTrashState, {{}, false, false}},
        {OperationKind::dockerImageRemove, ItemStatus::succeeded, State::noTrashState, {{}, false, true}},
        {OperationKind::dockerBuildCachePrune, ItemStatus::succeeded, State::noTrashState, {{}, false, true}},
        {OperationKind::dockerImageRemove, ItemStatus::skipped, State::noTrashState, {{}, false, false}},
        {OperationKind::dockerImageRemove, ItemStatus::failed, State::noTrashState, {{}, false, false}},
    };
    for (const auto& c : cases) {
        ItemResult result;
        result.item.operation = c.operation;
        result.status = c.status;
        // The stored texts of the operation and the status name the failing case.
        EXPECT_EQ(app::historyRowShows(result, c.state), c.expected)
            << storedText(c.operation) << " " << storedText(c.status);
    }
}

// A "path:" prefix is dropped, while "rule:" stays with the home abbreviated after it; a project
// outside the whole home folder is left alone, a known category is translated, and an unknown one
// falls back to its "category." key.
TEST_F(PageTexts, ProtectedLabelsDropThePathPrefixAndAbbreviateTheWholeHome) {
    const std::vector<std::string> home{"/home/al"};
    using Kind = ProtectedEntry::Kind;
    const struct {
        Kind kind;
        std::string value;
        QString expected;
    } cases[] = {
        {Kind::target, "path:/home/al/p", QStringLiteral("~/p")},
        {Kind::target, "rule:/home/al/p", QStringLiteral("rule:~/p")},
        {Kind::project, "/home/alice", QStringLiteral("/home/alice")},
        {Kind::target, "docker-image:sha256:1", QStringLiteral("docker-image:sha256:1")},
        {Kind::category, "nodeModules", app::L10n::text(QStringLiteral("category.nodeModules"))},
        {Kind::category, "noSuchCategory", QStringLiteral("category.noSuchCategory")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::protectedEntryLabel(ProtectedEntry{c.kind, c.value, {}}, home), c.expected) << c.value;
    }
}

// In-use, permission-denied and uncertain findings are kept in their input order, while
// user-protected and verified-inactive ones are left out.
TEST(PageRules, BusyListKeepsInUseUncertainAndUnreadableInOrder) {
    std::vector<Finding> findings;
    for (const auto& [id, state] : {std::pair{"a", ProtectionState::inUse},
                                    {"b", ProtectionState::userProtected},
                                    {"c", ProtectionState::permissionDenied},
                                    {"d", ProtectionState::inactiveVerified},
                                    {"e", ProtectionState::usageUncertain}}) {
        Finding finding = sampleFinding(id);
        finding.protection = state;
        findings.push_back(finding);
    }
    std::vector<std::string> ids;
    for (const auto& finding : app::busyFindings(findings)) {
        ids.push_back(finding.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "e"}));
}

}  // namespace
}  // namespace tovra::test
