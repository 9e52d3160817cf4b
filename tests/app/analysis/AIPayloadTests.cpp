/*
 * Checks how AIPayload::make turns a Finding into the record sent for analysis: what it reports
 * about the path on disk (file count, child names, extension tallies), how it replaces home
 * folders with "~", how it cuts outsized texts, and which running apps and known facts it adds. It
 * also checks that compactJSON and previewJSON encode the same JSON. Most tests share one home
 * tree that AIPayloadHome builds once per suite, while the AIPayloadRules tests use a home path
 * that need not exist. The share test mounts real file systems and skips itself where it cannot.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <stop_token>

#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "app/analysis/AIPayload.hpp"
#include "support/FileFixtures.hpp"
#include "support/JsonTestSupport.hpp"
#include "support/OwnDevice.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"
#include "tests/app/support/OutsizedText.hpp"

namespace tovra::app {
namespace {

using Texts = std::vector<std::string>;

// Builds a finding whose single target is the given path, with an unknown data class and uncertain
// usage; id, title and technical name are fixed, so each test changes only the members it checks.
Finding findingAt(const std::string& path) {
    Finding finding;
    finding.id = "files:" + path;
    finding.category = FindingCategory::appCache;
    finding.title = LocalizedText{"category.appCache", {}};
    finding.technicalName = "cache";
    finding.targets = {Target::forPath(path, std::nullopt)};
    finding.dataClass = DataClass::unknown;
    finding.protection = ProtectionState::usageUncertain;
    return finding;
}

// Creates an empty file without writing to it, which keeps building the 5,010-file folder quick; a
// failed open fails the calling test and reports the path.
void touch(const std::string& path) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

/// One home folder for every payload test, built once: it holds 5,010 files.
class AIPayloadHome : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so every test reads the same tree. Each folder is
    // shaped for one check: proj/big passes the file limit, proj/many has more extensions than are
    // listed, and node_modules has more children than are listed. The links, the FIFO and the
    // locked folder check what is looked at without following or opening it.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<test::TempDir>();
        home_ = *dir_ / "home";
        const std::string& h = home_;
        test::writeFile(h + "/Downloads/Installer.X.DMG", "dmg");
        test::makeDirs(h + "/proj/big");
        // Even numbers get .js and odd ones .MAP, 2,505 of each, so the tallies show both,
        // lowercased.
        for (int i = 0; i < 5010; ++i) {
            touch(h + "/proj/big/f" + std::to_string(i) + (i % 2 == 0 ? ".js" : ".MAP"));
        }
        // Three names with no extension (a plain name, a dot file and a trailing dot) and one
        // upper-case one: expected as "(none): 3" and "txt: 1".
        for (const char* name : {"Makefile", ".bashrc", "file.", "notes.TXT"}) {
            test::writeFile(h + "/proj/plain/" + name, "x");
        }
        test::makeDirs(h + "/proj/many");
        // Extension ek gets 14 - k files: e1 has 13, e12 has 2 and e13 has 1, 91 files in all.
        for (int k = 1; k <= 13; ++k) {
            for (int n = 0; n < 14 - k; ++n) {
                touch(h + "/proj/many/f" + std::to_string(n) + ".e" + std::to_string(k));
            }
        }
        test::makeDirs(h + "/proj/node_modules");
        for (int i = 0; i < 55; ++i) {
            // Zero-padding to two digits makes name order match number order, so the first forty
            // names are pkg00 to pkg39.
            test::makeDirs(h + "/proj/node_modules/pkg" + std::string(i < 10 ? "0" : "") + std::to_string(i));
        }
        test::writeFile(h + "/.cache/tool/ok.json", "{}");
        // A name with a byte that is not valid UTF-8, expected back with the replacement sequence
        // in its place.
        test::writeFile(h + "/.cache/tool/caf\xe9.json", "{}");
        test::writeFile(h + "/src/main.c", "int main;");
        test::makeLink(h + "/proj/plain", h + "/linkdir");
        test::makeLink(h + "/proj/many", h + "/cache.link");
        ASSERT_EQ(::mkfifo((h + "/pipe.fifo").c_str(), 0644), 0);
        test::writeFile(h + "/Library/Caches/locked/a.db", "x");
        // Mode 0 takes every permission off the folder; only an unprivileged process is kept out
        // of it, which is why its test runs that way.
        test::changeMode(h + "/Library/Caches/locked", 0);
    }
    // Releases the shared temporary folder once the suite's last test is done.
    static void TearDownTestSuite() { dir_.reset(); }

    // Describes a path given relative to the shared home, with that home as the only home and an
    // empty process table; an empty relative path names the home itself.
    static AIPayload payloadOf(const std::string& relative, std::stop_token stop = {}) {
        return AIPayload::make(findingAt(home_ + relative), "en", {home_}, {}, stop);
    }

    // Static, so SetUpTestSuite fills them once for every test of the suite; home_ is the home
    // folder inside the temporary folder.
    static inline std::unique_ptr<test::TempDir> dir_;
    static inline std::string home_;
};

TEST_F(AIPayloadHome, DescribesWhatLiesAtThePath) {
    struct Row {
        const char* relative;
        std::optional<std::int64_t> fileCount;
        Texts childNames;
        Texts extensions;
    };
    // A file gets no count and only its lowercased last extension. A folder gets its file count
    // and a tally of extensions, most files first and at most twelve, so e13 with one file drops
    // out of /proj/many. Only the hidden folder under the home lists child names. A missing path
    // still yields the extension of its name.
    const Row rows[] = {
        {"/Downloads/Installer.X.DMG", std::nullopt, {}, {"dmg"}},
        {"/proj/plain", 4, {}, {"(none): 3", "txt: 1"}},
        {"/proj/many",
         91,
         {},
         {"e1: 13", "e2: 12", "e3: 11", "e4: 10", "e5: 9", "e6: 8", "e7: 7", "e8: 6", "e9: 5", "e10: 4",
          "e11: 3", "e12: 2"}},
        {"/.cache/tool", 2, {"caf\xef\xbf\xbd.json", "ok.json"}, {"json: 2"}},
        {"/src", 1, {}, {"c: 1"}},
        // lstat only: a link to a folder is a file of its own name, and a FIFO is never opened.
        {"/linkdir", std::nullopt, {}, {}},
        {"/cache.link", std::nullopt, {}, {"link"}},
        {"/pipe.fifo", std::nullopt, {}, {"fifo"}},
        {"/gone.tar.gz", std::nullopt, {}, {"gz"}},
    };
    for (const auto& row : rows) {
        const AIPayload payload = payloadOf(row.relative);
        EXPECT_EQ(payload.fileCount, row.fileCount) << row.relative;
        EXPECT_EQ(payload.childNames, row.childNames) << row.relative;
        EXPECT_EQ(payload.extensions, row.extensions) << row.relative;
        // The home prefix comes back as "~" whatever lies at the path.
        EXPECT_EQ(payload.path, std::string("~") + row.relative);
    }
}

TEST_F(AIPayloadHome, AFindingNamedByTheRealPathOfALinkedHomeIsDescribedFromTheHome) {
    // $HOME is a link to the real home, and the scan names the finding by the real path.
    const std::string link = *dir_ / "link-home";
    test::makeLink(home_, link);
    Finding finding = findingAt(home_ + "/.cache/tool");
    finding.evidence = {{"evidence.node.packageJson", {link + "/.cache"}}};
    // Both the link and the real home are passed as homes; the evidence names the link form, yet
    // it comes out as "~/.cache" just as the path does.
    const AIPayload payload = AIPayload::make(finding, "en", {link, home_}, {});
    EXPECT_EQ(payload.path, "~/.cache/tool");
    // A hidden folder of the home, whichever form names it: its names are listed.
    EXPECT_EQ(payload.childNames, (Texts{"caf\xef\xbf\xbd.json", "ok.json"}));
    EXPECT_EQ(payload.knownFacts, Texts{"Node project with a package.json at ~/.cache."});
    // Neither form of the home may appear anywhere in the sent body, not only in the path.
    const std::string body = payload.compactJSON().value();
    EXPECT_EQ(body.find(home_), std::string::npos) << body;
    EXPECT_EQ(body.find(link), std::string::npos) << body;
}

TEST_F(AIPayloadHome, TheWalkEndsAtTheFileLimitOrWhenAsked) {
    // 5,010 files lie in the folder but the walk stops at 5,000, and the extension tallies add up
    // to exactly the files counted.
    const AIPayload payload = payloadOf("/proj/big");
    EXPECT_EQ(payload.fileCount, 5000);
    std::int64_t counted = 0;
    for (const auto& text : payload.extensions) {
        const auto colon = text.find(": ");
        ASSERT_NE(colon, std::string::npos) << text;
        EXPECT_TRUE(text.starts_with("js: ") || text.starts_with("map: ")) << text;
        counted += std::stoll(text.substr(colon + 2));
    }
    EXPECT_EQ(counted, 5000);

    // A stop requested before make is called leaves a count of zero and no tallies, not an absent
    // count.
    std::stop_source stop;
    stop.request_stop();
    const AIPayload stopped = payloadOf("/proj/big", stop.get_token());
    EXPECT_EQ(stopped.fileCount, 0);
    EXPECT_TRUE(stopped.extensions.empty());
}

TEST_F(AIPayloadHome, ListsAtMostFortyChildNamesInOrder) {
    // 55 package folders but only the first forty names, sorted; they hold no files, so the count
    // is zero, not absent.
    const AIPayload payload = payloadOf("/proj/node_modules");
    ASSERT_EQ(payload.childNames.size(), 40u);
    EXPECT_EQ(payload.childNames.front(), "pkg00");
    EXPECT_EQ(payload.childNames.back(), "pkg39");
    EXPECT_EQ(payload.fileCount, 0);
}

TEST_F(AIPayloadHome, AFolderItCannotReadLeavesItsMembersEmpty) {
    (void)Localizer::shared();  // the child may not reach the resource bundle
    const auto json =
        test::runUnprivileged([] { return payloadOf("/Library/Caches/locked").compactJSON().value_or(""); });
    ASSERT_TRUE(json);
    const auto payload = json::decodeDocument<AIPayload>(*json);
    ASSERT_TRUE(payload);
    // An unreadable folder counts zero files with empty lists, not an absent count as for a file.
    EXPECT_EQ(payload->fileCount, 0);
    EXPECT_TRUE(payload->childNames.empty());
    EXPECT_TRUE(payload->extensions.empty());
    EXPECT_EQ(payload->path, "~/Library/Caches/locked");
}

TEST_F(AIPayloadHome, TheHomeFolderItselfIsSentAsATilde) {
    // The home itself is sent as "~" and its names are not listed, as the rules table also expects
    // for /home/al.
    const AIPayload payload = payloadOf("");
    EXPECT_EQ(payload.path, "~");
    EXPECT_TRUE(payload.childNames.empty());

    Finding docker = findingAt("");
    // A target with no path, here a Docker image, gives an empty path, no count and no extensions.
    docker.targets = {Target::forDockerImage("sha256:abc")};
    const AIPayload noPath = AIPayload::make(docker, "en", {home_}, {});
    EXPECT_EQ(noPath.path, "");
    EXPECT_EQ(noPath.fileCount, std::nullopt);
    EXPECT_TRUE(noPath.extensions.empty());
}

TEST_F(AIPayloadHome, TheHomeFolderNeverLeavesInTheFindingsTexts) {
    const std::string& h = home_;
    // Makes a finding under the home whose technical name is the last component of the relative
    // path and whose evidence carries absolute paths.
    const auto finding = [&](const std::string& relative, std::vector<LocalizedText> evidence) {
        Finding made = findingAt(h + relative);
        made.technicalName = FS::lastPathComponent(relative);
        made.evidence = std::move(evidence);
        return made;
    };
    // What the adapters write: evidence with the project's or the image's absolute path in it.
    Finding node = finding("/proj/app/node_modules", {{"evidence.node.packageJson", {h + "/proj/app"}}});
    node.owner = "app";
    Finding docker = finding("/.docker/desktop/vms/0/data/Docker.raw",
                             {{"evidence.docker.path", {h + "/.docker/desktop/vms/0/data/Docker.raw"}}});
    docker.owner = "Docker Desktop";
    Finding unity = finding("/Games/Space/Library", {{"evidence.unity.project", {h + "/Games/Space"}},
                                                     {"evidence.unity.libraryMarkers", {"ArtifactDB"}}});
    // Evidence that is the home itself becomes a bare "~".
    Finding dotnet = finding("/src/Api/obj", {{"evidence.dotnet.project", {h}}});
    // And everything else that goes out as text: the title, the owner, the technical name, the details,
    // the uncertainty and the usage.
    Finding elsewhere = finding("/x", {});
    // Home paths are put into every other text member: the title and uncertainty arguments, the
    // owner, the technical name, a detail value and the usage reason; each must come back with
    // "~".
    elsewhere.title = LocalizedText{"Files of %@", {h + "/x"}};
    elsewhere.owner = "(" + h + ")";
    elsewhere.technicalName = h + "/x";
    elsewhere.details = {{{"Location", {}}, h + "/x/y"}};
    elsewhere.uncertainty = {{"Used by %@?", {"'" + h + "/z'"}}};
    elsewhere.protectionReason = LocalizedText{"Open in %@", {h}};

    for (const Finding& each : {node, docker, unity, dotnet, elsewhere}) {
        const AIPayload payload = AIPayload::make(each, "en", {h}, {});
        const std::string body = payload.compactJSON().value();
        // The home may appear nowhere in the body, whichever member carried it.
        EXPECT_EQ(body.find(h), std::string::npos) << body;
        // The preview is read back from the same bytes.
        EXPECT_EQ(json::Json::parse(payload.previewJSON()), json::Json::parse(body));
    }
    EXPECT_EQ(AIPayload::make(node, "en", {h}, {}).knownFacts,
              Texts{"Node project with a package.json at ~/proj/app."});
    EXPECT_EQ(AIPayload::make(dotnet, "en", {h}, {}).knownFacts, Texts{".NET project at ~."});
    const AIPayload other = AIPayload::make(elsewhere, "en", {h}, {});
    EXPECT_EQ(other.title, "Files of ~/x");
    EXPECT_EQ(other.owner, "(~)");
    EXPECT_EQ(other.technicalName, "~/x");
    // This finding has no evidence, so its facts run uncertainty, details, usage, each with its
    // prefix.
    EXPECT_EQ(other.knownFacts, (Texts{"Uncertain: Used by '~/z'?", "Location: ~/x/y", "Usage: Open in ~"}));

    // A finding outside the home folder is named in full, as the consent texts say.
    Finding outside = findingAt("/srv/cache/app");
    outside.evidence = {{"evidence.node.packageJson", {"/srv/cache"}}};
    const AIPayload far = AIPayload::make(outside, "en", {h}, {});
    EXPECT_EQ(far.path, "/srv/cache/app");
    EXPECT_EQ(far.knownFacts, Texts{"Node project with a package.json at /srv/cache."});
}

// A folder named with a right-to-left override turns the rest of its line around, and so would a child
// name; a line separator breaks the member's line. The preview writes each such character as its JSON
// escape: one member per line, each in its order, and the same JSON as the body. A Hebrew name stays.
TEST_F(AIPayloadHome, ThePreviewShowsBidirectionalControlsAndLineBreakersAsEscapes) {
    // The override sits in a folder of the path and in a child name; the name is listed because
    // the folder is a node_modules.
    const std::string folder = home_ + "/bidi/\u202Ekeep/node_modules";
    test::makeDirs(folder + "/thesis-final\u202Evkm.docx");
    Finding finding = findingAt(folder);
    finding.title = LocalizedText{"report\u2028two\u2069", {}};
    finding.technicalName = "x\x7Fy\u0085z\u200F";
    finding.owner = "\u05E9\u05DC\u05D5\u05DD \u061C";
    const AIPayload payload = AIPayload::make(finding, "en", {home_}, {});
    ASSERT_EQ(payload.childNames, Texts{"thesis-final\u202Evkm.docx"});
    const std::string preview = payload.previewJSON();

    // Each member must appear escaped with lowercase hex, while the Hebrew letters of the owner
    // stay as raw UTF-8 and only the mark after them is escaped.
    for (const char* member :
         {R"("path": "~/bidi/\u202ekeep/node_modules")", R"("thesis-final\u202evkm.docx")",
          R"("title": "report\u2028two\u2069")", R"("technicalName": "x\u007fy\u0085z\u200f")",
          "\"owner\": \"\u05E9\u05DC\u05D5\u05DD \\u061c\""}) {
        EXPECT_NE(preview.find(member), std::string::npos) << member << " in " << preview;
    }
    // None of the control or line-breaking characters may stand raw in the preview.
    for (const char* character : {"\u202E", "\u2069", "\u200F", "\u061C", "\u2028", "\x7F", "\u0085"}) {
        EXPECT_EQ(preview.find(character), std::string::npos) << preview;
    }
    // The escapes change only how the preview is written: parsed, it equals the body.
    EXPECT_EQ(json::Json::parse(preview), json::Json::parse(payload.compactJSON().value()));
}

TEST(AIPayloadRules, ThePreviewAndTheBodyAreOneEncoding) {
    // Malformed bytes in a finding's texts become U+FFFD: the body can be sent and the preview shows it.
    Finding finding = findingAt("/nowhere/caf\xe9");
    finding.technicalName = "caf\xe9";
    finding.owner = "x\xff";
    finding.details = {{{"Tool", {}}, "v\xc3"}};
    // The home /home/al does not contain the path, so nothing here is replaced with "~".
    const AIPayload payload = AIPayload::make(finding, "en", {"/home/al"}, {});
    const std::optional<std::string> body = payload.compactJSON();
    ASSERT_TRUE(body);
    EXPECT_NE(body->find("caf\xef\xbf\xbd"), std::string::npos) << *body;
    EXPECT_EQ(json::Json::parse(payload.previewJSON()), json::Json::parse(*body));

    // A payload made by hand with a malformed byte has no body, and no preview.
    AIPayload malformed = payload;
    malformed.title = "\xff";
    EXPECT_EQ(malformed.compactJSON(), std::nullopt);
    EXPECT_EQ(malformed.previewJSON(), "");
}

TEST(AIPayloadRules, OutsizedTextsAreCutAsTheViewsCutThemSoThePreviewCanShowTheBody) {
    // A name read from a scanned file can be a megabyte; the preview lays out every member it sends.
    const std::string huge(1'000'000, 'x');
    Finding finding = findingAt("/nowhere");
    finding.title = LocalizedText{"Files of %@", {huge}};
    finding.technicalName = huge;
    finding.evidence = {{"evidence %@", {huge}}};
    finding.uncertainty = {{"doubt %@", {huge}}};
    finding.details = {{{"Name", {}}, huge}};
    ProcessInfoSnapshot app;
    app.bundleID = "org.x" + huge;
    const ProcessTable table{.processes = {app}};
    finding.owner = "org.x" + huge;
    // The owner equals the bundle ID of the one process, so the running app is matched and its cut
    // can be checked.
    const AIPayload payload = AIPayload::make(finding, "en", {"/home/al"}, table);

    // Counts code points, not UTF-8 bytes, by converting through Qt to UCS-4.
    const auto characters = [](const std::string& text) {
        return QString::fromStdString(text).toUcs4().size();
    };
    // Name members are cut to 1,000 code points, the last of them being the ellipsis.
    for (const std::string* name : {&payload.title, &payload.technicalName, &payload.owner}) {
        EXPECT_EQ(characters(*name), 1000);
        EXPECT_TRUE(name->ends_with("\u2026")) << name->substr(name->size() - 10);
    }
    ASSERT_EQ(payload.runningApps.size(), 1u);
    EXPECT_EQ(characters(payload.runningApps.front()), 1000);
    // Facts are cut at 4,096 code points. The three facts are the evidence, the uncertainty and
    // the detail, in that order, so the second carries the "Uncertain: " prefix before the cut.
    ASSERT_EQ(payload.knownFacts.size(), 3u);
    for (const std::string& fact : payload.knownFacts) {
        EXPECT_EQ(characters(fact), 4096) << fact.substr(0, 20);
    }
    EXPECT_TRUE(payload.knownFacts[1].starts_with("Uncertain: doubt x"));
    EXPECT_EQ(json::Json::parse(payload.previewJSON()), json::Json::parse(payload.compactJSON().value()));
}

// A path read from a stored session can be any length (no system names it, so it is no directory): it is
// cut as a value and its extension as a name, as the other members are, and the preview shows the body.
TEST(AIPayloadRules, AnOutsizedPathIsCutAsAValueAndItsExtensionAsAName) {
    const auto characters = [](const std::string& text) {
        return QString::fromStdString(text).toUcs4().size();
    };
    const std::string folder(100'000, 'd');
    const std::string extension(100'000, 'E');
    // Each row pairs a path with the start of its cut form: the home is replaced with "~" before
    // the cut, and in the last row the extension keeps its case inside the path.
    const std::pair<std::string, std::string> rows[] = {
        {"/srv/" + folder + "/file." + extension, "/srv/ddd"},
        {"/home/al/" + folder + "/file." + extension, "~/ddd"},
        {"/home/al/file." + extension, "~/file.EEE"},
    };
    for (const auto& [path, start] : rows) {
        const AIPayload payload = AIPayload::make(findingAt(path), "en", {"/home/al"}, {});
        EXPECT_EQ(characters(payload.path), 4096) << start;
        EXPECT_TRUE(payload.path.starts_with(start)) << payload.path.substr(0, 20);
        EXPECT_TRUE(payload.path.ends_with("\u2026")) << start;
        ASSERT_EQ(payload.extensions.size(), 1u) << start;
        // The extension member is lowercased and cut as a name, to 1,000 code points.
        EXPECT_EQ(characters(payload.extensions.front()), 1000) << start;
        EXPECT_TRUE(payload.extensions.front().starts_with("eee")) << start;
        EXPECT_TRUE(payload.extensions.front().ends_with("\u2026")) << start;
        EXPECT_EQ(json::Json::parse(payload.previewJSON()), json::Json::parse(payload.compactJSON().value()));
    }

    // A letter with a stack of marks keeps 30 of them, in every member.
    const std::string zalgo = test::stackedMarks("z");
    const std::string thirty = test::stackedMarks("z", "\xCC\x81", 30);
    Finding finding = findingAt("/srv/" + zalgo + "." + zalgo);
    finding.technicalName = zalgo;
    finding.evidence = {{zalgo, {}}};
    const AIPayload payload = AIPayload::make(finding, "en", {"/home/al"}, {});
    EXPECT_EQ(payload.technicalName, thirty + "\u2026");
    // The name and the extension in the path are cut separately, so an ellipsis appears before the
    // dot and another at the end.
    EXPECT_EQ(payload.path, "/srv/" + thirty + "\u2026." + thirty + "\u2026");
    EXPECT_EQ(payload.extensions, Texts{thirty + "\u2026"});
    EXPECT_EQ(payload.knownFacts, Texts{thirty + "\u2026"});
}

TEST(AIPayloadRules, ChildNamesAreListedForBuildOutputsAndTheHomeLibraryOrHiddenFolders) {
    struct Row {
        const char* path;
        bool expected;
    };
    // Build-output names count anywhere and only in their exact case (obj but not Obj). Library
    // and hidden folders count only inside a home, and a home named /home/al does not cover
    // /home/alice. The home itself is not listed.
    const Row rows[] = {
        {"/opt/web/node_modules", true},
        {"/home/al/src", false},
        {"/home/al/Library/Caches/x", true},
        {"/home/al/.cache/x", true},
        {"/home/al/.next", true},
        {"/home/al/app/obj", true},
        {"/home/al/app/Obj", false},
        {"/home/al/app/DerivedData", true},
        {"/srv/Library/x", false},
        {"/srv/.hidden", false},
        {"/home/al", false},
        {"/home/alice/.cache", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(AIPayload::shouldListChildren(row.path, {"/home/al"}), row.expected) << row.path;
    }
    // A home reached through a link: its real path counts as the home too.
    const Row linked[] = {
        {"/data/al/.cache/x", true}, {"/data/al/Library/Caches/x", true}, {"/home/al/.cache/x", true},
        {"/data/al/src", false},     {"/data/alice/.cache", false},
    };
    for (const auto& row : linked) {
        EXPECT_EQ(AIPayload::shouldListChildren(row.path, {"/home/al", "/data/al"}), row.expected)
            << row.path;
    }
}

TEST(AIPayloadRules, OwnerWordsSplitAtAnythingButLettersAndNumbers) {
    // Splits at every character that is not a Unicode letter or digit; dots, dashes, underscores,
    // spaces and middle dots only separate, and a text with no letters or digits gives no words.
    EXPECT_EQ(ownerWords("Docker Desktop"), (Texts{"Docker", "Desktop"}));
    EXPECT_EQ(ownerWords("--Xcode.app"), (Texts{"Xcode", "app"}));
    EXPECT_EQ(ownerWords("İstanbul_Çay 2"), (Texts{"İstanbul", "Çay", "2"}));
    EXPECT_EQ(ownerWords(" ·· "), Texts{});
    EXPECT_EQ(ownerWords(""), Texts{});
}

TEST(AIPayloadRules, RunningAppsMatchTheOwnersFirstWord) {
    // Four bundle IDs, one repeated and one in upper case, plus a process that has only an
    // executable path.
    ProcessTable table;
    for (const char* id : {"com.docker.docker", "COM.DOCKER.Helper", "com.docker.docker", "org.gnome.Maps"}) {
        ProcessInfoSnapshot process;
        process.bundleID = id;
        table.processes.push_back(process);
    }
    ProcessInfoSnapshot withoutID;
    withoutID.executablePath = "/usr/bin/docker";
    table.processes.push_back(withoutID);
    struct Row {
        std::optional<std::string> owner;
        Texts expected;
    };
    // The owner's first word is matched against bundle IDs without regard to case. The duplicate
    // appears once and the list is sorted byte-wise, so the upper-case ID comes first. A leading
    // ellipsis is not a word, the process with no bundle ID never matches, and no owner gives no
    // apps.
    const Row rows[] = {
        {"Docker Desktop", {"COM.DOCKER.Helper", "com.docker.docker"}},
        {"…Docker", {"COM.DOCKER.Helper", "com.docker.docker"}},
        {"GNOME Maps", {"org.gnome.Maps"}},
        {"VS Code", {}},
        {std::nullopt, {}},
    };
    for (const auto& row : rows) {
        Finding finding = findingAt("/nowhere");
        finding.owner = row.owner;
        EXPECT_EQ(AIPayload::make(finding, "en", {"/home/al"}, table).runningApps, row.expected)
            << row.owner.value_or("(none)");
    }
}

TEST(AIPayloadRules, KnownFactsAreCutAtTwelveInTheirOrder) {
    Finding finding = findingAt("/nowhere");
    for (int i = 0; i < 5; ++i) {
        finding.evidence.push_back({"evidence " + std::to_string(i), {}});
    }
    for (int i = 0; i < 4; ++i) {
        finding.uncertainty.push_back({"doubt " + std::to_string(i), {}});
    }
    for (int i = 0; i < 6; ++i) {
        finding.details.push_back({{"label " + std::to_string(i), {}}, "value"});
    }
    finding.protectionReason = LocalizedText{"busy", {}};
    // Facts go evidence, uncertainty, details, usage; 5 + 4 + 6 + 1 would make 16, so the list
    // stops after three details and the usage is dropped.
    EXPECT_EQ(AIPayload::make(finding, "en", {"/home/al"}, {}).knownFacts,
              (Texts{"evidence 0", "evidence 1", "evidence 2", "evidence 3", "evidence 4",
                     "Uncertain: doubt 0", "Uncertain: doubt 1", "Uncertain: doubt 2", "Uncertain: doubt 3",
                     "label 0: value", "label 1: value", "label 2: value"}));

    finding.evidence.resize(1);
    finding.uncertainty.clear();
    finding.details.resize(1);
    // With one evidence, no uncertainty and one detail there is room, so the usage fact appears
    // with its prefix.
    EXPECT_EQ(AIPayload::make(finding, "en", {"/home/al"}, {}).knownFacts,
              (Texts{"evidence 0", "label 0: value", "Usage: busy"}));
}

TEST(AIPayloadRules, TheRecordAndItsJSONForm) {
    Finding finding = findingAt("/nowhere");
    // 2^53 + 1 is the first integer a double cannot hold, so the body must write it digit for
    // digit as 9007199254740993.
    finding.size.logicalBytes = (std::int64_t{1} << 53) + 1;
    finding.lastModified = test::at("2026-03-01T10:15:30Z");
    finding.owner = "Tovra";
    AIPayload payload = AIPayload::make(finding, "tr", {"/home/al"}, {});
    EXPECT_EQ(payload.sizeBytes, (std::int64_t{1} << 53) + 1);
    EXPECT_EQ(payload.logicalBytes, payload.sizeBytes);
    EXPECT_EQ(payload.lastModified, "2026-03-01T10:15:30Z");
    EXPECT_EQ(payload.language, "tr");
    EXPECT_EQ(payload.category, "appCache");
    EXPECT_EQ(payload.dataClass, "unknown");
    EXPECT_EQ(payload.protection, "usageUncertain");

    const std::string sent = payload.compactJSON().value();
    EXPECT_NE(sent.find("\"sizeBytes\":9007199254740993"), std::string::npos) << sent;
    // The body is compact, on a single line.
    EXPECT_EQ(sent.find('\n'), std::string::npos);
    EXPECT_EQ(json::decodeDocument<AIPayload>(sent), payload);

    // Absent numbers are left out; lists and texts are always there.
    payload.sizeBytes.reset();
    payload.logicalBytes.reset();
    const json::Json encoded = json::encode(payload);
    EXPECT_EQ(test::keysOf(encoded),
              (std::set<std::string>{"category", "childNames", "dataClass", "extensions", "knownFacts",
                                     "language", "lastModified", "owner", "path", "protection", "runningApps",
                                     "technicalName", "title"}));
    json::Json withNull = encoded;
    // A null fileCount decodes as absent, while a missing title fails the decode.
    withNull["fileCount"] = nullptr;
    EXPECT_EQ(json::decode<AIPayload>(withNull), payload);
    json::Json withoutTitle = encoded;
    withoutTitle.erase("title");
    EXPECT_FALSE(json::decodeDocument<AIPayload>(withoutTitle.dump()));

    // sizeBytes takes allocatedBytes first, then estimatedReclaimableBytes; above, logicalBytes
    // was used because it was the only size set.
    finding.size = {};
    finding.size.allocatedBytes = 10;
    finding.size.estimatedReclaimableBytes = 20;
    finding.size.logicalBytes = 30;
    EXPECT_EQ(AIPayload::make(finding, "en", {"/home/al"}, {}).sizeBytes, 10);
    finding.size.allocatedBytes.reset();
    EXPECT_EQ(AIPayload::make(finding, "en", {"/home/al"}, {}).sizeBytes, 20);
}

TEST(AIPayloadRules, OnlyFindingsTheAppCannotJudgeAreOffered) {
    Finding settled = findingAt("/home/al/app/node_modules");
    settled.dataClass = DataClass::regenerable;
    settled.protection = ProtectionState::inactiveVerified;
    settled.operation = OperationKind::moveToTrash;
    // A regenerable, verified-inactive finding bound for the trash with no uncertainty is left for
    // the app to judge.
    EXPECT_FALSE(offersAnalysis(settled));

    const std::function<void(Finding&)> changes[] = {
        [](Finding& f) {
            f.uncertainty.push_back({"uncertainty.x", {}});
        },
        [](Finding& f) { f.dataClass = DataClass::unknown; },
        [](Finding& f) { f.protection = ProtectionState::usageUncertain; },
        [](Finding& f) { f.operation = OperationKind::analyzeOnly; },
    };
    // Each change alone, applied to a copy of the settled finding, is enough to offer analysis.
    for (const auto& change : changes) {
        Finding finding = settled;
        change(finding);
        EXPECT_TRUE(offersAnalysis(finding));
    }
}

// Folders on real file systems in a mount namespace of the test's own, each asked with the look's
// answers before it is looked at: one on a share that never answers, and one on a share that answers only
// for its root, read as unreadable paths; one on bindfs that answers, read in full; a local folder with
// a share that never answers mounted inside, walked without looking at that share. Nothing waited on a
// share until its watchdog.
TEST(AIPayloadOnShares, AFolderWhoseFileSystemDidNotAnswerIsUnreadableAndNoWalkLooksAtOne) {
    using namespace std::chrono_literals;
    // Without root, FUSE or bindfs the test is skipped.
    if (!test::canMountSilentShare() || !test::hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    // Outside a mount namespace of its own, the test hands over to expectToPassInOwnMountNamespace
    // and returns without mounting anything here.
    if (!test::inOwnMountNamespace()) {
        test::expectToPassInOwnMountNamespace();
        return;
    }
    const test::TempDir dir;
    // The temporary folder is made canonical before the home is named, so paths under it have no
    // link in them.
    const std::string home = *FS::canonicalPath(dir.path()) + "/home";
    for (const char* folder : {"silent", "root-only", "answering", "local/inside"}) {
        test::makeDirs(home + "/" + folder);
    }
    for (const char* file : {"source/node_modules/a.js", "source/node_modules/b.js", "local/a.js", "local/b.css"}) {
        test::writeFile(home + "/" + file, "x");
    }
    // Each share has a 20-second watchdog; a look that blocked on a share until it fired would
    // show in wasCutOff afterwards.
    test::SilentShare silent(home + "/silent", 20s);
    test::SilentShare inside(home + "/local/inside", 20s);
    test::RootOnlyShare rootOnly(home + "/root-only", 20s);
    test::AnsweringShare answering(home + "/source", home + "/answering");
    ASSERT_TRUE(silent.isMounted() && inside.isMounted() && rootOnly.isMounted() && answering.isMounted());

    struct Row {
        const char* relative;
        std::optional<std::int64_t> fileCount;
        Texts childNames;
        Texts extensions;
    };
    // A share that never answers, or answers only at its root, leaves no count and no names,
    // though a file still gets the extension of its name. The bindfs folder is read in full. The
    // local folder counts its two files without entering the silent share mounted inside it.
    const Row rows[] = {
        {"/silent/node_modules", std::nullopt, {}, {}},
        {"/silent/app.log", std::nullopt, {}, {"log"}},
        {"/root-only/node_modules", std::nullopt, {}, {}},
        {"/answering/node_modules", 2, {"a.js", "b.js"}, {"js: 2"}},
        {"/local", 2, {}, {"css: 1", "js: 1"}},
    };
    // The answers are passed as the last argument to make, which asks them before looking at a
    // path.
    const auto answers = FileSystemAnswers::forThisProcess(test::shareDeadlines());
    const auto begin = std::chrono::steady_clock::now();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.relative);
        AIPayload payload = AIPayload::make(findingAt(home + row.relative), "en", {home}, {}, {}, answers.get());
        // Sorted here so the check does not depend on the order the file system lists names in.
        std::sort(payload.childNames.begin(), payload.childNames.end());
        EXPECT_EQ(payload.fileCount, row.fileCount);
        EXPECT_EQ(payload.childNames, row.childNames);
        EXPECT_EQ(payload.extensions, row.extensions);
    }
    // All rows together must finish within kAnswerDeadline and no watchdog may have fired, so no
    // look waited on a share that did not answer.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, kAnswerDeadline);
    EXPECT_FALSE(silent.wasCutOff());
    EXPECT_FALSE(inside.wasCutOff());
    EXPECT_FALSE(rootOnly.wasCutOff());
}

}  // namespace
}  // namespace tovra::app
