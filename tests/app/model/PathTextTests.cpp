#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/model/PathText.hpp"

namespace tovra::app {
namespace {

TEST(PathText, AbbreviatesOnlyAWholeLeadingHomeFolder) {
    struct Row {
        const char* path;
        const char* home;
        const char* expected;
    };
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

}  // namespace
}  // namespace tovra::app
