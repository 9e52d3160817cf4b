/*
 * Checks the static parsers of DockerClient that turn docker command output into typed records.
 * They cover JSON lines, image lists, image references, disk usage records and prune totals, and
 * also check image ids and names, shorten name lists, trim failure text and read build activity
 * from process snapshots. Each test gives literal text or values to one function and compares the
 * whole result. Most use tables of cases run under SCOPED_TRACE, so a failing row shows its input.
 * No client object is built, and calling parseImageList twice shows that no state carries over
 * between calls.
 */
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TovraCore/adapters/DockerClient.hpp"

namespace tovra {
namespace {

using json::Json;

// Sixty-four lowercase hex digits; with the sha256: prefix this is the only id shape
// isValidImageID accepts, and its first twelve digits form the short display name checked in
// ImageNames.
const std::string kIdHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kImageA = "sha256:" + kIdHex;
// A second valid id, so lists can hold two distinct images.
const std::string kImageB = "sha256:" + std::string(64, 'b');

// Each line is parsed on its own and only JSON objects are kept: blank lines, non-JSON text,
// arrays, bare strings, a line with a byte that is not valid UTF-8 and a truncated object are all
// dropped. A CRLF ending is accepted, and the U+2028 separator splits one line into two objects,
// which is why three objects come out.
TEST(DockerOutput, JSONLinesKeepOnlyObjects) {
    const auto objects = DockerClient::parseJSONLines(
        "{\"Type\":\"Images\"}\n"
        "\n"
        "not json\n"
        "[1,2]\n"
        "\"text\"\r\n"
        "{\"Type\":\"Containers\"}\u2028{\"ok\":true}\n"
        "{\"broken\":\"\xff\"}\n"
        "{\"half\":\n");
    EXPECT_EQ(objects, (std::vector<Json>{{{"Type", "Images"}}, {{"Type", "Containers"}}, {{"ok", true}}}));
}

TEST(DockerOutput, HostileLinesAreSkippedOrReadHarmlessly) {
    // A line of 100000 opening brackets nests far deeper than any real record; it must be skipped
    // without a crash, leaving exactly the two image records.
    const std::string deep(100000, '[');
    const std::string text = deep + "\n{\"ID\":\"" + kImageA + "\",\"Size\":\"1e400B\",\"Tag\":{\"x\":1}}\n" +
                             "{\"ID\":\"" + kImageB + "\",\"Repository\":\"a/b\\u0000c\",\"Size\":-5}\n";
    const auto images = DockerClient::parseImageList(text);
    // ASSERT stops before indexing if a record was lost. In the second record a Repository with an
    // escaped NUL is kept byte for byte as five characters, and a numeric Size of -5 reads as
    // absent because sizes are taken only from text.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0], (DockerImageInfo{kImageA, "<none>", "<none>", "<none>", std::nullopt, "", {}}));
    EXPECT_EQ(images[1],
              (DockerImageInfo{kImageB, std::string("a/b\0c", 5), "<none>", "<none>", std::nullopt, "", {}}));
}

// parseDiskUsageRecord needs a string Type and reads the other fields only from strings. Sizes go
// through parseSize, and Reclaimable uses the size before its parenthesised percentage after
// leading spaces are trimmed, so "  5MB  (1%)" gives 5,000,000. The counts go through
// parseDecimalInteger, so N/A, -2 and 1.0 are absent. 1.2GB gives 1.2 × 10^9 = 1,200,000,000.
TEST(DockerOutput, DiskUsageRecords) {
    struct Case {
        std::string line;
        std::optional<DockerDiskUsage> expected;
    };
    const std::vector<Case> cases{
        {R"j({"Type":"Build Cache","Size":"1.2GB","Reclaimable":"1.2GB (50%)","TotalCount":"12","Active":"3"})j",
         DockerDiskUsage{"Build Cache", 1'200'000'000, 1'200'000'000, 12, 3}},
        {R"j({"Type":"Local Volumes","Size":"0B","Reclaimable":"0B (0%)","TotalCount":"N/A","Active":"-2"})j",
         DockerDiskUsage{"Local Volumes", 0, 0, std::nullopt, std::nullopt}},
        // Values of other JSON types count as missing.
        {R"j({"Type":"Containers","Size":123,"Reclaimable":null,"TotalCount":4,"Active":"1.0"})j",
         DockerDiskUsage{"Containers", std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {R"j({"Type":"Images","Reclaimable":"   "})j", DockerDiskUsage{"Images", {}, {}, {}, {}}},
        {R"j({"Type":"Images","Reclaimable":"  5MB  (1%)"})j",
         DockerDiskUsage{"Images", {}, 5'000'000, {}, {}}},
        {R"j({"Size":"1GB"})j", std::nullopt},
        {R"j({"Type":7})j", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(DockerClient::parseDiskUsageRecord(Json::parse(c.line)), c.expected);
    }
    // A JSON value that is not an object, here an empty array, gives no record at all.
    EXPECT_EQ(DockerClient::parseDiskUsageRecord(Json::array()), std::nullopt);
    // A report keeps the records in order and skips what it cannot read.
    const auto report = DockerClient::parseDiskUsageReport(
        "{\"Type\":\"Images\",\"Size\":\"2kB\"}\nnoise\n{\"Size\":\"1B\"}\n{\"Type\":\"Containers\"}\n");
    // 2kB is 2 × 1000 bytes; the record without Type is dropped just like the noise line.
    EXPECT_EQ(report,
              (std::vector<DockerDiskUsage>{{"Images", 2000, {}, {}, {}}, {"Containers", {}, {}, {}, {}}}));
}

TEST(DockerOutput, ImageListTakesEachIdOnceWithAllItsNames) {
    const std::string text =
        "{\"ID\":\"" + kImageA + "\",\"Repository\":\"app-base\",\"Tag\":\"1.2\",\"Digest\":\"sha256:d\"," +
        "\"Size\":\"12.5MB\",\"CreatedAt\":\"2024-01-01 10:00:00 +0000 UTC\"}\n" + "{\"ID\":\"" + kImageA +
        "\",\"Repository\":\"other/base\",\"Tag\":\"latest\"}\n" +
        // The same name twice, and a digest line without a tag: no new name.
        "{\"ID\":\"" + kImageA + "\",\"Repository\":\"app-base\",\"Tag\":\"1.2\"}\n" + "{\"ID\":\"" +
        kImageA + "\",\"Repository\":\"app-base\",\"Tag\":\"<none>\"}\n" + "{\"ID\":\"" + kIdHex.substr(0, 12) +
        "\"}\n" +                                               // short id
        "{\"ID\":\"" + kIdHex + "\"}\n" +                         // no prefix
        "{\"ID\":\"sha256:" + std::string(64, 'A') + "\"}\n" +  // upper case
        "{\"ID\":\"sha256:" + std::string(63, 'a') + "\"}\n" +  // one digit short
        "{\"Repository\":\"no-id\"}\n" + "{\"ID\":\"" + kImageB + "\"}\n";
    // 12.5MB reads as 12.5 × 10^6 = 12,500,000 bytes; the names keep the order in which they were
    // first seen.
    const std::vector<DockerImageInfo> expected{
        {kImageA,
         "app-base",
         "1.2",
         "sha256:d",
         12'500'000,
         "2024-01-01 10:00:00 +0000 UTC",
         {"app-base:1.2", "other/base:latest"}},
        {kImageB, "<none>", "<none>", "<none>", std::nullopt, "", {}},
    };
    EXPECT_EQ(DockerClient::parseImageList(text), expected);
    // Each list starts afresh.
    EXPECT_EQ(DockerClient::parseImageList(text), expected);
    EXPECT_EQ(DockerClient::parseImageRecord(Json{{"ID", kImageB}, {"Repository", "a"}, {"Tag", "1"}}),
              (DockerImageInfo{kImageB, "a", "1", "<none>", std::nullopt, "", {"a:1"}}));
    EXPECT_EQ(
        DockerClient::parseImageRecord(Json{{"ID", kImageB}, {"Repository", "<none>"}, {"Tag", "1"}})->names,
        std::vector<std::string>{});
}

// parseImageReferences reads one inspect object with a valid Id and arrays of valid image names.
// namesBeforeID lists the names to remove first, so that removing by id takes the rest. The cases
// expect the first tag to stay for the id removal and later tags to be listed, so app:1 and app:2
// list only app:2. Digest names are listed unless the id removal carries them along. A tag -f,
// RepoTags given as a string or holding a number, an unprefixed Id, text after the object,
// non-JSON and empty text all give no result. Surrounding whitespace is accepted and a null
// RepoTags counts as empty.
TEST(DockerOutput, ImageReferencesAndTheNamesARemovalGives) {
    struct Case {
        std::string answer;
        std::optional<DockerImageReferences> expected;
        /// The names taken off before the removal by id.
        std::vector<std::string> removal;
    };
    // A digest suffix made from the valid hex, appended to repositories to form digest names.
    const std::string digest = "@sha256:" + kIdHex;
    const std::vector<Case> cases{
        // By id the engine takes along at most one tag, and names of its repository only.
        {R"({"Id":")" + kImageA + R"(","RepoTags":["two:1","other/two:latest"],"RepoDigests":[]})" + "\n",
         DockerImageReferences{kImageA, {"two:1", "other/two:latest"}, {}},
         {"other/two:latest"}},
        {R"({"Id":")" + kImageA + R"(","RepoTags":["app:1","app:2"]})",
         DockerImageReferences{kImageA, {"app:1", "app:2"}, {}},
         {"app:2"}},
        {R"({"Id":")" + kImageA +
             R"(","RepoTags":["localhost:5000/app:1"],"RepoDigests":["localhost:5000/app)" + digest +
             R"(","mirror/app)" + digest + R"("]})",
         DockerImageReferences{
             kImageA, {"localhost:5000/app:1"}, {"localhost:5000/app" + digest, "mirror/app" + digest}},
         {"mirror/app" + digest}},
        // A digest name goes with its repository's last tag, so only one of a repository without a tag
        // is named.
        {R"({"Id":")" + kImageA + R"(","RepoTags":["app:1","team/app:1"],"RepoDigests":["team/app)" +
             digest + R"(","mirror/app)" + digest + R"("]})",
         DockerImageReferences{kImageA, {"app:1", "team/app:1"}, {"team/app" + digest, "mirror/app" + digest}},
         {"team/app:1", "mirror/app" + digest}},
        {R"({"Id":")" + kImageA + R"(","RepoTags":null,"RepoDigests":["app)" + digest + R"("]})",
         DockerImageReferences{kImageA, {}, {"app" + digest}},
         {}},
        {R"({"Id":")" + kImageA + R"(","RepoDigests":["app)" + digest + R"(","mirror/app)" + digest +
             R"("]})",
         DockerImageReferences{kImageA, {}, {"app" + digest, "mirror/app" + digest}},
         {"mirror/app" + digest}},
        // No names: removed by its id.
        {R"({"Id":")" + kImageA + R"("})", DockerImageReferences{kImageA, {}, {}}, {}},
        {" \t{\"Id\":\"" + kImageA + "\"}\r\n", DockerImageReferences{kImageA, {}, {}}, {}},
        {R"({"Id":")" + kImageA + R"(","RepoTags":["-f"]})", std::nullopt, {}},
        {R"({"Id":")" + kImageA + R"(","RepoTags":"app:1"})", std::nullopt, {}},
        {R"({"Id":")" + kImageA + R"(","RepoTags":[7]})", std::nullopt, {}},
        {R"({"Id":")" + kIdHex + R"(","RepoTags":[]})", std::nullopt, {}},
        {R"({"Id":")" + kImageA + R"(","RepoTags":[]} extra)", std::nullopt, {}},
        {"json\n", std::nullopt, {}},
        {"", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const auto references = DockerClient::parseImageReferences(c.answer);
        EXPECT_EQ(references, c.expected);
        // namesBeforeID is only checked when parsing succeeded, so the removal column of rejected
        // rows is never read.
        if (references) {
            EXPECT_EQ(references->namesBeforeID(), c.removal);
        }
    }
}

// Accepted names include a registry host with a port, a bracketed IPv6 host, a digest reference, a
// single uppercase letter and 512 characters. Rejected are empty text, text starting with -, ., /
// or :, whitespace, line breaks, semicolons, an embedded NUL, 513 characters and non-ASCII bytes,
// so no accepted name can look like a flag such as -f or --force.
TEST(DockerOutput, ImageNameForm) {
    for (const std::string& good :
         std::vector<std::string>{"app:1", "other/two:latest", "localhost:5000/team/app:v1.2_rc-1",
                                  "app@sha256:" + kIdHex, "[::1]:5000/app:1", "A", std::string(512, 'a')}) {
        EXPECT_TRUE(DockerClient::isValidImageName(good)) << good;
    }
    for (const std::string& bad :
         {std::string(), std::string("-f"), std::string("--force"), std::string(".app"), std::string("/app"),
          std::string(":1"), std::string("app 1"), std::string("app\n"), std::string("app:1;x"),
          std::string("ap\0p", 4), std::string(513, 'a'), std::string("\xC3\xA9")}) {
        EXPECT_FALSE(DockerClient::isValidImageName(bad)) << bad;
    }
}

// failureText keeps the daemon's refusal lines, even two of them with their inner CRLF, and drops
// trailing blank lines. After an unknown flag or an unknown command only the first line remains,
// without the hint and usage text that follow. A DEPRECATED notice and its indented continuation
// lines are removed, so text holding only such a notice, or only whitespace, gives an empty
// string.
TEST(DockerOutput, FailureTextsLeaveOutTheToolsUsageText) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Error response from daemon: conflict: unable to delete b616814015fa (must be forced) - image is "
         "referenced in multiple repositories\n",
         "Error response from daemon: conflict: unable to delete b616814015fa (must be forced) - image is "
         "referenced in multiple repositories"},
        // Two refusals of one command stay.
        {"Error: No such image: a:1\r\nError response from daemon: conflict\n\n",
         "Error: No such image: a:1\r\nError response from daemon: conflict"},
        // A flag the tool does not know: the first line, not the usage that follows.
        {"unknown flag: --all\nSee 'docker --help'.\n\nUsage:  docker [OPTIONS] COMMAND\n\nA self-sufficient "
         "runtime for containers\n\nOptions:\n      --config string      Location of client config files\n",
         "unknown flag: --all"},
        {"unknown flag: --all\n\nUsage:  docker [OPTIONS] COMMAND [ARG...]\n\nRun 'docker --help' for more "
         "information\n",
         "unknown flag: --all"},
        {"docker: 'buildx' is not a docker command.\nSee 'docker --help'\n",
         "docker: 'buildx' is not a docker command."},
        // The legacy builder's notice says nothing about the failure.
        {"DEPRECATED: The legacy builder is deprecated and will be removed in a future release.\n"
         "            Install the buildx component to build images with BuildKit:\n"
         "            https://docs.docker.com/go/buildx/\n\nError response from daemon: no build cache\n",
         "Error response from daemon: no build cache"},
        {"DEPRECATED: something\n", ""},
        {"  \n", ""},
        {"", ""},
    };
    for (const auto& [stderr, expected] : cases) {
        SCOPED_TRACE(stderr);
        EXPECT_EQ(DockerClient::failureText(stderr), expected);
    }
}

TEST(DockerOutput, ImageNames) {
    const DockerImageInfo dangling{kImageA, "<none>", "<none>", "<none>", 1, "", {}};
    EXPECT_TRUE(dangling.isDangling());
    EXPECT_FALSE(dangling.hasDigest());
    EXPECT_EQ(dangling.displayName(), "sha256:0123456789ab");

    const DockerImageInfo tagged{kImageA, "app-base", "1.2", "sha256:d", 1, "", {}};
    EXPECT_FALSE(tagged.isDangling());
    EXPECT_TRUE(tagged.hasDigest());
    EXPECT_EQ(tagged.displayName(), "app-base:1.2");

    const DockerImageInfo untagged{kImageA, "<none>", "v2", "", 1, "", {}};
    EXPECT_FALSE(untagged.isDangling());
    EXPECT_FALSE(untagged.hasDigest());
    EXPECT_EQ(untagged.displayName(), "<none>:v2");

    // An image with several names is shown by its first.
    const DockerImageInfo named{kImageA, "app", "<none>", "sha256:d", 1, "", {"app:2", "other:1"}};
    EXPECT_EQ(named.displayName(), "app:2");
}

// namesText joins names with a comma and a space and caps the result at namesTextLength
// characters, counted as code points, not bytes. Longer text keeps limit − 1 characters plus the
// one-character ellipsis, so a name one character over the limit gives limit − 1 x's and the
// ellipsis.
TEST(DockerOutput, NamesTextsAreBoundedLikeEveryOutsideText) {
    const std::size_t limit = DockerClient::namesTextLength;
    const std::string ellipsis = "\u2026";
    const std::string e = "e\xCC\x81";  // "e" and a combining accent: one grapheme of two characters
    const std::string longName = "team/" + std::string(505, 'n') + ":1";  // 512 characters
    // A hundred thousand names, far beyond the limit. The expected text is the first whole name,
    // the separator and a prefix of the second of limit − 1 − 512 − 2 characters, so together with
    // the ellipsis it is exactly limit characters long.
    std::vector<std::string> many(100'000, longName);
    struct Case {
        const char* name;
        std::vector<std::string> names;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"none", {}, ""},
        {"two", {"a:1", "team/b:2"}, "a:1, team/b:2"},
        {"exactly the limit", {std::string(limit, 'x')}, std::string(limit, 'x')},
        {"one over", {std::string(limit + 1, 'x')}, std::string(limit - 1, 'x') + ellipsis},
        {"many long names", many,
         longName + ", " + longName.substr(0, limit - 1 - longName.size() - 2) + ellipsis},
        // Characters, not bytes; and a letter keeps its mark.
        {"characters, not bytes",
         {[&] {
             std::string text;
             // limit + 5 accented letters, each two code points, well over the limit.
             for (std::size_t i = 0; i < limit + 5; ++i) {
                 text += e;
             }
             return text;
         }()},
         [&] {
             std::string text;
             // Only whole letter-and-mark pairs are kept: a pair is added while its two characters
             // still leave room for the ellipsis. If the limit were 10, i would run from 0 to 3,
             // giving 8 characters and the ellipsis, because taking 9 characters would split the
             // fifth pair from its mark.
             for (std::size_t i = 0; 2 * i + 2 < limit; ++i) {
                 text += e;
             }
             return text + ellipsis;
         }()},
        {"malformed bytes", {"a\xFF:1"}, "a\xEF\xBF\xBD:1"},
    };
    // The last row expects an invalid byte in a name to come out replaced, neither cut nor passed
    // through.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DockerClient::namesText(c.names), c.expected);
    }
}

// A valid id is sha256: followed by exactly 64 lowercase hex digits with nothing around it. A
// missing or uppercase prefix, 12 or 65 digits, a non-hex or uppercase digit, a dash, a leading
// space and empty text all fail.
TEST(DockerOutput, ImageIdForm) {
    EXPECT_TRUE(DockerClient::isValidImageID(kImageA));
    for (const std::string& bad :
         {kIdHex, "sha256:" + kIdHex.substr(0, 12), "SHA256:" + kIdHex, "sha256:" + kIdHex + "0",
          "sha256:" + std::string(63, 'a') + "G", "sha256:" + std::string(64, 'F'),
          "sha256:-" + kIdHex.substr(1), " " + kImageA, std::string("")}) {
        EXPECT_FALSE(DockerClient::isValidImageID(bad)) << bad;
    }
}

// parseSize needs a decimal number, optionally followed by B, kB or KB, MB, GB or TB in powers of
// 1000, and truncates: 1.5B gives 1, and 1.001 × 1000 computes as 1000.9999999999999 and gives
// 1000. Spaces and tabs around the text are trimmed but line breaks are not. Signs, inner spaces,
// binary units, hex, inf, nan, absent input and anything above the int64 maximum give no value. So
// 9.3e18B and 9223372036854775808 fail, while 9223372036854775807 comes back exactly.
TEST(DockerOutput, SizeTexts) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::int64_t>>> cases{
        {"1.2GB", 1'200'000'000},
        {"12kB", 12'000},
        {"12KB", 12'000},
        {"512B", 512},
        {"1.5B", 1},
        {"2TB", 2'000'000'000'000},
        {"2048", 2048},
        {"7", 7},
        // A sign is never part of a size: a negative one would make findings lie.
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {"-5GB", std::nullopt},
        {"+5GB", std::nullopt},
        {"-0B", std::nullopt},
        {" 3MB ", 3'000'000},
        {"\t4kB", 4'000},
        {"1.001kB", 1000},  // the product 1000.9999999999999 is truncated
        {"9223372036854775807", kMax},
        {"1.5GiB", std::nullopt},
        {"1.5 GB", std::nullopt},
        {"3MB\n", std::nullopt},  // line breaks are not trimmed
        {"N/A", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
        {"B", std::nullopt},
        {"+-5", std::nullopt},
        {"+-5B", std::nullopt},
        {"0x10", std::nullopt},
        {"infB", std::nullopt},
        {"nanMB", std::nullopt},
        {"1e30GB", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"9.3e18B", std::nullopt},
        {"12 kB", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.value_or("(absent)"));
        EXPECT_EQ(DockerClient::parseSize(text), expected);
    }
}

// parseDecimalInteger accepts only ASCII digits, with no sign or spaces, and allows leading zeros.
// It rejects empty text, digits outside ASCII and values past the int64 maximum, such as twenty
// nines.
TEST(DockerOutput, DecimalIntegers) {
    EXPECT_EQ(DockerClient::parseDecimalInteger("9223372036854775807"),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(DockerClient::parseDecimalInteger("012"), 12);
    for (const char* bad :
         {"", "+", "-", "+012", "-3", "-0", "1 ", " 1", "1.0", "N/A", "١٢", "--1", "99999999999999999999"}) {
        EXPECT_EQ(DockerClient::parseDecimalInteger(bad), std::nullopt) << bad;
    }
}

// parsePrunedTotal takes the first line that begins with total in any letter case and reads the
// size after its colon, so "total reclaimed space: 5MB" wins over the later "Total: 9GB". A line
// such as "Reclaimed:" does not count, and an empty or unreadable size gives no value.
TEST(DockerOutput, PrunedTotal) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
        {"ID\tRECLAIMABLE\tSIZE\nabc\ttrue\t1kB\n\nTotal:\t1.234GB\n", 1'234'000'000},
        {"TOTAL: 2kB", 2'000},
        {"total reclaimed space: 5MB\nTotal: 9GB\n", 5'000'000},
        {"Deleted: 3\nReclaimed: 4GB\n", std::nullopt},
        {"Total:\n", std::nullopt},
        {"Total: lots\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DockerClient::parsePrunedTotal(text), expected);
    }
}

// buildActivity scans every snapshot. The first flag is set for a build run through docker buildx,
// the buildx plugin running bake, or buildctl. The second is set when a docker process's arguments
// cannot be read. docker compose up --build counts as neither, and a process without an executable
// path is ignored even with build arguments. The scan continues past an unreadable process, so
// both flags can be set at once.
TEST(DockerOutput, BuildActivityFromProcesses) {
    using Arguments = std::optional<std::vector<std::string>>;
    // Builds a snapshot whose first field is 1 and whose last two fields are empty, so only the
    // path and the arguments vary between cases.
    const auto process = [](std::optional<std::string> path, Arguments arguments) {
        return ProcessInfoSnapshot{1, std::move(path), std::move(arguments), std::nullopt, std::nullopt};
    };
    struct Case {
        std::string name;
        std::vector<ProcessInfoSnapshot> processes;
        DockerBuildActivity expected;
    };
    const std::vector<Case> cases{
        {"buildx build",
         {process("/usr/local/bin/docker", Arguments{{"docker", "buildx", "build"}})},
         {true, false}},
        {"plugin",
         {process("/usr/libexec/docker/cli-plugins/docker-buildx", Arguments{{"x", "bake"}})},
         {true, false}},
        {"compose up --build",
         {process("/usr/bin/docker", Arguments{{"docker", "compose", "up", "--build", "build:all"}})},
         {false, false}},
        {"arguments unknown", {process("/usr/bin/docker", std::nullopt)}, {false, true}},
        {"other program", {process("/opt/tools/builder", Arguments{{"build"}})}, {false, false}},
        {"no executable", {process(std::nullopt, Arguments{{"docker", "build"}})}, {false, false}},
        {"both, the scan goes on",
         {process("/usr/bin/docker", std::nullopt),
          process("/usr/bin/buildctl", Arguments{{"buildctl", "build"}})},
         {true, true}},
        {"none", {}, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DockerClient::buildActivity(c.processes), c.expected);
    }
}

}  // namespace
}  // namespace tovra
