/*
 * Tests forEachProject, which walks the inventory's projects of one kind in their listed order and
 * passes each project's root and its last path component. A stop requested during one callback
 * ends the walk before the next project is visited.
 */
#include <gtest/gtest.h>

#include "TovraCore/adapters/ProjectAdapters.hpp"

namespace tovra {
namespace {

using Strings = std::vector<std::string>;

TEST(ForEachProject, VisitsProjectsOfOneKindInInventoryOrder) {
    ScanContext context;
    context.inventory.projects = {{ProjectKind::node, "/p/web"},
                                  {ProjectKind::unity, "/p/Game"},
                                  {ProjectKind::node, "/p/tools/cli"},
                                  {ProjectKind::dotnet, "/p/Api"}};
    Strings visited;
    // "/p/tools/cli" yields the name "cli"; the unity and dotnet projects are skipped.
    forEachProject(context, ProjectKind::node, [&](const std::string& root, const std::string& name) {
        visited.push_back(root + " " + name);
    });
    EXPECT_EQ(visited, (Strings{"/p/web web", "/p/tools/cli cli"}));
}

TEST(ForEachProject, AStopDuringOneProjectEndsTheWalkBeforeTheNext) {
    std::stop_source source;
    ScanContext context;
    context.stop = source.get_token();
    context.inventory.projects = {{ProjectKind::unity, "/p/A"}, {ProjectKind::unity, "/p/B"}};
    Strings visited;
    forEachProject(context, ProjectKind::unity, [&](const std::string& root, const std::string&) {
        visited.push_back(root);
        // The stop is requested inside the first callback, so /p/B is never visited.
        source.request_stop();
    });
    EXPECT_EQ(visited, Strings{"/p/A"});
}

}  // namespace
}  // namespace tovra
