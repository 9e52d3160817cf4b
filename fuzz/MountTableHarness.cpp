// The mount table (/proc/self/mountinfo). Every mount point that comes out is absolute and holds
// itself, the mounts found inside a folder are others of the table, and the entries written out
// again in the kernel's form, each with its root, read back the same.

#include <string>

#include "FuzzCheck.hpp"
#include "TovraCore/platform/MountTable.hpp"

namespace {

/// A path field as the kernel writes it: space, tab, newline and backslash as octal escapes. (The
/// type is taken as written, so it is written back as it is.)
std::string escaped(const std::string& field) {
    std::string text;
    for (const char c : field) {
        switch (c) {
            case ' ': text += "\\040"; break;
            case '\t': text += "\\011"; break;
            case '\n': text += "\\012"; break;
            case '\\': text += "\\134"; break;
            default: text.push_back(c);
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovra;
    using fuzz::check;
    const auto text = fuzz::textOf(data, size);
    const auto entries = MountTable::parseMountInfo(text);
    std::string written;
    for (const auto& entry : entries) {
        check(entry.mountPoint.starts_with('/'), "mount points are absolute");
        const auto holder = MountTable::entryHolding(entry.mountPoint, entries);
        check(holder.has_value() && holder->mountPoint.size() >= entry.mountPoint.size(),
              "a mount point is held by itself or by one mounted on it");
        const auto into = MountTable::mountsInto(entry.mountPoint, entries);
        for (const auto* mountPoints : {&into.mountedInside, &into.showingIt}) {
            for (const auto& mountPoint : *mountPoints) {
                check(mountPoint != entry.mountPoint && MountTable::hasMountAtOrBelow(mountPoint, entries),
                      "what leads into a folder is another mount point of the table");
            }
        }
        written += std::to_string(entry.id) + " 2 " + std::to_string(entry.major) + ":" +
                   std::to_string(entry.minor) + " " + escaped(entry.root) + " " + escaped(entry.mountPoint) +
                   " rw - " + entry.fileSystemType + " " + escaped(entry.source) + " rw\n";
    }
    if (!written.empty()) {
        check(MountTable::parseMountInfo(written) == entries, "the entries written out read back the same");
    }
    check(MountTable::decodeLabelName(text).size() <= text.size(), "decoding a label never lengthens it");
    return 0;
}
