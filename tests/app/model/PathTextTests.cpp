#include <gtest/gtest.h>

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
        EXPECT_EQ(PathText::abbreviatingHome(row.path, row.home), row.expected)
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
        EXPECT_EQ(PathText::abbreviatingHomeInText(row.text, "/home/al/"), row.expected) << row.text;
    }
    EXPECT_EQ(PathText::abbreviatingHomeInText("at /home/al/x", "/"), "at /home/al/x");
    EXPECT_EQ(PathText::abbreviatingHomeInText("at /home/al/x", ""), "at /home/al/x");
}

}  // namespace
}  // namespace tovra::app
