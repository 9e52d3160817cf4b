/*
 * Checks how the home folder is written as a tilde: in a whole path, wherever a whole path stands
 * in prose, and across several forms of one home, such as a link and its target. A home matches
 * only as whole leading folder names. The last test shows that cutting to a limit equals
 * abbreviating first and then cutting with boundedText, and that no cut leaves part of the home's
 * path showing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TovraCore/platform/TextHelpers.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/PathText.hpp"

namespace tovra::app {
namespace {

TEST(PathText, AbbreviatesOnlyAWholeLeadingHomeFolder) {
    struct Row {
        const char* path;
        const char* home;
        const char* expected;
    };
    // A trailing slash on the home is ignored, an empty home or the root changes nothing, and the
    // path's own trailing slash is kept after the tilde.
    const Row rows[] = {
        {"/home/al", "/home/al", "~"},
        {"/home/al/", "/home/al", "~/"},
        {"/home/al/x/y", "/home/al", "~/x/y"},
        {"/home/alice/x", "/home/al", "/home/alice/x"},
        {"/home/al.old", "/home/al", "/home/al.old"},
        {"/srv/home/al/x", "/home/al", "/srv/home/al/x"},
        {"/home/al/x", "/home/al/", "~/x"},
        {"", "/home/al", ""},
        {"/x", "", "/x"},
        {"/x", "/", "/x"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PathText::abbreviatingHome(row.path, {row.home}), row.expected)
            << row.path << " with home " << row.home;
    }
}

TEST(PathText, WritesTheHomeFolderAsATildeWhereverItStandsAsAWholePathInAText) {
    struct Row {
        const char* text;
        const char* expected;
    };
    // In prose, a path ends at a space, a quote, a bracket, a comma, a semicolon or a final full
    // stop; a dot followed by more of a name, as in .old, continues the path, so that path is left
    // whole. Text after a scheme's slashes still counts as a path.
    const Row rows[] = {
        {"Node project with a package.json at /home/al/app.", "Node project with a package.json at ~/app."},
        {"Found at /home/al/.docker/desktop/vms/0/data/Docker.raw.",
         "Found at ~/.docker/desktop/vms/0/data/Docker.raw."},
        {".NET project at /home/al.", ".NET project at ~."},
        {"/home/al", "~"},
        {"/home/al/a and /home/al/b", "~/a and ~/b"},
        {"path=/home/al/x, \"/home/al\" (/home/al) '/home/al'", "path=~/x, \"~\" (~) '~'"},
        {"file:///home/al/x", "file://~/x"},
        {"home: /home/al; next", "home: ~; next"},
        // Not the home folder: another folder that begins alike, one inside another path, a longer name.
        {"at /home/alice/x", "at /home/alice/x"},
        {"at /data/home/al/x", "at /data/home/al/x"},
        {"at /home/al.old/x", "at /home/al.old/x"},
        {"at /home/al.", "at ~."},
        {"at /home/al-2", "at /home/al-2"},
        {"at ~/x", "at ~/x"},
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PathText::abbreviatingHomeInText(row.text, {"/home/al/"}), row.expected) << row.text;
    }
    // A root or empty home would match every path, so it abbreviates nothing.
    EXPECT_EQ(PathText::abbreviatingHomeInText("at /home/al/x", {"/"}), "at /home/al/x");
    EXPECT_EQ(PathText::abbreviatingHomeInText("at /home/al/x", {""}), "at /home/al/x");
}

TEST(PathText, EveryFormOfALinkedHomeIsATildeAndTheLongerOfTwoNestedFormsCounts) {
    // "/home/al" is a link to "/data/al"; in the second case a link inside the home leads to the home.
    const std::vector<std::string> linked{"/home/al", "/data/al/"};
    const std::vector<std::string> nested{"/data/al", "/data/al/link"};
    struct Row {
        const std::vector<std::string>* homes;
        const char* path;
        std::optional<std::string_view> rest;
    };
    // restAfterHome gives what follows the matched home, an empty rest for the home itself and
    // nullopt when no home matches; abbreviatingHome is a tilde plus that rest. With nested homes,
    // the longer match wins, and a name that only begins like the longer home falls back to the
    // shorter one.
    const Row rows[] = {
        {&linked, "/home/al/x", "/x"},
        {&linked, "/data/al/x/y", "/x/y"},
        {&linked, "/data/al", ""},
        {&linked, "/data/alice/x", std::nullopt},
        {&linked, "/srv/data/al/x", std::nullopt},
        {&nested, "/data/al/link/x", "/x"},
        {&nested, "/data/al/linked/x", "/linked/x"},
        {&nested, "/data/al/link", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PathText::restAfterHome(row.path, *row.homes), row.rest) << row.path;
        EXPECT_EQ(PathText::abbreviatingHome(row.path, *row.homes),
                  row.rest ? "~" + std::string(*row.rest) : std::string(row.path))
            << row.path;
    }
    EXPECT_EQ(PathText::abbreviatingHomeInText("package.json at /data/al/app, link at /home/al.", linked),
              "package.json at ~/app, link at ~.");
    EXPECT_EQ(PathText::abbreviatingHomeInText("at /data/al/link/x and /data/al/linked", nested),
              "at ~/x and ~/linked");
    EXPECT_EQ(PathText::abbreviatingHomeInText("at /data/alice and /home/al-2", linked),
              "at /data/alice and /home/al-2");
}

// A path or a text from a stored session can be any length: each is cut before it is copied, and shows
// as the whole written from the home and then cut would.
TEST(PathText, LongPathsAndTextsAreCutBeforeTheyAreCopied) {
    const std::vector<std::string> homes{"/home/al"};
    const std::string deep = "/home/al/" + std::string(1'000'000, 'd');
    const std::string outside = "/srv/" + std::string(1'000'000, 'd');
    for (const std::string& path : {deep, outside, std::string("/home/al"), std::string("/home/al/x")}) {
        // Limits 0, 1 and 5 cut inside or just after the tilde prefix; each must equal
        // abbreviating the whole path and then cutting it.
        for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{5}, kValueCharacters}) {
            EXPECT_EQ(PathText::abbreviatingHome(path, homes, limit),
                      boundedText(PathText::abbreviatingHome(path, homes), limit))
                << path.substr(0, 12) << " at " << limit;
        }
    }
    // ~/ takes 2 characters and the ellipsis 1, which leaves kValueCharacters - 3 letters of the
    // name.
    EXPECT_EQ(PathText::shownPath(deep, homes),
              QStringLiteral("~/") + QString(kValueCharacters - 3, u'd') + QStringLiteral("\u2026"));

    // A core text's path arguments, as a line.
    EXPECT_EQ(PathText::lineFromHome(LocalizedText{"at %@", {deep}}, homes),
              QStringLiteral("at ~/") + QString(kLineCharacters - 6, u'd') + QStringLiteral("\u2026"));

    // Prose naming the home many times: however it is cut, no part of the home's path shows.
    std::string prose;
    // Forty mentions of the home make the prose long enough that many limits fall inside or just
    // after a mention.
    for (int n = 0; n < 40; ++n) {
        prose += "at /home/al/a" + std::to_string(n) + " ";
    }
    // Every limit up to past the whole length is tried, so a cut falls at every position inside a
    // mention.
    for (std::size_t limit = 0; limit < prose.size() + 10; ++limit) {
        const std::string shown = PathText::abbreviatingHomeInText(prose, homes, limit);
        // "/h" appears only where the home's path would start, so finding it means a cut left part
        // of that path unabbreviated.
        EXPECT_EQ(shown.find("/h"), std::string::npos) << limit << ": " << shown;
        // A limit of 0 may still give one character, the ellipsis alone.
        EXPECT_LE(QString::fromStdString(shown).size(),
                  static_cast<qsizetype>(std::max<std::size_t>(limit, 1)));
        const std::string whole = PathText::abbreviatingHomeInText(prose, homes);
        // Either nothing was cut, or the cut is marked by the ellipsis.
        EXPECT_TRUE(shown == whole || shown.ends_with("\u2026")) << limit << ": " << shown;
    }
    // A limit larger than the result leaves it whole and unmarked.
    EXPECT_EQ(PathText::abbreviatingHomeInText("at /home/al/x, /home/al.", homes, 100), "at ~/x, ~.");
}

}  // namespace
}  // namespace tovra::app
