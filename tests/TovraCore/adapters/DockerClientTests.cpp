/*
 * Tests DockerClient: how it picks an engine socket and data root, judges the engine's state,
 * builds every command line, reads listings, removes images and puts names back, and chooses a
 * build-cache prune command. Most tests use a fixture that makes a fresh client over a
 * ScriptedRunner and a temporary home, with all engine locations inside that home. Each answer is
 * scripted under the command's leading words. "answers" gives a fixed reply, "nextAnswers" gives
 * replies in turn, and "calls" records every argument list with its timeout. The last test runs a
 * real shell script through ProcessCommandRunner instead of the scripted runner.
 */
#include <functional>
#include <map>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TovraCore/adapters/DockerClient.hpp"
#include "TovraCore/adapters/ProcessCommandRunner.hpp"
#include "support/CommandPrinters.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScriptedRunner.hpp"
#include "support/TestSupport.hpp"

namespace tovra {

// GoogleTest finds this PrintTo through the type's namespace, so a failed expectation shows the
// state's kind, version and socket. kNames is indexed by the kind's integer value, so its six
// entries must stay in the order of that enumeration.
inline void PrintTo(const DockerState& state, std::ostream* os) {
    static constexpr const char* kNames[] = {"available",        "unsupportedVersion", "toolMissing",
                                             "engineNotRunning", "socketUntrusted",    "accessDenied"};
    *os << kNames[static_cast<int>(state.kind)] << "(" << ::testing::PrintToString(state.version) << ", "
        << ::testing::PrintToString(state.socket) << ")";
}

// Prints the names put back and those left, and adds "timed out" only when that flag is set.
inline void PrintTo(const DockerNamesPutBack& names, std::ostream* os) {
    *os << "put back " << ::testing::PrintToString(names.putBack) << ", left "
        << ::testing::PrintToString(names.left) << (names.timedOut ? ", timed out" : "");
}

namespace {

using test::makeSocket;
using test::ok;
using test::ScriptedRunner;

// A well-formed 64-character lowercase hex id. Prefixed with "sha256:" it is the full image id
// form the client accepts. Several tests cut it short or change its case to get ids the client
// must reject.
const std::string kHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kImage = "sha256:" + kHex;
// A second valid id, distinct from kImage, used wherever an answer must name some other image.
const std::string kOtherImage = "sha256:" + std::string(64, 'e');
/// The image inspection's answer for a name or id that stands for no image.
const CommandResult kNoSuchImage{1, "", "Error: No such image", false, false};

/// The image inspection's answer: the id and its tags, as the tool prints them.
std::string referencesLine(const std::string& id, const std::vector<std::string>& tags,
                           const std::string& digests = "[]") {
    // Joins the tags as quoted JSON strings with no escaping, so a tag here must not hold a quote.
    // For example, tags {"a:1","b:1"} give the line
    // {"Id":"sha256:…","RepoTags":["a:1","b:1"],"RepoDigests":[]}.
    std::string list;
    for (const auto& tag : tags) {
        list += (list.empty() ? "\"" : ",\"") + tag + "\"";
    }
    return R"({"Id":")" + id + R"(","RepoTags":[)" + list + R"(],"RepoDigests":)" + digests + "}\n";
}

// Fixture shared by the scripted tests. The home folder is removed with the fixture, so each test
// starts with no socket and no data root.
class DockerClientTest : public ::testing::Test {
protected:
    // Lists the three sockets in the order they are preferred (desktop, rootless, system) and the
    // two data roots in the same way. All of them sit under the temporary home, so tests can
    // create and remove them freely.
    [[nodiscard]] DockerLocations locations() const {
        return {{{home / "desktop.sock", DockerEngineKind::desktop},
                 {home / "rootless.sock", DockerEngineKind::rootless},
                 {home / "system.sock", DockerEngineKind::system}},
                {home / "desktop-data", home / "system-data"}};
    }
    // A client settles its socket when it is made, so tests call this again after changing the
    // files rather than keeping one client.
    [[nodiscard]] DockerClient client() const { return DockerClient(runner, home.path(), locations()); }

    // Temporary home folder. Every socket, data root and the client's config file live in it.
    test::TempDir home;
    // Scripted command runner whose answers and recorded calls the tests set and inspect directly.
    ScriptedRunner runner;
};

// Checks how locations are derived from the home, the data folder, the runtime folder and the user
// id, and how the preferred existing socket and data root are chosen.
TEST_F(DockerClientTest, DerivedPaths) {
    EXPECT_EQ(
        DockerLocations::forUser("/home/al", "/home/al/.local/share", std::nullopt, 1000),
        (DockerLocations{{{"/home/al/.docker/desktop/docker.sock", DockerEngineKind::desktop},
                          {"/run/user/1000/docker.sock", DockerEngineKind::rootless},
                          {"/var/run/docker.sock", DockerEngineKind::system}},
                         {"/home/al/.docker/desktop", "/home/al/.local/share/docker", "/var/lib/docker"}}));
    // A rootless engine listens in the runtime folder the session gives.
    EXPECT_EQ(DockerLocations::forUser("/home/al", "/data", "/tmp/run-al", 1000).sockets[1].path,
              "/tmp/run-al/docker.sock");
    {
        // The runtime folder comes from the environment here. Its trailing slashes are trimmed, so
        // "/tmp/session//" gives "/tmp/session/docker.sock".
        const test::ScopedEnv runtime("XDG_RUNTIME_DIR", "/tmp/session//");
        EXPECT_EQ(DockerLocations::ofThisProcess("/home/al", "/data").sockets[1].path,
                  "/tmp/session/docker.sock");
    }
    // An unset, empty or relative runtime folder is ignored, and the rootless socket falls back to
    // /run/user/<uid> of the running process.
    for (const std::optional<std::string>& ignored :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("run")}) {
        const test::ScopedEnv runtime("XDG_RUNTIME_DIR", ignored);
        EXPECT_EQ(DockerLocations::ofThisProcess("/home/al", "/data").sockets[1].path,
                  "/run/user/" + std::to_string(::getuid()) + "/docker.sock");
    }
    // The two-string constructor derives its own locations. The desktop disk image path is built
    // under the home's desktop folder.
    const DockerClient standard(runner, "/home/al", "/home/al/.local/share");
    EXPECT_EQ(standard.dockerRawPath(), "/home/al/.docker/desktop/vms/0/data/Docker.raw");
    EXPECT_EQ(standard.home(), "/home/al");

    // No socket at all: commands still name the desktop engine's socket, never another engine.
    EXPECT_EQ(client().hostArguments(), (std::vector<std::string>{"-H", "unix://" + home / "desktop.sock"}));
    EXPECT_EQ(client().socket(), (DockerSocketLocation{home / "desktop.sock", DockerEngineKind::desktop}));
    EXPECT_EQ(client().dataRoot(), std::nullopt);
    // Only the system socket exists, so it is chosen even though it is last in the list.
    makeSocket(home / "system.sock");
    EXPECT_EQ(client().socket(), (DockerSocketLocation{home / "system.sock", DockerEngineKind::system}));
    // A client keeps the engine it was made for: one that starts later does not get its commands.
    const DockerClient ofTheSystemEngine = client();
    // Once the rootless socket also exists, it wins over system, and desktop then wins over both:
    // the first existing location in list order is used.
    makeSocket(home / "rootless.sock");
    EXPECT_EQ(client().socket(), (DockerSocketLocation{home / "rootless.sock", DockerEngineKind::rootless}));
    makeSocket(home / "desktop.sock");
    EXPECT_EQ(client().socket(), (DockerSocketLocation{home / "desktop.sock", DockerEngineKind::desktop}));
    // This client was made while only the system socket existed, and it still sends its commands
    // there after preferred sockets appear.
    EXPECT_EQ(ofTheSystemEngine.hostArguments(),
              (std::vector<std::string>{"-H", "unix://" + home / "system.sock"}));
    // detectState reports the socket the client was made for, along with the version parsed from
    // the answer.
    runner.answers = {{"version", ok("\"27.3.1\"\n")}};
    EXPECT_EQ(ofTheSystemEngine.detectState({}),
              CommandOutcome<DockerState>(DockerState::available("27.3.1", home / "system.sock")));
    // The data root follows the same rule: system-data is used alone, then desktop-data takes over
    // once it exists, because it comes first in the list.
    test::makeDirs(home / "system-data");
    EXPECT_EQ(client().dataRoot(), home / "system-data");
    test::makeDirs(home / "desktop-data");
    EXPECT_EQ(client().dataRoot(), home / "desktop-data");
}

// Each case builds something at the socket locations and expects a verdict reached from the
// filesystem alone, with no command run at all.
TEST_F(DockerClientTest, StateFromTheSocket) {
    struct Case {
        std::string name;
        bool needsRoot;
        std::function<void()> build;
        DockerState expected;
    };
    const std::vector<Case> cases{
        {"nothing there", false, [] {}, DockerState::engineNotRunning()},
        {"regular file", false, [&] { test::writeFile(home / "desktop.sock", ""); },
         DockerState::socketUntrusted(home / "desktop.sock")},
        {"folder", false, [&] { test::makeDirs(home / "desktop.sock"); },
         DockerState::socketUntrusted(home / "desktop.sock")},
        {"link to a socket", false,
         [&] {
             makeSocket(home / "real.sock");
             // A link is judged as the link itself: even though it points at a real socket, the
             // location is untrusted.
             ASSERT_EQ(::symlink((home / "real.sock").c_str(), (home / "desktop.sock").c_str()), 0);
         },
         DockerState::socketUntrusted(home / "desktop.sock")},
        // The first location that exists is the one judged; a trusted one further down does not help.
        {"file before a socket", false,
         [&] {
             // The rootless location exists but is a plain file. It is judged and rejected, and
             // the valid system socket further down is never considered.
             test::writeFile(home / "rootless.sock", "");
             makeSocket(home / "system.sock");
         },
         DockerState::socketUntrusted(home / "rootless.sock")},
        {"socket of another user", true,
         [&] {
             makeSocket(home / "desktop.sock");
             ASSERT_EQ(
                 ::chown((home / "desktop.sock").c_str(), test::unprivilegedUid(), static_cast<gid_t>(-1)),
                 0);
         },
         DockerState::socketUntrusted(home / "desktop.sock")},
    };
    // Every case starts from an empty set of locations, so one case's files cannot decide
    // another's verdict.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changing a socket's owner needs root, so that case is skipped when the tests run
        // unprivileged.
        if (c.needsRoot && ::geteuid() != 0) {
            continue;  // only root can hand a socket to another user
        }
        // unlink removes files, sockets and links, and rmdir removes the folder case. Whichever
        // does not apply simply fails, and the result is ignored.
        for (const char* name : {"desktop.sock", "rootless.sock", "system.sock", "real.sock"}) {
            ::unlink((home / name).c_str());
            ::rmdir((home / name).c_str());
        }
        c.build();
        // Calls are cleared before each detection so the emptiness check below covers only this
        // case.
        runner.calls.clear();
        EXPECT_EQ(client().detectState({}), CommandOutcome<DockerState>(c.expected));
        EXPECT_TRUE(runner.calls.empty());
    }
}

// A socket that passes the trust checks but cannot be opened by the user must be reported as
// access denied, without running the tool.
TEST_F(DockerClientTest, ASocketThisUserMayNotUseIsNotAsked) {
    // Owned by root (or by this user when not root), and writable by nobody else: trusted, yet the
    // unprivileged user cannot connect.
    makeSocket(home / "system.sock");
    // Mode 0500 leaves no write permission for anyone, so an unprivileged user cannot connect to
    // the socket.
    ASSERT_EQ(::chmod((home / "system.sock").c_str(), 0500), 0);
    // The work is reduced to one printable string, the state plus the number of runner calls, so a
    // single comparison covers both. An error outcome prints as a default DockerState.
    const auto state = test::runUnprivileged([&] {
        const auto outcome = client().detectState({});
        return ::testing::PrintToString(outcome.hasValue() ? *outcome : DockerState{}) + " " +
               std::to_string(runner.calls.size());
    });
    EXPECT_EQ(state, ::testing::PrintToString(DockerState::accessDenied(home / "system.sock")) + " 0");
}

// With the tool absent, the verdict is always toolMissing, and no command is ever attempted.
TEST_F(DockerClientTest, MissingToolIsToldBeforeAnythingElse) {
    // An empty path makes the scripted runner act as if the tool cannot be found.
    runner.path = std::nullopt;
    // A socket left behind by an engine that stopped.
    makeSocket(home / "desktop.sock");
    // A socket file with nothing listening does not count, so the verdict names no socket.
    EXPECT_EQ(client().detectState({}), CommandOutcome<DockerState>(DockerState::toolMissing()));
    // An engine listens, though its tool is not where it may be run from.
    ::unlink((home / "desktop.sock").c_str());
    {
        // Only while something actually listens is the socket named in the verdict. The listener
        // closes at the end of this scope.
        const test::ListeningSocket engine(home / "rootless.sock");
        EXPECT_EQ(client().detectState({}),
                  CommandOutcome<DockerState>(DockerState::toolMissing(home / "rootless.sock")));
    }
    // Nothing of another user's, nor anything but a socket, counts.
    test::writeFile(home / "desktop.sock", "");
    // A plain file at a location is never named either.
    EXPECT_EQ(client().detectState({}), CommandOutcome<DockerState>(DockerState::toolMissing()));
    EXPECT_TRUE(runner.calls.empty());
}

// Feeds answers to the version command and checks the verdict. Quotes and surrounding spaces are
// stripped, so "  \"24\"  " reads as 24. From these cases, 23.0.0 and above count as available,
// and 22.10.1, an empty answer, a "v" prefix or no digits count as unsupported. A non-zero exit, a
// set truncated or timed-out flag, a launch failure or a missing tool mean the engine is not
// running. Cancellation alone comes back as an error.
TEST_F(DockerClientTest, StateFromTheVersionAnswer) {
    const std::string socket = home / "rootless.sock";
    makeSocket(socket);
    const std::vector<std::pair<CommandOutcome<CommandResult>, CommandOutcome<DockerState>>> cases{
        {ok("\"27.3.1\"\n"), DockerState::available("27.3.1", socket)},
        {ok("\"23.0.0\"\n"), DockerState::available("23.0.0", socket)},
        {ok("  \"24\"  "), DockerState::available("24", socket)},
        {ok("\"22.10.1\"\n"), DockerState::unsupportedVersion("22.10.1", socket)},
        {ok(""), DockerState::unsupportedVersion("", socket)},
        {ok("\"v27.0.1\"\n"), DockerState::unsupportedVersion("v27.0.1", socket)},
        {ok("\"...\"\n"), DockerState::unsupportedVersion("...", socket)},
        {CommandResult{1, "", "Cannot connect", false, false}, DockerState::engineNotRunning(socket)},
        {CommandResult{0, "\"27.0.0\"", "", false, true}, DockerState::engineNotRunning(socket)},
        {CommandResult{0, "\"27.0.0\"", "", true, false}, DockerState::engineNotRunning(socket)},
        {CommandError::launchFailed("Exec format error"), DockerState::engineNotRunning(socket)},
        {CommandError::toolNotFound("docker"), DockerState::engineNotRunning(socket)},
        // A cancelled probe says so; it is not an engine that is not running.
        {CommandError::cancelled(), CommandError::cancelled()},
    };
    for (const auto& [answer, expected] : cases) {
        SCOPED_TRACE(answer.hasValue() ? answer->stdout : answer.error().text);
        // insert_or_assign replaces the previous case's answer. Plain insert would keep the first
        // answer for every case.
        runner.answers.insert_or_assign("version", answer);
        EXPECT_EQ(client().detectState({}), expected);
    }
}

// Runs every client operation once and checks each argument list and timeout in order. The checks
// also confirm that the user's selected context and DOCKER_HOST never redirect a command away from
// the chosen local socket.
TEST_F(DockerClientTest, EveryCommandLineIsFixedAndAddressesTheLocalSocket) {
    makeSocket(home / "desktop.sock");
    // A reference with a registry port, a path and a digest. It must pass through to the removal
    // untouched.
    const std::string digestName = "registry:5000/team/app@sha256:" + kHex;
    // Another context selected by the user changes nothing.
    test::writeFile(home / ".docker/config.json", R"({"currentContext":"ci-remote"})");
    const test::ScopedEnv engine("DOCKER_HOST", "tcp://10.0.0.1:2375");
    // Each command gets an answer just good enough for its operation to succeed, so the recorded
    // calls can then be compared.
    runner.answers = {
        {"version", ok("\"27.3.1\"\n")},
        {"system df", ok("")},
        {"image ls", ok("")},
        {"container ls", ok(kHex + "\n" + std::string(64, 'c') + "\n")},
        {"container inspect", ok("")},
        {"image inspect", ok(referencesLine(kImage, {"app:1", "team/app:1"}, "[\"" + digestName + "\"]"))},
        {"image rm", ok("Deleted: " + kImage)},
        {"image tag", ok("")},
        {"buildx version", ok("github.com/docker/buildx v0.14.0\n")},
        {"buildx prune", ok("Total: 1GB\n")},
        {"builder prune", ok("Total reclaimed space: 1GB\n")},
    };
    // One client for the whole run, so every call below goes to the desktop socket that exists
    // now.
    const auto c = client();
    ASSERT_TRUE(c.detectState({}).hasValue());
    ASSERT_TRUE(c.diskUsage({}).hasValue());
    ASSERT_TRUE(c.listImages({}).hasValue());
    ASSERT_TRUE(c.imagesInUse({}).hasValue());
    ASSERT_TRUE(c.imageNames(kImage, {}).hasValue());
    // removeImage returns several parts; "last" holds the outcome of the removal run itself.
    ASSERT_TRUE(c.removeImage({kImage, {"app:1", "team/app:1"}, {digestName}}, {}).last.hasValue());
    // The next look-up reports no such image, so the name counts as free and is tagged back. That
    // adds one inspect and one tag call to the sequence.
    runner.nextAnswers["image inspect"] = {kNoSuchImage};
    EXPECT_EQ(c.putBackNames(kImage, {"team/app:1"}, {}), (DockerNamesPutBack{{"team/app:1"}, {}, false}));
    ASSERT_TRUE(c.pruneCommand({}).hasValue());
    ASSERT_TRUE(c.pruneBuildCache(DockerPruneCommand::buildx, {}).hasValue());
    ASSERT_TRUE(c.pruneBuildCache(DockerPruneCommand::builder, {}).hasValue());

    // The inspection template prints id, tags and digests as one JSON object, which is the form
    // referencesLine imitates.
    const std::string names =
        R"({"Id":{{json .Id}},"RepoTags":{{json .RepoTags}},"RepoDigests":{{json .RepoDigests}}})";
    // Each entry pairs the arguments after the host with a timeout in seconds. For example,
    // version gets 15, pruning gets 600, and inspections put "--" before the ids so no id can be
    // read as an option.
    const std::vector<std::pair<std::vector<std::string>, double>> expected{
        {{"version", "--format", "{{json .Server.Version}}"}, 15},
        {{"system", "df", "--format", "{{json .}}"}, 60},
        {{"image", "ls", "--format", "{{json .}}", "--no-trunc", "--digests"}, 60},
        {{"container", "ls", "-a", "-q", "--no-trunc"}, 30},
        {{"container", "inspect", "--format", "{{json .Image}}", "--", kHex, std::string(64, 'c')}, 60},
        {{"image", "inspect", "--format", names, "--", kImage}, 20},
        // The names a removal by id would not take along go first, in the same run, right after the
        // image is looked up again.
        {{"image", "inspect", "--format", names, "--", kImage}, 20},
        {{"image", "rm", "--", "team/app:1", digestName, kImage}, 120},
        {{"image", "inspect", "--format", names, "--", "team/app:1"}, 20},
        {{"image", "tag", "--", kImage, "team/app:1"}, 20},
        {{"buildx", "version"}, 15},
        {{"buildx", "prune", "--all", "--force"}, 600},
        {{"builder", "prune", "--all", "--force"}, 600},
    };
    // The counts must match first, so indexing the calls below cannot go out of range.
    ASSERT_EQ(runner.calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Every command starts with "-H" and the unix address of the chosen socket.
        std::vector<std::string> full{"-H", "unix://" + home / "desktop.sock"};
        full.insert(full.end(), expected[i].first.begin(), expected[i].first.end());
        EXPECT_EQ(runner.calls[i].arguments, full);
        EXPECT_EQ(runner.calls[i].seconds, expected[i].second);
    }
    // The configured context is still reported, even though no command used it.
    EXPECT_EQ(c.currentContext(), "ci-remote");
}

/// The error of an outcome, or nothing.
template <typename T>
std::optional<CommandError> errorOf(const CommandOutcome<T>& outcome) {
    return outcome.hasValue() ? std::nullopt : std::optional(outcome.error());
}

/// A listing of the client, by the command whose answer it reads; the JSON listings first.
using Listing = std::function<std::optional<CommandError>(const DockerClient&)>;
// Both container commands map to imagesInUse, because it runs the listing and then the inspection.
// The two JSON listings must stay first, because a later test takes only the first two entries.
const std::vector<std::pair<std::string, Listing>> kListings{
    {"system df", [](const DockerClient& c) { return errorOf(c.diskUsage({})); }},
    {"image ls", [](const DockerClient& c) { return errorOf(c.listImages({})); }},
    {"container ls", [](const DockerClient& c) { return errorOf(c.imagesInUse({})); }},
    {"container inspect", [](const DockerClient& c) { return errorOf(c.imagesInUse({})); }},
};

// Each failing answer, for each listing, must become a failure, never a partial result. A set
// truncated flag fails even with exit 0, and with both flags set the timeout is the one reported.
// A non-zero exit carries its stderr text.
TEST_F(DockerClientTest, ListingsAreWholeOrFailures) {
    const std::string someJSON = "{\"Type\":\"Images\",\"ID\":\"" + kImage + "\"}\n";
    const std::vector<std::pair<CommandOutcome<CommandResult>, CommandError>> failures{
        {CommandResult{1, "", "daemon error", false, false}, CommandError::launchFailed("daemon error")},
        {CommandResult{0, kHex + "\n", "", true, false}, CommandError::launchFailed("output truncated")},
        {CommandResult{143, someJSON, "", false, true}, CommandError::launchFailed("timed out")},
        {CommandResult{0, someJSON, "", true, true}, CommandError::launchFailed("timed out")},
        {CommandError::toolNotFound("docker"), CommandError::toolNotFound("docker")},
        {CommandError::cancelled(), CommandError::cancelled()},
    };
    for (const auto& [command, listing] : kListings) {
        for (const auto& [answer, expected] : failures) {
            SCOPED_TRACE(command + " / " + (answer.hasValue() ? answer->stderr : answer.error().text));
            // The container listing returns one id so that the inspection is reached. The command
            // under test is then overridden with the failing answer.
            runner.answers = {{"container ls", ok(kHex + "\n")}};
            runner.answers.insert_or_assign(command, answer);
            EXPECT_EQ(listing(client()), expected);
        }
    }
}

// Checks how the JSON lines are read. Sizes like "12B" become bytes, and "6B (50%)" reads as 6.
// The stray "noise" line after valid objects is skipped. Two image lines with the same id merge
// into one entry, keeping the first line's fields and gathering both names.
TEST_F(DockerClientTest, ListingsAreRead) {
    // As the tool prints them, one object a line; an image with two names has a line for each.
    runner.answers = {
        {"system df",
         ok(R"j({"Active":"1","Reclaimable":"6B (50%)","Size":"12B","TotalCount":"2","Type":"Images"})j"
            "\n"
            R"j({"Active":"0","Reclaimable":"37B","Size":"37B","TotalCount":"5","Type":"Build Cache"})j"
            "\nnoise\n")},
        {"image ls",
         ok(R"({"Containers":"N/A","CreatedAt":"2026-12-15 05:59:00 +0000 UTC","Digest":"\u003cnone\u003e","ID":")" +
            kImage + R"(","Repository":"two","Size":"6B","Tag":"1"})" + "\n" +
            R"({"CreatedAt":"2026-12-15 05:59:00 +0000 UTC","Digest":"\u003cnone\u003e","ID":")" + kImage +
            R"(","Repository":"other/two","Size":"6B","Tag":"latest"})" + "\n")},
    };
    const auto usage = client().diskUsage({});
    ASSERT_TRUE(usage.hasValue());
    // Each entry holds the type, then size, reclaimable, total count and active count, as read
    // from the matching line.
    EXPECT_EQ(*usage, (std::vector<DockerDiskUsage>{{"Images", 12, 6, 2, 1}, {"Build Cache", 37, 37, 5, 0}}));
    const auto images = client().listImages({});
    ASSERT_TRUE(images.hasValue());
    EXPECT_EQ(*images, (std::vector<DockerImageInfo>{{kImage,
                                                      "two",
                                                      "1",
                                                      "<none>",
                                                      6,
                                                      "2026-12-15 05:59:00 +0000 UTC",
                                                      {"two:1", "other/two:latest"}}}));
}

// A listing with content but not a single object line is rejected. Empty or blank output is an
// empty listing, and one object among stray lines is still read.
TEST_F(DockerClientTest, ListingsInAnotherFormAreFailures) {
    // Only the two JSON listings are covered. The container listing prints ids rather than
    // objects.
    const std::vector<std::pair<std::string, Listing>> jsonListings(kListings.begin(), kListings.begin() + 2);
    const CommandError unexpected = CommandError::launchFailed("unexpected output");
    const std::vector<std::pair<std::string, std::optional<CommandError>>> answers{
        // A tool that does not know the "json" shorthand prints the word for every record.
        {"json\njson\njson\njson\n", unexpected},
        {"REPOSITORY   TAG   IMAGE ID\n", unexpected},
        {"[1]\n", unexpected},
        // Nothing to list is an empty listing, not a failure.
        {"", std::nullopt},
        {"\n  \n", std::nullopt},
        {"json\n{\"Type\":\"Images\"}\n", std::nullopt},
    };
    for (const auto& [command, listing] : jsonListings) {
        for (const auto& [answer, expected] : answers) {
            SCOPED_TRACE(command + " / " + answer);
            runner.answers = {{command, ok(answer)}};
            EXPECT_EQ(listing(client()), expected);
        }
    }
}

// Checks the two-step listing of images in use by containers.
TEST_F(DockerClientTest, ImagesInUse) {
    // No containers: one command, nothing in use.
    runner.answers = {{"container ls", ok("\n")}};
    EXPECT_EQ(client().imagesInUse({}), CommandOutcome<std::set<std::string>>(std::set<std::string>{}));
    // With no container ids the inspection is skipped; only the listing's first word was recorded.
    EXPECT_EQ(runner.commands(), (std::vector<std::string>{"container"}));

    // Windows line endings and a "sha256:"-prefixed id are accepted. In the inspection answer, an
    // empty string and null are skipped and spaces around a quoted id are trimmed, so two ids
    // remain.
    runner.answers = {
        {"container ls", ok(kHex + "\r\nsha256:" + std::string(64, 'c') + "\n")},
        {"container inspect", ok("\"" + kImage + "\"\n\"\"\n  \"" + kOtherImage + "\"  \nnull\n")}};
    EXPECT_EQ(client().imagesInUse({}), CommandOutcome<std::set<std::string>>(std::set{kImage, kOtherImage}));

    // A container id of any other form never reaches a command line, and the answer is not trusted.
    for (const std::string& strange :
         {std::string("--format=x"), kHex.substr(0, 12), "ABCDEF" + kHex.substr(6)}) {
        SCOPED_TRACE(strange);
        runner.calls.clear();
        runner.answers = {{"container ls", ok(kHex + "\n" + strange + "\n")}};
        EXPECT_EQ(client().imagesInUse({}), CommandOutcome<std::set<std::string>>(
                                                CommandError::launchFailed("unexpected container id")));
        EXPECT_EQ(runner.calls.size(), 1u);
    }
}

// imageNames must return the image's names only when the answer is for exactly this id. A "no such
// image" answer means the image is gone.
TEST_F(DockerClientTest, ImageNames) {
    using Names = std::optional<DockerImageReferences>;
    using Outcome = CommandOutcome<Names>;
    const DockerImageReferences twoNames{kImage, {"app:1", "other/app:2"}, {}};
    const std::vector<std::pair<CommandOutcome<CommandResult>, Outcome>> cases{
        {ok(referencesLine(kImage, {"app:1", "other/app:2"})), Names(twoNames)},
        {ok(R"({"Id":")" + kImage + R"(","RepoTags":null,"RepoDigests":null})"),
         Names(DockerImageReferences{kImage, {}, {}})},
        // The engine does not know the id: gone.
        {CommandResult{1, "", "Error: No such image: " + kImage, false, false}, Names()},
        // Any other answer proves nothing.
        {ok(referencesLine(kOtherImage, {"app:1"})), CommandError::launchFailed("unexpected output")},
        {ok(referencesLine(kImage, {"--force"})), CommandError::launchFailed("unexpected output")},
        {ok(kImage + "\n"), CommandError::launchFailed("unexpected output")},
        {ok(""), CommandError::launchFailed("unexpected output")},
        {CommandResult{143, "", "", false, true}, CommandError::launchFailed("timed out")},
        {CommandResult{0, referencesLine(kImage, {}), "", true, false},
         CommandError::launchFailed("output truncated")},
        {CommandError::launchFailed("x"), CommandError::launchFailed("x")},
        {CommandError::cancelled(), CommandError::cancelled()},
    };
    for (const auto& [answer, expected] : cases) {
        SCOPED_TRACE(answer.hasValue() ? answer->stdout + answer->stderr : answer.error().text);
        runner.answers.insert_or_assign("image inspect", answer);
        EXPECT_EQ(client().imageNames(kImage, {}), expected);
    }
    runner.calls.clear();
    // An uppercase id is not a valid id, so it is reported as gone without asking the engine.
    EXPECT_EQ(client().imageNames("sha256:" + std::string(64, 'A'), {}), Outcome(Names()));
    EXPECT_TRUE(runner.calls.empty());
}

// Invalid ids and names are refused before any command runs, and the given references are handed
// back unchanged. A refused removal or a cancelled prune is returned as it came.
TEST_F(DockerClientTest, RemovalAndPruneHandBackTheResult) {
    // The cases: too short an id, an option as id, and names that are an option, empty, or contain
    // a space.
    for (const auto& [id, names, error] :
         std::vector<std::tuple<std::string, std::vector<std::string>, std::string>>{
             {"sha256:abc", {}, "invalid image id"},
             {"--force", {"app:1"}, "invalid image id"},
             {kImage, {"app:1", "--force"}, "invalid image name"},
             {kImage, {"app:1", ""}, "invalid image name"},
             {kImage, {"app:1", "app:1 two"}, "invalid image name"},
         }) {
        EXPECT_EQ(client().removeImage({id, names, {}}, {}),
                  (DockerImageRemoval{{}, {}, CommandError::toolUntrusted(error), {id, names, {}}}));
    }
    EXPECT_TRUE(runner.calls.empty());

    // A removal the engine refuses keeps that answer as the result and reports no names as
    // removed.
    const CommandResult refused{1, "", "conflict: image is being used", false, false};
    runner.answers = {{"image rm", refused}, {"buildx prune", CommandError::cancelled()}};
    EXPECT_EQ(client().removeImage({kImage, {"app:1"}, {}}, {}),
              (DockerImageRemoval{{}, {}, refused, {kImage, {"app:1"}, {}}}));
    EXPECT_EQ(client().pruneBuildCache(DockerPruneCommand::buildx, {}),
              CommandOutcome<CommandResult>(CommandError::cancelled()));
    // The printed line, meant to be shown rather than run, has no --force.
    EXPECT_EQ(DockerClient::pruneCommandLine(DockerPruneCommand::buildx), "docker buildx prune --all");
    EXPECT_EQ(DockerClient::pruneCommandLine(DockerPruneCommand::builder), "docker builder prune --all");
}

// The removal looks the image up again first. All but the first current name are named before the
// id, and the first leaves together with the id. For example, with a:1, b:1 and c:1 the operands
// are "b:1 c:1 <id>". The result lists, in order: names seen untagged, names that took another
// image along, the removal's answer, and the references used.
TEST_F(DockerClientTest, NamesAndTheIdGoInOneRunRightAfterTheImageIsLookedUp) {
    const CommandResult timedOut{143, "Untagged: b:1\n", "", false, true};
    const std::string layer = "sha256:" + std::string(64, '7');
    // Builds a successful removal answer: the given untag lines followed by the deletion of this
    // image.
    const auto removed = [&](std::string out) { return ok(std::move(out) + "Deleted: " + kImage + "\n"); };
    struct Case {
        const char* name;
        /// The look-up of the image right before the removal, and the removal.
        CommandOutcome<CommandResult> lookUp;
        std::vector<CommandOutcome<CommandResult>> removal;
        DockerImageRemoval expected;
        /// What the removal named, in order.
        std::vector<std::string> operands;
    };
    const DockerImageReferences given{kImage, {"a:1", "b:1", "c:1"}, {}};
    const std::vector<Case> cases{
        {"all go",
         ok(referencesLine(kImage, {"a:1", "b:1", "c:1"})),
         {removed("Untagged: b:1\nUntagged: c:1\nUntagged: a:1\n")},
         {{"b:1", "c:1"}, {}, removed("Untagged: b:1\nUntagged: c:1\nUntagged: a:1\n"), given},
         {"b:1 c:1 " + kImage}},
        // Only the names the image has now are named.
        {"a name moved before the look-up",
         ok(referencesLine(kImage, {"a:1", "c:1"})),
         {removed("Untagged: c:1\nUntagged: a:1\n")},
         {{"c:1"}, {}, removed("Untagged: c:1\nUntagged: a:1\n"), {kImage, {"a:1", "c:1"}, {}}},
         {"c:1 " + kImage}},
        {"the image went before the look-up",
         kNoSuchImage,
         {kNoSuchImage},
         {{}, {}, kNoSuchImage, {kImage, {}, {}}},
         {kImage}},
        // A name given to another image in the gap took that image along: the first id deleted after
        // the name is not this image's. The layers after it, and this image's names, are told apart.
        {"a name moved in the gap",
         ok(referencesLine(kImage, {"a:1", "b:1", "c:1"})),
         {removed("Untagged: b:1\nDeleted: " + kOtherImage + "\nDeleted: " + layer +
                  "\nUntagged: c:1\nUntagged: a:1\n")},
         {{"c:1"},
          {{"b:1", kOtherImage}},
          removed("Untagged: b:1\nDeleted: " + kOtherImage + "\nDeleted: " + layer +
                  "\nUntagged: c:1\nUntagged: a:1\n"),
          given},
         {"b:1 c:1 " + kImage}},
        {"the removal timed out",
         ok(referencesLine(kImage, {"a:1", "b:1", "c:1"})),
         {timedOut},
         {{"b:1"}, {}, timedOut, given},
         {"b:1 c:1 " + kImage}},
        // Without a look-up, what the removal knows is the image as given.
        {"the look-up timed out",
         CommandResult{143, "", "", false, true},
         {},
         {{}, {}, CommandError::launchFailed("timed out"), given},
         {}},
        {"the look-up stopped",
         CommandError::cancelled(),
         {},
         {{}, {}, CommandError::cancelled(), given},
         {}},
    };
    // Calls are cleared so operandsOf sees only this case's removals.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runner.calls.clear();
        runner.nextAnswers["image inspect"] = {c.lookUp};
        runner.nextAnswers["image rm"] = {c.removal.begin(), c.removal.end()};
        EXPECT_EQ(client().removeImage(given, {}), c.expected);
        // operandsOf joins each removal's operands with spaces, one string per removal run.
        EXPECT_EQ(runner.operandsOf("image rm"), c.operands);
    }
}

// Each name is looked up first. A free name is tagged, a name already on this image counts as put
// back, and a name another image holds is left. A refused tag leaves that name and moves on. A
// timeout stops everything and sets the flag. Left names keep their given order.
TEST_F(DockerClientTest, NamesArePutBackOnlyWhereNoOtherImageHasThem) {
    const std::string digestName = "app@sha256:" + kHex;
    struct Case {
        const char* name;
        std::vector<CommandOutcome<CommandResult>> lookUps;
        std::vector<CommandOutcome<CommandResult>> tags;
        DockerNamesPutBack expected;
        std::vector<std::string> tagged;
    };
    const std::vector<Case> cases{
        {"free",
         {kNoSuchImage, kNoSuchImage},
         {ok(""), ok("")},
         {{"a:1", "b:1"}, {digestName}, false},
         {"a:1", "b:1"}},
        {"one on the image already, one another image's now",
         {ok(referencesLine(kImage, {"a:1"})), ok(referencesLine(kOtherImage, {"b:1"}))},
         {},
         {{"a:1"}, {digestName, "b:1"}, false},
         {}},
        {"refused",
         {kNoSuchImage, kNoSuchImage},
         {CommandResult{1, "", "invalid", false, false}, ok("")},
         {{"b:1"}, {"a:1", digestName}, false},
         {"a:1", "b:1"}},
        // An engine that stops answering is not asked again.
        {"timed out",
         {kNoSuchImage},
         {CommandResult{143, "", "", false, true}},
         {{}, {"a:1", digestName, "b:1"}, true},
         {"a:1"}},
        {"stopped", {CommandError::cancelled()}, {}, {{}, {"a:1", digestName, "b:1"}, false}, {}},
    };
    // Each case sets its own sequences of look-up and tag answers, one per call in turn.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runner.calls.clear();
        runner.nextAnswers["image inspect"] = {c.lookUps.begin(), c.lookUps.end()};
        runner.nextAnswers["image tag"] = {c.tags.begin(), c.tags.end()};
        // Only a pull makes a digest name: it is never tried.
        EXPECT_EQ(client().putBackNames(kImage, {"a:1", digestName, "b:1"}, {}), c.expected);
        // lastArgumentsOf collects the final argument of each tag call, which is the name being
        // put back.
        EXPECT_EQ(runner.lastArgumentsOf("image tag"), c.tagged);
        for (const auto& call : runner.calls) {
            if (ScriptedRunner::keyOf(call.arguments) == "image tag") {
                // After "-H", the address, "image", "tag" and "--", index 5 is the source, so
                // every tag points at this image's id.
                EXPECT_EQ(call.arguments.at(5), kImage);
            }
        }
    }
}

// Any answer to the plugin's version query except cancellation picks a prune command. Success
// means buildx, and every failure falls back to builder.
TEST_F(DockerClientTest, ThePruneCommandFollowsTheBuildxPlugin) {
    using Outcome = CommandOutcome<DockerPruneCommand>;
    const std::vector<std::pair<CommandOutcome<CommandResult>, Outcome>> cases{
        {ok("github.com/docker/buildx v0.14.0 171fcbe\n"), DockerPruneCommand::buildx},
        // Without the plugin, as each tool version says so.
        {CommandResult{1, "", "docker: 'buildx' is not a docker command.\nSee 'docker --help'\n", false,
                       false},
         DockerPruneCommand::builder},
        {CommandResult{1, "",
                       "docker: unknown command: docker buildx\n\nRun 'docker --help' for more information\n",
                       false, false},
         DockerPruneCommand::builder},
        {CommandResult{143, "", "", false, true}, DockerPruneCommand::builder},
        {CommandError::launchFailed("x"), DockerPruneCommand::builder},
        {CommandError::cancelled(), CommandError::cancelled()},
    };
    for (const auto& [answer, expected] : cases) {
        runner.answers.insert_or_assign("buildx version", answer);
        EXPECT_EQ(client().pruneCommand({}), expected);
    }
}

// Runs a shell script standing in for the tool, through the process runner, to check real argument
// passing and output parsing end to end.
TEST(DockerClientThroughTheRunner, TalksToAFakeTool) {
    test::TempDir dir;
    test::makeDirs(dir / "bin");
    ASSERT_EQ(::chmod((dir / "bin").c_str(), 0755), 0);
    const std::string socket = dir / "engine.sock";
    makeSocket(socket);
    const std::string image =
        "{\"ID\":\"" + kImage +
        "\",\"Repository\":\"app\",\"Tag\":\"1.2\",\"Digest\":\"<none>\",\"Size\":\"12.5MB\"," +
        "\"CreatedAt\":\"2024-01-01 10:00:00 +0000 UTC\"}";
    // The script exits with an error unless its first two arguments address the socket. After
    // shifting those off, it answers by the next two words. For the inspection it also checks that
    // "--" and the id come fifth and sixth. Any other command writes "unexpected: …" to stderr and
    // exits 2.
    test::writeFile(dir / "bin/docker",
                    "#!/bin/sh\n"
                    "[ \"$1\" = -H ] && [ \"$2\" = 'unix://" +
                        socket +
                        "' ] || { echo \"host: $2\" >&2; exit 9; }\n"
                        "shift 2\n"
                        "case \"$1 $2\" in\n"
                        "  'version --format') printf '\"27.3.1\"\\n' ;;\n"
                        "  'image ls') printf '%s\\n' '" +
                        image +
                        "' ;;\n"
                        "  'container ls') printf '%s\\n' " +
                        kHex +
                        " ;;\n"
                        "  'container inspect') [ \"$5 $6\" = '-- " +
                        kHex + "' ] && printf '\"%s\"\\n' " + kOtherImage +
                        " ;;\n"
                        "  *) echo \"unexpected: $*\" >&2; exit 2 ;;\n"
                        "esac\n");
    // The script needs execute permission for the runner to launch it.
    ASSERT_EQ(::chmod((dir / "bin/docker").c_str(), 0755), 0);

    // The runner is allowed to run the docker tool only from the script's path.
    const ProcessCommandRunner runner(4 * 1024 * 1024, {{AllowedTool::docker, {dir / "bin/docker"}}});
    // One system socket and no data roots, so the client can only address the script's socket.
    const DockerClient client(runner, dir.path(), DockerLocations{{{socket, DockerEngineKind::system}}, {}});
    EXPECT_EQ(client.detectState({}), CommandOutcome<DockerState>(DockerState::available("27.3.1", socket)));
    EXPECT_EQ(
        client.listImages({}),
        CommandOutcome<std::vector<DockerImageInfo>>(std::vector<DockerImageInfo>{
            {kImage, "app", "1.2", "<none>", 12'500'000, "2024-01-01 10:00:00 +0000 UTC", {"app:1.2"}}}));
    EXPECT_EQ(client.imagesInUse({}), CommandOutcome<std::set<std::string>>(std::set{kOtherImage}));
    // The script rejects system df, and its stderr text comes back, newline included, inside the
    // launch failure.
    EXPECT_EQ(client.diskUsage({}), CommandOutcome<std::vector<DockerDiskUsage>>(CommandError::launchFailed(
                                        "unexpected: system df --format {{json .}}\n")));
}

}  // namespace
}  // namespace tovra
