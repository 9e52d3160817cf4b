// The application's entry: checks for a display before Qt starts (Qt would abort without one), and that
// root was not started with another user's folders, then runs the one instance of Tovra.

#include <QApplication>
#include <QMessageBox>

#include <openssl/crypto.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "TovraCore/platform/DataFolder.hpp"
#include "app/ApplicationEnvironment.hpp"
#include "app/ApplicationViews.hpp"
#include "app/model/AppInfo.hpp"
#include "app/model/L10n.hpp"
#include "app/model/ModelWorker.hpp"
#include "app/platform/OtherUsersHome.hpp"
#include "app/shell/DisplayCheck.hpp"
#include "app/shell/TovraApp.hpp"
#include "app/shell/TrayController.hpp"

namespace {

/// Ends the start with `code`, telling `line` on stderr and, for a failure, `shown` in a window too:
/// started from a desktop menu, nobody reads stderr.
int endStart(int code, const std::string& line, const QString& shown) {
    if (!line.empty()) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (code != 0 && !shown.isEmpty()) {
        auto* box =
            new QMessageBox(QMessageBox::Critical, QStringLiteral("Tovra"), shown, QMessageBox::Close);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, qApp, &QCoreApplication::quit);
        box->open();
        QApplication::exec();
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto message = tovra::app::missingDisplayMessage(
            std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM"))) {
        std::fprintf(stderr, "%s\n", message->c_str());
        return 2;
    }
    // OpenSSL's clean-up at exit would free the per-thread state of Qt's network thread while that
    // thread may still use it; leave the clean-up to the process's end. This must be the first use of
    // OpenSSL, before Qt loads it.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    if (::geteuid() == 0) {
        // Root with another user's folders starts nothing. Told before Qt starts, whose libraries would
        // write their caches into that home too, and before anything of Qt's is printed. The look at the
        // folders waits on no disk or share that does not answer.
        const std::string home = tovra::homeFolder();
        const auto check = tovra::app::checkRootsFolders(home, [](const char* name) {
            const char* value = std::getenv(name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        });
        if (check.refusal) {
            // The system's language: the user's settings are not read.
            tovra::app::L10n::apply(tovra::AppLanguage::system);
            const QString message = tovra::app::refusalText(*check.refusal);
            std::fprintf(stderr, "tovra: %s\n", message.toStdString().c_str());
            std::fflush(stderr);
            tovra::app::leaveOtherUsersFolders(home, check.mayReadHomesDisplayKey);
            tovra::app::useRuntimeFolder(tovra::app::rootsRuntimeFolder());
            // The line is out; the window is a courtesy, and where no display can be opened the start
            // ends without Qt's abort.
            tovra::app::endQuietlyWhereNoWindowCanBeShown(1);
            QApplication application(argc, argv);
            // Again with the application object, for the dialog's own button.
            tovra::app::L10n::apply(tovra::AppLanguage::system);
            return endStart(1, {}, message);
        }
        // Whatever runtime folder it was given (plain su and sudo -EH keep the user's), root uses one of
        // its own, and Qt has nothing to warn about.
        tovra::app::useRuntimeFolder(tovra::app::rootsRuntimeFolder());
    }
    // Before any thread of ours: the application object sets the C library's locale (setlocale), which
    // must not change under a thread that reads it (the JSON reader does).
    QApplication application(argc, argv);
    // The stored session, the largest file of the start, is read beside the rest of the start.
    auto session = tovra::app::readStoredSessionAhead();
    QApplication::setApplicationName(QStringLiteral("tovra"));
    // The installed launcher entry and icon, so that the desktop shows the app's icon with its windows.
    QApplication::setDesktopFileName(QString::fromLatin1(tovra::app::AppInfo::applicationID));
    QApplication::setWindowIcon(tovra::app::TrayController::applicationIcon());
    tovra::app::applyDesktopAppearance();

    int code = 0;
    {
        tovra::app::TovraApp app(tovra::app::applicationEnvironment(std::move(session)),
                                 tovra::app::applicationViews());
        if (const auto exit = app.start()) {
            return endStart(exit->code, exit->message, QString::fromStdString(exit->message));
        }
        // exit, not quit: quit would first ask every window to close, and the main window refuses without
        // a tray icon, since closing it is itself a quit request.
        QObject::connect(&app, &tovra::app::TovraApp::quitting, &application,
                         [] { QCoreApplication::exit(0); });
        code = QApplication::exec();
    }
    // The model is gone, its history saved and the instance's lock released. A thread it left behind,
    // held in the kernel by a share that does not answer, may wake at any moment: the process ends now,
    // without the clean-up of the objects such a thread could still be using.
    if (tovra::app::ModelWorker::leftBehind() > 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
