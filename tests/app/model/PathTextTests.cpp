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

}  // namespace
}  // namespace tovra::app
