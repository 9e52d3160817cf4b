// Measures one path with the file measurer and prints the result, one "name: value" line each.
//
//   measure [--no-ledger] [--pool-size N] [--skip NAME]... PATH
//
// With a ledger (the default) a hard-linked file counts once, as in a scan; --no-ledger counts every link.
// The tree is walked by a pool of N threads besides the calling one, as a scan does (by default one per
// core; 0 walks it on the calling thread alone).

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "TovraCore/engine/FileMeasurer.hpp"

namespace {

int usage() {
    std::fputs("usage: measure [--no-ledger] [--pool-size N] [--skip NAME]... PATH\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool useLedger = true;
    int poolSize = tovra::WalkPool::defaultSize();
    tovra::SkipNames skipNames;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-ledger") == 0) {
            useLedger = false;
        } else if (std::strcmp(argv[i], "--pool-size") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long count = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || count < 0 || count > 4096) {
                return usage();
            }
            poolSize = static_cast<int>(count);
        } else if (std::strcmp(argv[i], "--skip") == 0 && i + 1 < argc) {
            skipNames.emplace(argv[++i]);
        } else if (argv[i][0] != '-' && path == nullptr) {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (path == nullptr) {
        return usage();
    }

    const tovra::FileMeasurer measurer{useLedger ? std::make_shared<tovra::InodeLedger>() : nullptr,
                                       poolSize > 0 ? std::make_shared<tovra::WalkPool>(poolSize) : nullptr};
    const auto start = std::chrono::steady_clock::now();
    const tovra::MeasureResult result = measurer.measure(path, skipNames);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    std::printf("allocatedBytes: %" PRId64 "\n", result.allocatedBytes);
    std::printf("logicalBytes: %" PRId64 "\n", result.logicalBytes);
    std::printf("fileCount: %" PRId64 "\n", result.fileCount);
    std::printf("unreadableEntries: %" PRId64 "\n", result.unreadableEntries);
    std::printf("hardLinkedSkipped: %" PRId64 "\n", result.hardLinkedSkipped);
    std::printf("rootMissing: %s\n", result.rootMissing ? "true" : "false");
    std::printf("rootUnreadable: %s\n", result.rootUnreadable ? "true" : "false");
    std::printf("seconds: %.3f\n", elapsed.count());
    return result.rootMissing || result.rootUnreadable ? 1 : 0;
}
