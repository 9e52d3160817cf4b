// What building the safety policy costs where its look for other ways into the protected folders has
// the most to do. In the folder DIR (which must not exist) this makes an empty home and a home whose
// container store holds N layers as a container tool lays them out (the layers first: "overlay/<layer>"
// with its "diff", "work" and "link", a short-name link to each in "overlay/l", a record of each in
// "overlay-layers") and a volume whose "_data" is linked to a data disk, a home whose mail profile keeps
// its mail on the data disk by a link, as a maildir of M messages (one file each), and a home given as a
// link to its real folder, with A Flatpak applications, the last of which keeps its data on the data
// disk by a link. It builds the policy R times for each, and, as root, in a mount namespace of its own,
// R times more for each of three homes that make the look meet the most: one with 300 file systems
// mounted below a protected system folder ("/boot"); one whose mail profile has a folder linked to a
// network share that never answers and another share of the kind mounted inside it (a FUSE server of
// its own that never reads the kernel's requests), which each build waits for until its deadline; and
// one whose mail profile's folder is linked onto a share that answers (bindfs, when installed), where
// the share's "mail" is itself a link to "archive/mail", so that the look reads the share like a local
// disk. Prints the load, the figures, what the look into the container store read and whether what
// each home leads to is refused, and the disk's own file offered.
//
//   policy-build --home DIR [--layers N] [--messages M] [--apps A] [--links L] [--runs R]
//
// N defaults to 2500, M to 140000, A to 1000, L to 8000, R to 20. The cache is warm: the stores were
// just written.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "TovraCore/engine/SafetyPolicy.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/LinkLook.hpp"
#include "TovraCore/platform/StoreLook.hpp"
#include "bench/Figures.hpp"
#include "support/Shares.hpp"

namespace {

int usage() {
    std::fputs(
        "usage: policy-build --home DIR [--layers N] [--messages M] [--apps A] [--links L] [--runs R]\n",
        stderr);
    return 2;
}

bool makeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0755) == 0;
}

/// The folders of `path` that are missing, from the top down.
bool makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
    return makeFolder(path);
}

/// A container store of `layers` layers, made before its volume, whose data is linked to `volume`.
bool makeStore(const std::string& storage, long layers, const std::string& volume) {
    const std::string overlay = storage + "/overlay";
    if (!makeFolders(overlay + "/l") || !makeFolders(storage + "/overlay-layers")) {
        return false;
    }
    for (long layer = 0; layer < layers; ++layer) {
        const std::string id = "layer" + std::to_string(layer);
        const std::string diff = overlay + "/" + id + "/diff";
        if (!makeFolders(diff) || !makeFolder(overlay + "/" + id + "/work") ||
            ::symlink(("../" + id + "/diff").c_str(), (overlay + "/l/L" + id).c_str()) != 0) {
            return false;
        }
        std::ofstream(overlay + "/" + id + "/link") << "L" << id;
        std::ofstream(storage + "/overlay-layers/" + id + ".tar-split.gz");
        for (int file = 0; file < 4; ++file) {
            std::ofstream(diff + "/file" + std::to_string(file));
        }
    }
    return makeFolders(volume) && makeFolders(storage + "/volumes/db") &&
           ::symlink(volume.c_str(), (storage + "/volumes/db/_data").c_str()) == 0;
}

/// A mail profile in `home` whose "Mail" is a link to `target`.
bool makeMailLinkedTo(const std::string& home, const std::string& target) {
    return makeFolders(home + "/.thunderbird/p") &&
           ::symlink(target.c_str(), (home + "/.thunderbird/p/Mail").c_str()) == 0;
}

/// A maildir of `messages` messages in `mail` ("Local Folders/Inbox", one file each in "cur"), and a
/// mail profile in `home` whose "Mail" is a link to it. The folder of the messages, or empty.
std::string makeLinkedMaildir(const std::string& home, const std::string& mail, long messages) {
    const std::string inbox = mail + "/Local Folders/Inbox";
    if (!makeFolders(inbox + "/cur") || !makeFolder(inbox + "/new") || !makeFolder(inbox + "/tmp") ||
        !makeMailLinkedTo(home, mail)) {
        return {};
    }
    for (long message = 0; message < messages; ++message) {
        std::ofstream(inbox + "/cur/" + std::to_string(message) + ".eml");
    }
    return inbox + "/cur";
}

/// A home at `home` that is a link to `real`, with `apps` Flatpak applications, each with the folders
/// such an application keeps; the last one's "data" is a link to `data`.
bool makeLinkedHomeWithApps(const std::string& home, const std::string& real, long apps,
                            const std::string& data) {
    if (!makeFolders(real + "/.var/app") || ::symlink(real.c_str(), home.c_str()) != 0 ||
        !makeFolders(data)) {
        return false;
    }
    std::string last;
    for (long app = 0; app < apps; ++app) {
        last = real + "/.var/app/org.example.App" + std::to_string(app);
        if (!makeFolder(last) || !makeFolders(last + "/config/glib-2.0") ||
            !makeFolders(last + "/cache/tmp") || !makeFolders(last + "/.local/state")) {
            return false;
        }
        std::ofstream(last + "/config/glib-2.0/settings");
    }
    std::ofstream(data + "/state.bin") << "x";
    return ::symlink(data.c_str(), (last + "/data").c_str()) == 0;
}

/// A mail profile in `home` holding `links` links, each to a folder of its own in `disk`.
bool makeProfileWithLinksOut(const std::string& home, const std::string& disk, long links) {
    const std::string profile = home + "/.thunderbird/p";
    if (!makeFolders(profile) || !makeFolders(disk)) {
        return false;
    }
    for (long link = 0; link < links; ++link) {
        const std::string target = disk + "/" + std::to_string(link);
        if (!makeFolder(target) ||
            ::symlink(target.c_str(), (profile + "/l" + std::to_string(link)).c_str()) != 0) {
            return false;
        }
    }
    return true;
}

/// A policy and the answers it was built by, which its checks look by, as a job's do.
struct BuiltPolicy {
    tovra::SafetyPolicy policy;
    std::shared_ptr<tovra::FileSystemAnswers> answers;
};

/// The verdict on `path` of a rule that would clean anything below `disk`: "offered", or "refused" and
/// the reason's key.
std::string verdictOn(const BuiltPolicy& built, const std::string& path, const std::string& disk) {
    tovra::CleanupRule rule;
    rule.id = "bench.anything";
    rule.operation = tovra::OperationKind::moveToTrash;
    rule.trustedRoots = {"{selectedRoots}"};
    rule.allowedLeafNames = {"*"};
    const tovra::PolicyVerdict verdict = built.policy.check(path, rule, {disk}, *built.answers);
    return verdict.isAllowed() ? "offered" : "refused (" + verdict.denial->key + ")";
}

/// Builds the policy of `home` `runs` times and prints the figures, with `target` (ms) when given; the
/// median goes to `median` when given.
BuiltPolicy timePolicy(const char* name, const std::string& home, long runs,
                       std::optional<double> target = std::nullopt, double* median = nullptr) {
    tovra::bench::Figures figures;
    for (long run = 1; run < runs; ++run) {
        figures.add(tovra::bench::timed([&] { (void)tovra::SafetyPolicy::forEnvironment(home); }));
    }
    std::optional<BuiltPolicy> built;
    figures.add(tovra::bench::timed([&] {
        auto answers = tovra::FileSystemAnswers::forThisProcess();
        auto policy = tovra::SafetyPolicy::forEnvironment(home, *answers);
        built.emplace(BuiltPolicy{std::move(policy), std::move(answers)});
    }));
    figures.print(name, 44, target);
    if (median != nullptr) {
        *median = figures.samples[figures.samples.size() / 2];
    }
    return std::move(*built);
}

/// The homes that need mounts of their own: 300 mounts below "/boot", and the silent shares.
void timeWithMounts(const std::string& dir, long runs) {
    if (::geteuid() != 0 || !tovra::test::enterPrivateMountNamespace()) {
        std::puts("policy, 300 mounts below /boot:              skipped (needs root: mounts of its own)");
        std::puts("policy, mail on a silent share:              skipped (needs root: mounts of its own)");
        std::puts("policy, mail on a share that answers:        skipped (needs root: mounts of its own)");
        return;
    }
    // A build that waited on the share anyway would wait for good: end the bench instead. The silent
    // share's builds each wait for the answers' deadline.
    const auto allowed = std::chrono::seconds(120 + 5 * runs);
    ::alarm(static_cast<unsigned>(allowed.count()));
    const std::string home = dir + "/mounts-home";
    const std::string disk = dir + "/mounts-disk";
    // Over the system's own "/boot" (never made here: the folders outside the namespace are the real ones).
    bool made = makeFolders(disk + "/mail") && makeMailLinkedTo(home, disk + "/mail") &&
                ::access("/boot", F_OK) == 0 && ::mount("policy-build", "/boot", "tmpfs", 0, "size=1m") == 0;
    for (int i = 0; made && i < 300; ++i) {
        const std::string mountPoint = "/boot/m" + std::to_string(i);
        made = makeFolder(mountPoint) &&
               ::mount("policy-build", mountPoint.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    if (made) {
        const auto policy = timePolicy("policy, 300 mounts below /boot", home, runs);
        std::printf("  the mail folder linked out of the profile: %s\n",
                    verdictOn(policy, disk + "/mail/INBOX", disk).c_str());
    } else {
        std::puts("policy, 300 mounts below /boot:              skipped (the mounts could not be made)");
    }
    // The next home is timed without them.
    ::umount2("/boot", MNT_DETACH);

    const std::string shareHome = dir + "/share-home";
    const std::string share = dir + "/share";
    const std::string imap = shareHome + "/.thunderbird/p/ImapMail";
    if (!makeFolder(share) || !makeMailLinkedTo(shareHome, share + "/mail") || !makeFolder(imap)) {
        std::puts("policy, mail on a silent share:              skipped (the home could not be made)");
        return;
    }
    {
        // Silent until the alarm ends the bench; ended before the next home.
        tovra::test::SilentShares silent(allowed);
        if (silent.mount(share) && silent.mount(imap)) {
            const auto policy = timePolicy("policy, mail on a silent share", shareHome, runs);
            std::printf("  the share's mail folder: %s\n",
                        verdictOn(policy, share + "/mail/INBOX", share).c_str());
        } else {
            std::puts("policy, mail on a silent share:              skipped (no FUSE: /dev/fuse is missing)");
        }
    }

    const std::string answeringHome = dir + "/answering-home";
    const std::string source = dir + "/answering-source";
    const std::string answering = dir + "/answering-share";
    std::optional<tovra::test::AnsweringShare> bindfs;
    if (!makeFolders(source + "/archive/mail") ||
        ::symlink("archive/mail", (source + "/mail").c_str()) != 0 || !makeFolder(answering) ||
        !makeMailLinkedTo(answeringHome, answering + "/mail")) {
        std::puts("policy, mail on a share that answers:        skipped (the home could not be made)");
    } else if (bindfs.emplace(source, answering, std::nullopt, tovra::test::KernelKeeps::answers)
                   .isMounted()) {
        const auto policy = timePolicy("policy, mail on a share that answers", answeringHome, runs);
        std::printf("  the folder the share's link leads to: %s\n",
                    verdictOn(policy, answering + "/archive/mail/INBOX", answering).c_str());
    } else {
        std::puts(
            "policy, mail on a share that answers:        skipped (bindfs is not installed or did not "
            "mount)");
    }
    ::alarm(0);
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    long layers = 2500;
    long messages = 140000;
    long apps = 1000;
    long links = 8000;
    long runs = 20;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
            dir = argv[++i];
        } else if (std::strcmp(argv[i], "--layers") == 0 && i + 1 < argc) {
            layers = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--messages") == 0 && i + 1 < argc) {
            messages = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--apps") == 0 && i + 1 < argc) {
            apps = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--links") == 0 && i + 1 < argc) {
            links = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::strtol(argv[++i], nullptr, 10);
        } else {
            return usage();
        }
    }
    if (dir.empty() || !dir.starts_with('/') || layers < 1 || messages < 1 || apps < 1 || links < 1 ||
        runs < 1 || !makeFolder(dir)) {
        return usage();
    }
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        ::unsetenv(name);
    }
    const std::string home = dir + "/home";
    const std::string empty = dir + "/empty-home";
    const std::string volume = dir + "/disk/volume";
    const std::string store = home + "/.local/share/containers";
    const std::string mailHome = dir + "/mail-home";
    const std::string appsHome = dir + "/apps-home";
    const std::string linksHome = dir + "/links-home";
    const std::string moreLinksHome = dir + "/more-links-home";
    const std::string messageFolder = makeLinkedMaildir(mailHome, dir + "/disk/mail", messages);
    if (!makeFolder(empty) || !makeStore(store + "/storage", layers, volume) || messageFolder.empty() ||
        !makeLinkedHomeWithApps(appsHome, dir + "/apps-disk/home", apps, dir + "/disk/app-data") ||
        !makeProfileWithLinksOut(linksHome, dir + "/links-disk", links) ||
        !makeProfileWithLinksOut(moreLinksHome, dir + "/more-links-disk", 4 * links)) {
        std::fprintf(stderr, "policy-build: cannot make the homes in %s\n", dir.c_str());
        return 1;
    }
    std::ofstream(dir + "/disk/movie.mkv") << "x";
    std::ifstream loadFile("/proc/loadavg");
    std::string load;
    std::getline(loadFile, load);
    std::printf(
        "container store of %ld layers, maildir of %ld messages, %ld Flatpak applications, profiles of %ld "
        "and %ld links out; load %s on %ld CPUs; warm cache\n",
        layers, messages, apps, links, 4 * links, load.c_str(), ::sysconf(_SC_NPROCESSORS_ONLN));

    (void)timePolicy("policy, empty home", empty, runs);
    const auto policy = timePolicy("policy, home with the container store", home, runs);
    std::printf("  the volume's data linked out of the store: %s\n",
                verdictOn(policy, volume + "/db.bin", dir + "/disk").c_str());
    const auto mailPolicy = timePolicy("policy, maildir behind a profile link", mailHome, runs);
    std::printf("  a message: %s; the disk's own file: %s\n",
                verdictOn(mailPolicy, messageFolder + "/0.eml", dir + "/disk").c_str(),
                verdictOn(mailPolicy, dir + "/disk/movie.mkv", dir + "/disk").c_str());
    const auto appsPolicy = timePolicy("policy, Flatpak applications, linked home", appsHome, runs, 250.0);
    std::printf("  the last application's data: %s; the disk's own file: %s\n",
                verdictOn(appsPolicy, dir + "/disk/app-data/state.bin", dir + "/disk").c_str(),
                verdictOn(appsPolicy, dir + "/disk/movie.mkv", dir + "/disk").c_str());

    double fewer = 0;
    double more = 0;
    const std::string fewerName = "policy, profile with " + std::to_string(links) + " links out";
    const std::string moreName = "policy, profile with " + std::to_string(4 * links) + " links out";
    (void)timePolicy(fewerName.c_str(), linksHome, runs, std::nullopt, &fewer);
    const auto linksPolicy = timePolicy(moreName.c_str(), moreLinksHome, runs, std::nullopt, &more);
    std::printf("  %ld links out take %.1fx the time of %ld (at most about 4x)\n", 4 * links,
                fewer > 0 ? more / fewer : 0.0, links);
    std::printf("  a folder a link leads to: %s\n",
                verdictOn(linksPolicy, dir + "/more-links-disk/0/x", dir + "/more-links-disk").c_str());

    tovra::LinkLook look;
    tovra::bench::Figures lookFigures;
    const auto answers = tovra::FileSystemAnswers::forThisProcess();
    const std::vector<std::string_view> bulk(tovra::StoreLook::containerStoreBulk.begin(),
                                             tovra::StoreLook::containerStoreBulk.end());
    lookFigures.add(tovra::bench::timed(
        [&] { look = tovra::lookForLinks(store, tovra::StoreLook::bounds, bulk, *answers); }));
    lookFigures.print("look into the store alone", 44);
    std::printf(
        "  the look read %zu folders and links (bounds: %zu levels, %zu folders and links), %s; "
        "%zu links lead out\n",
        look.foldersAndLinksRead, tovra::StoreLook::bounds.depth, tovra::StoreLook::bounds.foldersAndLinks,
        look.isCutShort ? "stopped at its bound" : "everything within its levels", look.links.size());

    timeWithMounts(dir, runs);
    return 0;
}
