/*
 * Builds file-system fixtures for tests (links, hard links, modes, Unix sockets, ownership changes
 * and store layouts in a home), each step throwing std::runtime_error when the system call fails,
 * so a test stops at the first setup step that did not happen. makeSocket and ListeningSocket
 * share one binding routine. The store builders return the paths a test checks afterwards.
 * makeStoresWithASecondWayIn only lists the bind mounts its layout needs; the caller makes them,
 * for example with runWithBindMounts.
 */
#include "support/FileFixtures.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "support/TestSupport.hpp"

namespace tovra::test {

FileIdentity identityOf(const std::string& path) {
    // FS::identity yields an optional; an absent identity throws, so a test never reads an empty
    // one.
    const auto identity = FS::identity(path);
    if (!identity) {
        throw std::runtime_error("no identity for " + path);
    }
    return *identity;
}

void makeLink(const std::string& target, const std::string& link) {
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        throw std::runtime_error("symlink failed for " + link);
    }
}

void makeHardLink(const std::string& target, const std::string& link) {
    if (::link(target.c_str(), link.c_str()) != 0) {
        throw std::runtime_error("link failed for " + link);
    }
}

void changeMode(const std::string& path, mode_t mode) {
    if (::chmod(path.c_str(), mode) != 0) {
        throw std::runtime_error("chmod failed for " + path);
    }
}

namespace {

/// A socket bound at `path`; throws when that fails.
int boundSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating NUL, so a path of exactly sizeof(sun_path)
    // bytes is already too long.
    if (path.size() >= sizeof(address.sun_path)) {
        throw std::runtime_error("socket path too long: " + path);
    }
    // The extra byte copies the NUL terminator.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // bind creates the socket file at `path`, and it fails when something already lies there.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        return fd;
    }
    // A socket that was made but not bound is closed before the throw, so no descriptor leaks.
    if (fd >= 0) {
        ::close(fd);
    }
    throw std::runtime_error("bind failed for " + path);
}

}  // namespace

// Closing the descriptor leaves the socket file in place.
void makeSocket(const std::string& path) {
    ::close(boundSocket(path));
}

ListeningSocket::ListeningSocket(const std::string& path) : fd_(boundSocket(path)) {
    // The backlog of 4 bounds how many connections can wait; none is ever accepted.
    if (::listen(fd_, 4) != 0) {
        ::close(fd_);
        throw std::runtime_error("listen failed for " + path);
    }
}

ListeningSocket::~ListeningSocket() {
    ::close(fd_);
}

void giveAway(const std::string& path) {
    // For a non-root process nothing happens and nothing is thrown; lchown changes a link itself,
    // not what it points to.
    if (::geteuid() == 0 && ::lchown(path.c_str(), unprivilegedUid(), unprivilegedGid()) != 0) {
        throw std::runtime_error("chown failed for " + path);
    }
}

void giveAwayTree(const std::string& root) {
    giveAway(root);
    // The recursion never descends through a link, so it stays inside the tree; the link itself
    // was already given away above.
    if (FS::isSymlink(root) || !FS::isDirectory(root)) {
        return;
    }
    for (const auto& name : FS::contentsOfDirectory(root)) {
        giveAwayTree(root + "/" + name);
    }
}

std::string describe(const LocalizedText& text) {
    // Key "a" with args {"x", "y"} gives "a|x|y"; with no args, just "a".
    std::string line = text.key;
    for (const auto& arg : text.args) {
        line += "|" + arg;
    }
    return line;
}

std::vector<std::string> makeMailAndKeyStores(const std::string& home,
                                              const std::optional<std::string>& disk) {
    struct Store {
        const char* inHome;
        const char* onDisk;
        const char* file;
    };
    constexpr Store kStores[] = {
        {".thunderbird", "thunderbird", "p/Mail/INBOX"},
        {".gnupg", "gnupg", "private-keys-v1.d/key"},
        {".ssh", "ssh", "id_ed25519"},
        {".local/share/containers", "containers", "storage/layer.tar"},
        {".local/share/keyrings", "keyrings", "login.keyring"},
    };
    std::vector<std::string> files;
    for (const auto& [inHome, onDisk, file] : kStores) {
        // With disk "/d", the ssh store lies at "/d/ssh"; with no disk, at home + "/.ssh".
        const std::string real = disk ? *disk + "/" + onDisk : home + "/" + inHome;
        makeDirs(real);
        if (disk) {
            // symlink makes no missing folders, so the link's parent (".local/share" for the
            // keyrings) is made first.
            makeDirs(FS::parentPath(home + "/" + inHome));
            makeLink(real, home + "/" + inHome);
        }
        // The recorded path is where the file really lies, not its path through the link.
        files.push_back(real + "/" + file);
        writeSparseFile(files.back(), 60'000'000);
    }
    return files;
}

void makeLinkedToolFolders(const std::string& home, const std::string& disk) {
    writeFile(disk + "/npm/_cacache/index", "npm");
    writeFile(disk + "/gradle/caches/modules/a.jar", "gradle");
    makeDirs(home);
    // ".npm" reaches its cache through two links: home/.npm to disk/npm-now, then to disk/npm.
    makeLink(disk + "/npm", disk + "/npm-now");
    makeLink(disk + "/npm-now", home + "/.npm");
    makeLink(disk + "/gradle", home + "/.gradle");
}

StoresWithASecondWayIn makeStoresWithASecondWayIn(const std::string& home, const std::string& disk,
                                                  SecondWayIn way) {
    struct Store {
        const char* store;
        const char* inner;
        const char* onDisk;
        const char* file;
    };
    constexpr Store kStores[] = {
        {".thunderbird", "p/Mail", "mail", "INBOX"},
        {".local/share/containers", "storage", "container-storage", "overlay/layer.tar"},
        {".gnupg", "private-keys-v1.d", "keys", "key"},
    };
    StoresWithASecondWayIn made;
    makeDirs(disk);
    for (const auto& [store, inner, onDisk, file] : kStores) {
        const std::string inHome = home + "/" + store + "/" + inner;
        const std::string shown = disk + "/" + onDisk;
        // For linkOut and bindInto the data lies on the disk; for none and bindOut it lies in the
        // home.
        const bool liesOnDisk = way == SecondWayIn::linkOut || way == SecondWayIn::bindInto;
        const std::string real = liesOnDisk ? shown : inHome;
        makeDirs(real);
        writeSparseFile(real + "/" + file, 60'000'000);
        switch (way) {
            case SecondWayIn::none: break;
            case SecondWayIn::linkOut:
                makeDirs(FS::parentPath(inHome));
                makeLink(shown, inHome);
                break;
            case SecondWayIn::bindInto:
                makeDirs(inHome);
                // bindInto mounts the disk folder onto the store's folder: (source shown, target
                // inHome).
                made.bindMounts.emplace_back(shown, inHome);
                break;
            case SecondWayIn::bindOut:
                makeDirs(shown);
                // bindOut is the reverse: the store's folder is mounted onto the disk folder.
                made.bindMounts.emplace_back(inHome, shown);
                break;
        }
        // With disk "/d" and linkOut, the mail store gives shownFiles "/d/mail/INBOX" and
        // realFolders "/d/mail"; the control records home + "/.thunderbird/p/Mail/INBOX".
        made.shownFiles.push_back((way == SecondWayIn::none ? inHome : shown) + "/" + file);
        made.realFolders.push_back(real);
    }
    return made;
}

}  // namespace tovra::test
