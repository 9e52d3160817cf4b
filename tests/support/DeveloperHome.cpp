/*
 * Builds a fake home folder on disk for scanner tests. Each add call writes the marker files a
 * project of its kind carries, such as package.json, a lock file, a .csproj or Unity settings, and
 * fills each cache or output folder through addCacheFolder with one data file of kPayloadBytes, so
 * measured sizes are known in advance. The relative paths given to these calls are below the home
 * folder, and each call returns an absolute path built by path(). TypicalDeveloperHome puts these
 * calls together into one fixed home and lists, by adapter, the finding ids expected from it, each
 * built as "<kind>:<absolute path>".
 */
#include "support/DeveloperHome.hpp"

namespace tovra::test {
namespace {

// The JSON is built by hand without escaping, so names must hold no quotes or backslashes. For
// name "shop" with {"next", "react"}, it yields a dependencies block with "next": "^1.0.0" and
// "react": "^1.0.0"; an empty list yields "dependencies": {}.
std::string packageJson(const std::string& name, const std::vector<std::string>& dependencies) {
    std::string text = "{\n  \"name\": \"" + name + "\",\n  \"dependencies\": {";
    for (std::size_t i = 0; i < dependencies.size(); ++i) {
        // The first entry starts on a new line with no comma, and each later one is preceded by
        // ",".
        text += (i == 0 ? "\n    \"" : ",\n    \"") + dependencies[i] + "\": \"^1.0.0\"";
    }
    return text + (dependencies.empty() ? "}\n}\n" : "\n  }\n}\n");
}

// With no '/', find_last_of returns npos, and npos + 1 wraps to 0, so the whole string comes back;
// "/tmp/x/Projects/shop" gives "shop".
std::string lastComponent(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

DeveloperHome::DeveloperHome() {
    makeDirs(path("Projects"));
    makeDirs(path("Downloads"));
}

std::vector<std::string> DeveloperHome::scanFolders() const {
    return {path("Projects"), path("Downloads")};
}

std::string DeveloperHome::addFile(const std::string& relative, std::uint64_t size) {
    writeFileOfSize(path(relative), size);
    return path(relative);
}

std::string DeveloperHome::addCacheFolder(const std::string& relative) {
    // The folder is returned, not the data file, so callers and finding ids refer to the folder
    // itself.
    addFile(relative + "/data.bin", kPayloadBytes);
    return path(relative);
}

std::string DeveloperHome::addNodeProject(const std::string& relativeRoot, const NodeProjectLayout& layout) {
    const std::string root = path(relativeRoot);
    // The package name is the root's last component, so "Projects/shop/packages/ui" gets the name
    // "ui".
    writeFile(root + "/package.json", packageJson(lastComponent(root), layout.dependencies));
    if (layout.lockfile) {
        writeFile(root + "/" + *layout.lockfile, "{}\n");
    }
    if (layout.nodeModules) {
        // node_modules gets a single package folder holding one data file, so its contents total
        // kPayloadBytes.
        addCacheFolder(relativeRoot + "/node_modules/left-pad");
    }
    for (const auto& folder : layout.buildCaches) {
        addCacheFolder(relativeRoot + "/" + folder);
    }
    return root;
}

std::string DeveloperHome::addUnityProject(const std::string& relativeRoot,
                                           const UnityProjectLayout& layout) {
    const std::string root = path(relativeRoot);
    writeFile(root + "/ProjectSettings/ProjectVersion.txt", "m_EditorVersion: 2022.3.10f1\n");
    writeFile(root + "/Assets/Scenes/Main.unity", "%YAML 1.1\n");
    // Library is made explicitly, so an empty entry list still leaves an empty Library folder,
    // while nullopt leaves none.
    if (layout.libraryEntries) {
        makeDirs(root + "/Library");
        for (const auto& entry : *layout.libraryEntries) {
            addCacheFolder(relativeRoot + "/Library/" + entry);
        }
    }
    for (const auto& folder : layout.transientFolders) {
        addCacheFolder(relativeRoot + "/" + folder);
    }
    // Each build folder is made even when buildEntries is empty.
    for (const auto& folder : layout.buildFolders) {
        makeDirs(root + "/" + folder);
        for (const auto& entry : layout.buildEntries) {
            addCacheFolder(relativeRoot + "/" + folder + "/" + entry);
        }
    }
    return root;
}

std::string DeveloperHome::addDotNetProject(const std::string& relativeRoot,
                                            const DotNetProjectLayout& layout) {
    const std::string root = path(relativeRoot);
    // The project file is named after the folder: "Projects/Api" gets "Api.csproj".
    writeFile(root + "/" + lastComponent(root) + ".csproj", "<Project Sdk=\"Microsoft.NET.Sdk\" />\n");
    if (layout.objEntries) {
        makeDirs(root + "/obj");
        // The assets file is written only when obj exists. With the default "Debug" entry, obj
        // then holds two payloads of kPayloadBytes.
        if (layout.assetsFile) {
            writeFileOfSize(root + "/obj/project.assets.json", kPayloadBytes);
        }
        for (const auto& entry : *layout.objEntries) {
            addCacheFolder(relativeRoot + "/obj/" + entry);
        }
    }
    if (layout.binEntries) {
        makeDirs(root + "/bin");
        for (const auto& entry : *layout.binEntries) {
            addCacheFolder(relativeRoot + "/bin/" + entry);
        }
    }
    return root;
}

// Members are initialised in declaration order, and home comes first because every other member
// calls it. shopUI sits inside shop, `.lockfile = {}` clears the default lock file for shopUI and
// sketch, and game and api take every default.
TypicalDeveloperHome::TypicalDeveloperHome()
    : shop(home.addNodeProject("Projects/shop",
                               {.dependencies = {"next", "react"}, .buildCaches = {".next", ".turbo"}})),
      shopUI(home.addNodeProject("Projects/shop/packages/ui", {.dependencies = {"react"}, .lockfile = {}})),
      sketch(home.addNodeProject("Projects/sketch", {.lockfile = {}})),
      game(home.addUnityProject("Projects/Game", {})),
      api(home.addDotNetProject("Projects/Api", {})),
      largeFile(home.addFile("Projects/media/recording.mkv", kLargeFileBytes)),
      installer(home.addFile("Downloads/tool.iso", kInstallerBytes)),
      packageCaches{home.addCacheFolder(".npm/_cacache"), home.addCacheFolder(".nuget/packages"),
                    home.addCacheFolder(".gradle/caches")} {
}

// These ids must be kept in step with the layouts the constructor uses; for example, the unity
// entries follow UnityProjectLayout's defaults: Library, Temp, Logs and Builds.
std::map<std::string, std::set<std::string>> TypicalDeveloperHome::findingIDs() const {
    std::map<std::string, std::set<std::string>> ids{
        {"files", {"files.large:" + largeFile, "files.installer:" + installer}},
        {"unity",
         {"unity.library:" + game + "/Library", "unity.temp:" + game + "/Temp",
          "unity.temp:" + game + "/Logs", "unity.builds:" + game + "/Builds"}},
        {"node",
         {"node.modules:" + shop + "/node_modules", "node.buildCache:" + shop + "/.next",
          "node.buildCache:" + shop + "/.turbo", "node.modules:" + shopUI + "/node_modules",
          "node.modules:" + sketch + "/node_modules"}},
        {"dotnet", {"dotnet.build:" + api + "/obj", "dotnet.build:" + api + "/bin"}},
    };
    for (const auto& cache : packageCaches) {
        // The "packages" key is created on its first insert, one id per cache folder.
        ids["packages"].insert("packages.cache:" + cache);
    }
    return ids;
}

}  // namespace tovra::test
