// What building the safety policy costs when a container store is large. The policy looks into each
// of the user's stores for links that lead out of it, within fixed bounds, so a store of any size
// should cost about what a store at those bounds costs. In the folder DIR (which must not exist) this
// makes a home whose container store holds N entries laid out as a container tool lays out its layers
// ("storage/overlay/<layer>/diff/<files>" and "storage/overlay/l/<short name>" links to each layer's
// "diff"), and an empty home beside it; then builds the policy R times for each, and looks into the
// store once with the policy's bounds. Prints the load, the figures and what the look read.
//
//   policy-build --home DIR [--entries N] [--runs R]
//
// N defaults to 100000, R to 20. The cache is warm: the store was just written.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "TovraCore/engine/SafetyPolicy.hpp"
#include "TovraCore/platform/LinksWithin.hpp"
#include "bench/Figures.hpp"

namespace {

int usage() {
    std::fputs("usage: policy-build --home DIR [--entries N] [--runs R]\n", stderr);
    return 2;
}

bool makeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0755) == 0;
}

/// The folders of `path` that are missing, from the top down.
bool makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
    return makeFolder(path);
}

/// A container store of about `entries` entries: layers of 100 entries each (the layer's folder, its
/// "diff" folder, 97 files in it and a "link" file), and a short-name link to each layer.
bool makeStore(const std::string& storage, long entries) {
    const std::string overlay = storage + "/overlay";
    if (!makeFolders(overlay + "/l")) {
        return false;
    }
    for (long layer = 0; layer * 101 < entries; ++layer) {
        const std::string id = "layer" + std::to_string(layer);
        const std::string diff = overlay + "/" + id + "/diff";
        if (!makeFolders(diff) || ::symlink(("../" + id + "/diff").c_str(), (overlay + "/l/L" + id).c_str()) != 0) {
            return false;
        }
        std::ofstream(overlay + "/" + id + "/link") << "L" << id;
        for (int file = 0; file < 97; ++file) {
            std::ofstream(diff + "/file" + std::to_string(file));
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    long entries = 100000;
    long runs = 20;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
            dir = argv[++i];
        } else if (std::strcmp(argv[i], "--entries") == 0 && i + 1 < argc) {
            entries = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::strtol(argv[++i], nullptr, 10);
        } else {
            return usage();
        }
    }
    if (dir.empty() || !dir.starts_with('/') || entries < 1 || runs < 1 || !makeFolder(dir)) {
        return usage();
    }
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        ::unsetenv(name);
    }
    const std::string home = dir + "/home";
    const std::string empty = dir + "/empty-home";
    const std::string storage = home + "/.local/share/containers/storage";
    if (!makeFolder(empty) || !makeStore(storage, entries)) {
        std::fprintf(stderr, "policy-build: cannot make the store in %s\n", dir.c_str());
        return 1;
    }
    std::ifstream loadFile("/proc/loadavg");
    std::string load;
    std::getline(loadFile, load);
    std::printf("store of about %ld entries; load %s on %ld CPUs; warm cache\n", entries, load.c_str(),
                ::sysconf(_SC_NPROCESSORS_ONLN));

    tovra::bench::Figures withStore;
    tovra::bench::Figures withoutStore;
    for (long run = 0; run < runs; ++run) {
        withStore.add(tovra::bench::timed([&] { (void)tovra::SafetyPolicy::forEnvironment(home); }));
        withoutStore.add(tovra::bench::timed([&] { (void)tovra::SafetyPolicy::forEnvironment(empty); }));
    }
    withStore.print("policy, home with the store", 30);
    withoutStore.print("policy, empty home", 30);

    tovra::LinksWithin look;
    tovra::bench::Figures lookFigures;
    lookFigures.add(tovra::bench::timed(
        [&] { look = tovra::linksWithin(home + "/.local/share/containers", tovra::SafetyPolicy::storeLook); }));
    lookFigures.print("look into the store alone", 30);
    std::printf("the look read %zu entries (bounds: %zu levels, %zu entries), %s; %zu links lead out\n",
                look.entriesRead, tovra::SafetyPolicy::storeLook.depth, tovra::SafetyPolicy::storeLook.entries,
                look.isCutShort ? "stopped at its bound of entries" : "everything within its levels", look.targets.size());
    return 0;
}
