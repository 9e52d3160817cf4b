#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TovraCore/adapters/DockerClient.hpp"
#include "TovraCore/adapters/ProcessCommandRunner.hpp"
#include "support/CommandPrinters.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScriptedRunner.hpp"
#include "support/TestSupport.hpp"

namespace tovra {

inline void PrintTo(const DockerState& state, std::ostream* os) {
    static constexpr const char* kNames[] = {"available", "unsupportedVersion", "toolMissing",
                                             "engineNotRunning", "socketUntrusted"};
    *os << kNames[static_cast<int>(state.kind)] << "(" << ::testing::PrintToString(state.version) << ")";
}

namespace {

using test::makeSocket;
using test::ok;
using test::ScriptedRunner;

const std::string kHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kImage = "sha256:" + kHex;
const std::string kOtherImage = "sha256:" + std::string(64, 'e');

class DockerClientTest : public ::testing::Test {
protected:
    [[nodiscard]] DockerClient client() const {
        return DockerClient(runner, home.path(),
                            {home / "desktop.sock", home / "rootless.sock", home / "system.sock"},
                            home / "rootless.sock");
    }

    test::TempDir home;
    ScriptedRunner runner;
};

TEST_F(DockerClientTest, DerivedPaths) {
    EXPECT_EQ(DockerClient::defaultSocketCandidates("/home/al", 1000),
              (std::vector<std::string>{"/home/al/.docker/desktop/docker.sock", "/run/user/1000/docker.sock",
                                        "/var/run/docker.sock"}));
    const DockerClient standard(runner, "/home/al");
    EXPECT_EQ(standard.dockerRawPath(), "/home/al/.docker/desktop/vms/0/data/Docker.raw");
    EXPECT_EQ(standard.home(), "/home/al");

    // No socket at all: commands still name the desktop engine's socket, never another engine.
    EXPECT_EQ(client().hostArguments(), (std::vector<std::string>{"-H", "unix://" + home / "desktop.sock"}));
    EXPECT_EQ(DockerClient::rootlessSocketPath(1000), "/run/user/1000/docker.sock");
    makeSocket(home / "system.sock");
    EXPECT_EQ(client().socketPath(), home / "system.sock");
    EXPECT_FALSE(client().usesRootlessEngine());
    makeSocket(home / "rootless.sock");
    EXPECT_EQ(client().socketPath(), home / "rootless.sock");
    EXPECT_TRUE(client().usesRootlessEngine());
    makeSocket(home / "desktop.sock");
    EXPECT_FALSE(client().usesRootlessEngine());
}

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
         DockerState::socketUntrusted()},
        {"folder", false, [&] { test::makeDirs(home / "desktop.sock"); }, DockerState::socketUntrusted()},
        {"link to a socket", false,
         [&] {
             makeSocket(home / "real.sock");
             ASSERT_EQ(::symlink((home / "real.sock").c_str(), (home / "desktop.sock").c_str()), 0);
         },
         DockerState::socketUntrusted()},
        // The first location that exists is the one judged; a trusted one further down does not help.
        {"file before a socket", false,
         [&] {
             test::writeFile(home / "rootless.sock", "");
             makeSocket(home / "system.sock");
         },
         DockerState::socketUntrusted()},
        {"socket of another user", true,
         [&] {
             makeSocket(home / "desktop.sock");
             ASSERT_EQ(
                 ::chown((home / "desktop.sock").c_str(), test::unprivilegedUid(), static_cast<gid_t>(-1)),
                 0);
         },
         DockerState::socketUntrusted()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            continue;  // only root can hand a socket to another user
        }
        for (const char* name : {"desktop.sock", "rootless.sock", "system.sock", "real.sock"}) {
            ::unlink((home / name).c_str());
            ::rmdir((home / name).c_str());
        }
        c.build();
        runner.calls.clear();
        EXPECT_EQ(client().detectState({}), CommandOutcome<DockerState>(c.expected));
        EXPECT_TRUE(runner.calls.empty());
    }
}

TEST_F(DockerClientTest, MissingToolIsToldBeforeAnythingElse) {
    runner.path = std::nullopt;
    makeSocket(home / "desktop.sock");
    EXPECT_EQ(client().detectState({}), CommandOutcome<DockerState>(DockerState::toolMissing()));
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(DockerClientTest, StateFromTheVersionAnswer) {
    makeSocket(home / "rootless.sock");
    const std::vector<std::pair<CommandOutcome<CommandResult>, CommandOutcome<DockerState>>> cases{
        {ok("\"27.3.1\"\n"), DockerState::available("27.3.1")},
        {ok("\"23.0.0\"\n"), DockerState::available("23.0.0")},
        {ok("  \"24\"  "), DockerState::available("24")},
        {ok("\"22.10.1\"\n"), DockerState::unsupportedVersion("22.10.1")},
        {ok(""), DockerState::unsupportedVersion("")},
        {ok("\"v27.0.1\"\n"), DockerState::unsupportedVersion("v27.0.1")},
        {ok("\"...\"\n"), DockerState::unsupportedVersion("...")},
        {CommandResult{1, "", "Cannot connect", false, false}, DockerState::engineNotRunning()},
        {CommandResult{0, "\"27.0.0\"", "", false, true}, DockerState::engineNotRunning()},
        {CommandResult{0, "\"27.0.0\"", "", true, false}, DockerState::engineNotRunning()},
        {CommandError::launchFailed("Exec format error"), DockerState::engineNotRunning()},
        {CommandError::toolNotFound("docker"), DockerState::engineNotRunning()},
        // A cancelled probe says so; it is not an engine that is not running.
        {CommandError::cancelled(), CommandError::cancelled()},
    };
    for (const auto& [answer, expected] : cases) {
        SCOPED_TRACE(answer.hasValue() ? answer->stdout : answer.error().text);
        runner.answers.insert_or_assign("version", answer);
        EXPECT_EQ(client().detectState({}), expected);
    }
}

TEST_F(DockerClientTest, EveryCommandLineIsFixedAndAddressesTheLocalSocket) {
    makeSocket(home / "desktop.sock");
    // Another context selected by the user changes nothing.
    test::writeFile(home / ".docker/config.json", R"({"currentContext":"ci-remote"})");
    const test::ScopedEnv engine("DOCKER_HOST", "tcp://10.0.0.1:2375");
    runner.answers = {
        {"version", ok("\"27.3.1\"\n")},
        {"system df", ok("")},
        {"image ls", ok("")},
        {"container ls", ok(kHex + "\n" + std::string(64, 'c') + "\n")},
        {"container inspect", ok("")},
        {"image inspect", ok(kImage + "\n")},
        {"image rm", ok("Deleted: " + kImage)},
        {"buildx prune", ok("Total: 1GB\n")},
    };
    const auto c = client();
    ASSERT_TRUE(c.detectState({}).hasValue());
    ASSERT_TRUE(c.diskUsage({}).hasValue());
    ASSERT_TRUE(c.listImages({}).hasValue());
    ASSERT_TRUE(c.imagesInUse({}).hasValue());
    ASSERT_TRUE(c.imageExists(kImage, {}).hasValue());
    ASSERT_TRUE(c.removeImage(kImage, {}).hasValue());
    ASSERT_TRUE(c.pruneBuildCache({}).hasValue());

    const std::vector<std::pair<std::vector<std::string>, double>> expected{
        {{"version", "--format", "{{json .Server.Version}}"}, 15},
        {{"system", "df", "--format", "json"}, 60},
        {{"image", "ls", "--format", "json", "--no-trunc", "--digests"}, 60},
        {{"container", "ls", "-a", "-q", "--no-trunc"}, 30},
        {{"container", "inspect", "--format", "{{json .Image}}", "--", kHex, std::string(64, 'c')}, 60},
        {{"image", "inspect", "--format", "{{.Id}}", "--", kImage}, 20},
        {{"image", "rm", "--", kImage}, 120},
        {{"buildx", "prune", "--all", "--force"}, 600},
    };
    ASSERT_EQ(runner.calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::vector<std::string> full{"-H", "unix://" + home / "desktop.sock"};
        full.insert(full.end(), expected[i].first.begin(), expected[i].first.end());
        EXPECT_EQ(runner.calls[i].arguments, full);
        EXPECT_EQ(runner.calls[i].seconds, expected[i].second);
    }
    EXPECT_EQ(c.currentContext(), "ci-remote");
}

TEST_F(DockerClientTest, ListingsAreWholeOrFailures) {
    using Listing = std::function<std::optional<CommandError>(const DockerClient&)>;
    const auto errorOf = [](const auto& outcome) -> std::optional<CommandError> {
        return outcome.hasValue() ? std::nullopt : std::optional(outcome.error());
    };
    const std::vector<std::pair<std::string, Listing>> listings{
        {"system df", [&](const DockerClient& c) { return errorOf(c.diskUsage({})); }},
        {"image ls", [&](const DockerClient& c) { return errorOf(c.listImages({})); }},
        {"container ls", [&](const DockerClient& c) { return errorOf(c.imagesInUse({})); }},
        {"container inspect", [&](const DockerClient& c) { return errorOf(c.imagesInUse({})); }},
    };
    const std::string someJSON = "{\"Type\":\"Images\",\"ID\":\"" + kImage + "\"}\n";
    const std::vector<std::pair<CommandOutcome<CommandResult>, CommandError>> failures{
        {CommandResult{1, "", "daemon error", false, false}, CommandError::launchFailed("daemon error")},
        {CommandResult{0, kHex + "\n", "", true, false}, CommandError::launchFailed("output truncated")},
        {CommandResult{143, someJSON, "", false, true}, CommandError::launchFailed("timed out")},
        {CommandResult{0, someJSON, "", true, true}, CommandError::launchFailed("timed out")},
        {CommandError::toolNotFound("docker"), CommandError::toolNotFound("docker")},
        {CommandError::cancelled(), CommandError::cancelled()},
    };
    for (const auto& [command, listing] : listings) {
        for (const auto& [answer, expected] : failures) {
            SCOPED_TRACE(command + " / " + (answer.hasValue() ? answer->stderr : answer.error().text));
            runner.answers = {{"container ls", ok(kHex + "\n")}};
            runner.answers.insert_or_assign(command, answer);
            EXPECT_EQ(listing(client()), expected);
        }
    }
}

TEST_F(DockerClientTest, ListingsAreRead) {
    runner.answers = {
        {"system df", ok("{\"Type\":\"Images\",\"Size\":\"2GB\",\"Reclaimable\":\"1GB (50%)\"}\nnoise\n")},
        {"image ls", ok("{\"ID\":\"" + kImage + "\",\"Repository\":\"app\",\"Tag\":\"1\"}\n")},
    };
    const auto usage = client().diskUsage({});
    ASSERT_TRUE(usage.hasValue());
    EXPECT_EQ(*usage, (std::vector<DockerDiskUsage>{{"Images", 2'000'000'000, 1'000'000'000, {}, {}}}));
    const auto images = client().listImages({});
    ASSERT_TRUE(images.hasValue());
    EXPECT_EQ(*images, (std::vector<DockerImageInfo>{{kImage, "app", "1", "<none>", {}, ""}}));
}

TEST_F(DockerClientTest, ImagesInUse) {
    // No containers: one command, nothing in use.
    runner.answers = {{"container ls", ok("\n")}};
    EXPECT_EQ(client().imagesInUse({}), CommandOutcome<std::set<std::string>>(std::set<std::string>{}));
    EXPECT_EQ(runner.commands(), (std::vector<std::string>{"container"}));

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

TEST_F(DockerClientTest, ImageExists) {
    const std::vector<std::pair<CommandOutcome<CommandResult>, CommandOutcome<bool>>> cases{
        {ok(kImage + "\n"), true},
        {ok(kOtherImage + "\n"), false},
        {ok(""), false},
        {CommandResult{1, "", "No such image", false, false}, false},
        {CommandResult{0, kImage, "", false, true}, false},
        {CommandError::launchFailed("x"), false},
        {CommandError::cancelled(), CommandError::cancelled()},
    };
    for (const auto& [answer, expected] : cases) {
        runner.answers.insert_or_assign("image inspect", answer);
        EXPECT_EQ(client().imageExists(kImage, {}), expected);
    }
    runner.calls.clear();
    EXPECT_EQ(client().imageExists("sha256:" + std::string(64, 'A'), {}), CommandOutcome<bool>(false));
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(DockerClientTest, RemovalAndPruneHandBackTheResult) {
    EXPECT_EQ(client().removeImage("sha256:abc", {}),
              CommandOutcome<CommandResult>(CommandError::toolUntrusted("invalid image id")));
    EXPECT_EQ(client().removeImage("--force", {}),
              CommandOutcome<CommandResult>(CommandError::toolUntrusted("invalid image id")));
    EXPECT_TRUE(runner.calls.empty());

    const CommandResult refused{1, "", "conflict: image is being used", false, false};
    runner.answers = {{"image rm", refused}, {"buildx prune", CommandError::cancelled()}};
    EXPECT_EQ(client().removeImage(kImage, {}), CommandOutcome<CommandResult>(refused));
    EXPECT_EQ(client().pruneBuildCache({}), CommandOutcome<CommandResult>(CommandError::cancelled()));
}

TEST_F(DockerClientTest, CurrentContext) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {R"({"auths":{"x":{"auth":"secret"}},"currentContext":"desktop-linux"})", "desktop-linux"},
        {R"({"currentContext":7})", std::nullopt},
        {R"({"currentContext":null})", std::nullopt},
        {R"(["currentContext"])", std::nullopt},
        {"not json", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [content, expected] : cases) {
        SCOPED_TRACE(content.value_or("(no file)"));
        ::unlink((home / ".docker/config.json").c_str());
        if (content) {
            test::writeFile(home / ".docker/config.json", *content);
        }
        EXPECT_EQ(client().currentContext(), expected);
    }
    // A link is not followed.
    test::writeFile(home / "elsewhere.json", R"({"currentContext":"linked"})");
    ::unlink((home / ".docker/config.json").c_str());
    ASSERT_EQ(::symlink((home / "elsewhere.json").c_str(), (home / ".docker/config.json").c_str()), 0);
    EXPECT_EQ(client().currentContext(), std::nullopt);
}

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
    ASSERT_EQ(::chmod((dir / "bin/docker").c_str(), 0755), 0);

    const ProcessCommandRunner runner(4 * 1024 * 1024, {{AllowedTool::docker, {dir / "bin/docker"}}});
    const DockerClient client(runner, dir.path(), {socket});
    EXPECT_EQ(client.detectState({}), CommandOutcome<DockerState>(DockerState::available("27.3.1")));
    EXPECT_EQ(client.listImages({}),
              CommandOutcome<std::vector<DockerImageInfo>>(std::vector<DockerImageInfo>{
                  {kImage, "app", "1.2", "<none>", 12'500'000, "2024-01-01 10:00:00 +0000 UTC"}}));
    EXPECT_EQ(client.imagesInUse({}), CommandOutcome<std::set<std::string>>(std::set{kOtherImage}));
    EXPECT_EQ(client.diskUsage({}), CommandOutcome<std::vector<DockerDiskUsage>>(
                                        CommandError::launchFailed("unexpected: system df --format json\n")));
}

}  // namespace
}  // namespace tovra
