// Times the application from process start to the first expose of its main window.
//
//   app-startup [FINDINGS] [RUNS]      (defaults 10000, 5)
//
// Eight cases: an empty home (a first start: the onboarding sheet over the window), a home whose data
// folder holds a stored session of FINDINGS findings, and (as root) an empty home whose Downloads
// folder, and one whose autostart entry (kept in a dotfiles folder, as dotfile managers keep it), is a
// link onto a share, for each of three shares (FUSE file systems of this program's own, in a mount
// namespace of its own): one that never answers (its server never reads a request), one that answers
// every request after 100 ms (a far link), and one that answers lookups and leaves opens, listings and
// link texts unanswered (a share whose link dropped, answering from its cache). On the last two shares,
// the requests a start had made of its share by its first expose are counted, answered and unanswered;
// then the latter are let go, so that its process can end (a request its server has read holds the
// thread that made it, whatever the signal). The kernel asks the servers for every look. The links
// lead to a Downloads folder and an autostart entry that exist on the shares that answer. Each run is a
// fresh process (this program again, with --child) in a temporary home of its own; the time runs from
// starting it to the moment it reports that the main window was first exposed. Prints every run and the
// median of each case in milliseconds, with where the time went: the process and its libraries, Qt and
// the desktop's appearance, the single-instance lock, the model (its stored session read), the tray, the
// main window with its first page, and the first expose; and the processor time the child used up to its
// first expose (all its threads), which a busy machine stretches less than the wall time.
// Needs a display: on a machine without one, run it under xvfb-run. Target: under 300 ms to a shown,
// usable main window with the 10,000-finding session.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QWindow>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TovraCore/model/JSONFileStore.hpp"
#include "app/ApplicationEnvironment.hpp"
#include "app/ApplicationViews.hpp"
#include "app/platform/AutostartLoginItem.hpp"
#include "app/shell/DisplayCheck.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/TovraApp.hpp"
#include "bench/SyntheticSession.hpp"
#include "support/Shares.hpp"

namespace {

using namespace tovra;

constexpr char kExposed[] = "exposed";
constexpr int kChildTimeoutMs = 60'000;
/// Longer than any run of the bench: the watchdogs of the shares that do not answer never end a wait
/// before the bench does.
constexpr std::chrono::hours kShareSilence{24};
/// How long a start's process is given to end once its window was shown (and, on the share that leaves
/// requests unanswered, its requests let go), before it is killed.
constexpr int kChildEndMs = 60'000;

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

/// Milliseconds since `since`.
double millisecondsSince(Clock::time_point since) {
    return milliseconds(Clock::now() - since);
}

/// Where a child's time went, in milliseconds: from its main(), Qt and the desktop's appearance ready,
/// the application started (lock, model, tray, window) and the window first exposed; the steps of the
/// start; the processor time of all its threads up to the first expose.
struct Phases {
    double qt = 0;
    double started = 0;
    double exposed = 0;
    double instance = 0;
    double model = 0;
    double tray = 0;
    double window = 0;
    double cpu = 0;
};

/// The processor time this process has used so far, all threads, user and system, in milliseconds.
double processorMilliseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

/// Reports the first expose of a window on stdout with the phases, then ends the event loop.
class FirstExpose final : public QObject {
public:
    FirstExpose(Clock::time_point begin, Phases phases) : begin_(begin), phases_(phases) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            phases_.exposed = millisecondsSince(begin_);
            phases_.cpu = processorMilliseconds();
            std::printf("%s %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", kExposed, phases_.qt, phases_.started,
                        phases_.exposed, phases_.instance, phases_.model, phases_.tray, phases_.window,
                        phases_.cpu);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
        return false;
    }

private:
    Clock::time_point begin_;
    Phases phases_;
};

/// The child: the application as `tovra` starts it, until its main window is first exposed.
int runChild(int argc, char** argv) {
    const auto begin = Clock::now();
    Phases phases;
    // In the order of main(): no thread of ours before the application object has set the locale.
    QApplication application(argc, argv);
    auto session = app::readStoredSessionAhead();
    app::applyDesktopAppearance();
    phases.qt = millisecondsSince(begin);
    app::TovraApp tovra(app::applicationEnvironment(std::move(session)), app::applicationViews());
    if (const auto exit = tovra.start()) {
        std::fprintf(stderr, "app-startup: the application did not start: %s\n", exit->message.c_str());
        return 1;
    }
    phases.started = millisecondsSince(begin);
    const app::TovraApp::StartSplit& split = tovra.startSplit();
    phases.instance = milliseconds(split.instance);
    phases.model = milliseconds(split.model);
    phases.tray = milliseconds(split.tray);
    phases.window = milliseconds(split.window);
    FirstExpose watcher(begin, phases);
    tovra.mainWindow()->windowHandle()->installEventFilter(&watcher);
    return QApplication::exec();
}

/// A fresh home under `root`; with `findings`, onboarding done and a stored session of that many; with
/// `downloads`, its Downloads folder a link to that path; with `loginEntry`, its autostart entry a link
/// to that path.
std::string makeHome(const std::string& root, const std::string& name, std::optional<std::size_t> findings,
                     const std::optional<std::string>& downloads,
                     const std::optional<std::string>& loginEntry) {
    const std::string home = root + "/" + name;
    std::filesystem::create_directories(home + "/Documents");
    if (downloads) {
        std::filesystem::create_symlink(*downloads, home + "/Downloads");
    }
    if (loginEntry) {
        std::filesystem::create_directories(home + "/.config/autostart");
        std::filesystem::create_symlink(*loginEntry, home + "/.config/autostart/tovra.desktop");
    }
    if (findings) {
        const std::string data = home + "/.local/share/tovra";
        std::filesystem::create_directories(data);
        std::filesystem::permissions(data, std::filesystem::perms::owner_all);
        const RuleBook rules = RuleBook::load();
        AppSettings settings;
        settings.onboardingCompleted = true;
        settings.selectedRoots = {home + "/Documents"};
        settings.language = AppLanguage::en;
        JSONFileStore<AppSettings>(data + "/settings.json").save(settings);
        JSONFileStore<ScanSession>(data + "/last-scan.json")
            .save(bench::syntheticSession(*findings, settings.selectedRoots, rules,
                                          std::chrono::system_clock::now()));
    }
    return home;
}

/// How many requests `share` (if any) has answered so far, of every kind.
std::size_t answeredBy(const tovra::test::PassThroughShare* share) {
    if (share == nullptr) {
        return 0;
    }
    using Kind = tovra::test::ShareRequestKind;
    std::size_t answered = 0;
    for (const Kind kind : {Kind::lookups, Kind::opens, Kind::listings, Kind::linkTexts, Kind::others}) {
        answered += share->answered(kind);
    }
    return answered;
}

struct Start {
    /// From starting the process to the first expose.
    double total = 0;
    /// The child's own account, from its main().
    Phases phases;
};

/// One start in `home`; absent when the window was never shown. Once it was (or never will be), `letGo`
/// is called, and again until the process has ended: what the start left waiting on a share is answered
/// then.
std::optional<Start> timeOneStart(const QString& program, const std::string& home,
                                  const std::function<void()>& letGo) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString homePath = QString::fromStdString(home);
    environment.insert(QStringLiteral("HOME"), homePath);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), homePath + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), homePath + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), homePath + QStringLiteral("/.cache"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);

    QElapsedTimer clock;
    clock.start();
    child.start(program, {QStringLiteral("--child")});
    std::optional<Start> start;
    QByteArray output;
    while (!start && child.waitForReadyRead(kChildTimeoutMs)) {
        output += child.readAll();
        if (output.contains('\n') && output.startsWith(kExposed)) {
            Start measured{static_cast<double>(clock.nsecsElapsed()) / 1e6, {}};
            Phases& phases = measured.phases;
            std::sscanf(output.constData() + sizeof(kExposed) - 1, "%lf %lf %lf %lf %lf %lf %lf %lf", &phases.qt,
                        &phases.started, &phases.exposed, &phases.instance, &phases.model, &phases.tray,
                        &phases.window, &phases.cpu);
            start = measured;
        }
    }
    QElapsedTimer ending;
    ending.start();
    do {
        if (ending.elapsed() > kChildEndMs) {
            child.kill();
            child.waitForFinished();
            break;
        }
        letGo();
    } while (!child.waitForFinished(100));
    return start;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") {
        return runChild(argc, argv);
    }
    if (const auto message = app::missingDisplayMessage(
            std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM"))) {
        std::fprintf(stderr, "%s\napp-startup: run it under xvfb-run where there is no display\n",
                     message->c_str());
        return 2;
    }
    char pattern[] = "/tmp/app-startup.XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    // The shares live in a mount namespace of this program's own, which its children share; made before
    // any thread (the servers of the pass-through shares are processes forked from this one), so that
    // nothing outside ever sees them. The silent one stays silent for the whole bench.
    std::optional<tovra::test::PassThroughShare> slow;
    std::optional<tovra::test::PassThroughShare> lookupsOnly;
    std::optional<tovra::test::SilentShare> share;
    if (::geteuid() == 0 && tovra::test::enterPrivateMountNamespace()) {
        const auto entry = app::autostartEntryText("/usr/bin/tovra").value_or("");
        for (const char* name : {"slow", "lookups-only"}) {
            const std::string source = root + "/" + name + "-source";
            std::filesystem::create_directories(source + "/Downloads");
            std::filesystem::create_directories(source + "/dotfiles");
            std::ofstream(source + "/Downloads/notes.txt") << "notes\n";
            std::ofstream(source + "/dotfiles/tovra.desktop") << entry;
            std::filesystem::create_directories(root + "/" + name);
        }
        slow.emplace(root + "/slow-source", root + "/slow", "tovra-slow",
                     tovra::test::ShareConduct{.delay = tovra::test::kSlowShareDelay}, kShareSilence);
        lookupsOnly.emplace(
            root + "/lookups-only-source", root + "/lookups-only", "tovra-lookups-only",
            tovra::test::ShareConduct{.stalled = {.opens = true, .listings = true, .linkTexts = true}},
            kShareSilence);
        std::filesystem::create_directories(root + "/share");
        if (!share.emplace(root + "/share", kShareSilence).isMounted()) {
            share.reset();
        }
    }
    QCoreApplication application(argc, argv);
    const std::size_t findings = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10'000;
    const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);

    const QString program = QCoreApplication::applicationFilePath();
    struct Case {
        std::string name;
        std::optional<std::size_t> findings;
        std::optional<std::string> downloads;
        std::optional<std::string> loginEntry;
        /// The pass-through share the start is on, if it is on one; whether it leaves requests unanswered.
        tovra::test::PassThroughShare* passThrough = nullptr;
        bool stalls = false;
    };
    std::vector<Case> cases{{"empty home", std::nullopt, std::nullopt, std::nullopt},
                            {std::to_string(findings) + " findings", findings, std::nullopt, std::nullopt}};
    if (share && slow->isMounted() && lookupsOnly->isMounted()) {
        cases.push_back({"silent Downloads", std::nullopt, root + "/share/Downloads", std::nullopt});
        cases.push_back(
            {"login on silent", std::nullopt, std::nullopt, root + "/share/dotfiles/tovra.desktop"});
        cases.push_back({"slow Downloads", std::nullopt, root + "/slow/Downloads", std::nullopt, &*slow});
        cases.push_back(
            {"login on slow", std::nullopt, std::nullopt, root + "/slow/dotfiles/tovra.desktop", &*slow});
        cases.push_back({"lookups Downloads", std::nullopt, root + "/lookups-only/Downloads", std::nullopt,
                         &*lookupsOnly, true});
        cases.push_back({"login on lookups", std::nullopt, std::nullopt,
                         root + "/lookups-only/dotfiles/tovra.desktop", &*lookupsOnly, true});
    } else {
        std::puts("the cases on shares: skipped (needs root and /dev/fuse: shares of its own)");
    }
    int status = 0;
    for (std::size_t caseIndex = 0; caseIndex < cases.size(); ++caseIndex) {
        const Case& startCase = cases[caseIndex];
        std::vector<Start> starts;
        for (int run = 0; run < runs; ++run) {
            // A home per run: nothing of one start (a scan, a saved file) reaches the next.
            const std::string home =
                makeHome(root, "home" + std::to_string(caseIndex) + "-" + std::to_string(run), startCase.findings,
                         startCase.downloads, startCase.loginEntry);
            // What the start asked of its share, counted as the window is shown, before anything is let go.
            const std::size_t answeredBefore = answeredBy(startCase.passThrough);
            std::optional<std::pair<std::size_t, std::size_t>> asked;
            const auto start = timeOneStart(program, home, [&] {
                if (startCase.passThrough != nullptr) {
                    if (!asked) {
                        asked = {answeredBy(startCase.passThrough) - answeredBefore,
                                 startCase.passThrough->unanswered()};
                    }
                    if (startCase.stalls) {
                        startCase.passThrough->letGo();
                    }
                }
            });
            if (!start) {
                std::fprintf(stderr, "app-startup: %s, run %d: the main window was never shown\n",
                             startCase.name.c_str(), run + 1);
                status = 1;
                continue;
            }
            std::printf("%-17s run %d: %8.1f ms", startCase.name.c_str(), run + 1, start->total);
            if (asked) {
                std::printf(" (by the first expose: %zu requests answered by the share, %zu left unanswered)",
                            asked->first, asked->second);
            }
            std::printf("\n");
            // Whole lines: the children's messages go to the same standard error.
            std::fflush(stdout);
            starts.push_back(*start);
        }
        if (starts.empty()) {
            continue;
        }
        const auto median = [&starts](auto figure) {
            std::vector<double> values;
            for (const Start& start : starts) {
                values.push_back(figure(start));
            }
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        std::printf(
            "%-17s median %8.1f ms (%zu runs): process and libraries %.1f, Qt and appearance %.1f, "
            "lock %.1f, model %.1f, tray %.1f, window and first page %.1f, first expose %.1f; "
            "processor time %.1f\n",
            startCase.name.c_str(), median([](const Start& s) { return s.total; }), starts.size(),
            median([](const Start& s) { return s.total - s.phases.exposed; }),
            median([](const Start& s) { return s.phases.qt; }),
            median([](const Start& s) { return s.phases.instance; }),
            median([](const Start& s) { return s.phases.model; }),
            median([](const Start& s) { return s.phases.tray; }),
            median([](const Start& s) { return s.phases.window; }),
            median([](const Start& s) { return s.phases.exposed - s.phases.started; }),
            median([](const Start& s) { return s.phases.cpu; }));
    }
    // Ends every wait on the shares, should a start have waited there after all.
    share.reset();
    lookupsOnly.reset();
    slow.reset();
    std::filesystem::remove_all(root);
    return status;
}
