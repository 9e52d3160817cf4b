/*
 * Builds the main window and keeps it in step with the model. The constructor sizes the window,
 * builds the menus, the toolbar and the keys, then the sheet presenter; changes of the scan state,
 * settings and search query reach `refresh` through one `CoalescedRefresh`. `refresh` retranslates
 * when the language has changed, enables the scan action and copies the model's query into the
 * search field. Closing hides the window while a tray icon is shown, and otherwise asks the model
 * to quit.
 */
#include "app/shell/MainWindow.hpp"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QToolBar>

#include <variant>

#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/model/Updater.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/RootView.hpp"
#include "app/shell/ScanToolbar.hpp"
#include "app/shell/SettingsWindow.hpp"
#include "app/shell/SheetPresenter.hpp"
#include "app/shell/UpdatePrompt.hpp"
#include "app/shell/WindowPlacement.hpp"

namespace tovra::app {

MainWindow::MainWindow(AppModel& model, std::function<bool()> hasTrayIcon, QWidget* parent,
                       std::shared_ptr<const ViewSlots> views)
    : QMainWindow(parent),
      model_(model),
      hasTrayIcon_(std::move(hasTrayIcon)),
      views_(std::move(views)),
      root_(new RootView(model, this, views_)),
      refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("mainWindow"));
    setCentralWidget(root_);
    setMinimumSize(kMinimumSize);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the preferred size is used as it is.
    resize(screen ? initialWindowSize(kPreferredSize, kMinimumSize, screen->availableGeometry())
                  : kPreferredSize);
    setUnifiedTitleAndToolBarOnMac(true);

    // The menus and toolbar come first, because `refresh` and `retranslate` below use their
    // actions, field and scan control.
    buildMenus();
    buildToolbar();
    buildKeys();
    sheets_ = new SheetPresenter(model_, *this, views_);

    connect(root_, &RootView::titleChanged, this, &QWidget::setWindowTitle);
    setWindowTitle(root_->title());
    // All three signals feed one coalesced request, so several changes in a row cost one refresh.
    for (const auto signal :
         {&AppModel::scanStateChanged, &AppModel::settingsChanged, &AppModel::searchQueryChanged}) {
        connect(&model_, signal, refresh_, &CoalescedRefresh::request);
    }
    // `language_` starts empty, so this first refresh always retranslates and gives the menus,
    // created with empty titles, their text.
    refresh();
    sheets_->sync();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus() {
    fileMenu_ = menuBar()->addMenu(QString());
    // Each action is made without text; `retranslate` names it.
    scanAction_ = fileMenu_->addAction(QString(), this, [this] { model_.startScan(); });
    scanAction_->setObjectName(QStringLiteral("scanAction"));
    scanAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    settingsAction_ = fileMenu_->addAction(QString(), this, [this] { openSettings(); });
    settingsAction_->setObjectName(QStringLiteral("settingsAction"));
    settingsAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settingsAction_->setMenuRole(QAction::PreferencesRole);
    fileMenu_->addSeparator();
    quitAction_ = fileMenu_->addAction(QString(), this, [this] { model_.requestQuit(); });
    quitAction_->setObjectName(QStringLiteral("quitAction"));
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // From the settings window too; a sheet, which blocks this window, has a quit key of its own.
    quitAction_->setShortcutContext(Qt::ApplicationShortcut);
    quitAction_->setMenuRole(QAction::QuitRole);

    // Help holds only the update check, and is there only when the build configures an update feed.
    // Whatever starts a check (here, the settings, the checker itself), the prompt shows its outcome.
    Updater& updater = model_.updater();
    if (updater.hasController()) {
        helpMenu_ = menuBar()->addMenu(QString());
        updateAction_ = helpMenu_->addAction(QString(), this, [&updater] { updater.checkForUpdates(); });
        updateAction_->setObjectName(QStringLiteral("updateAction"));
        // The check stays enabled only while `canCheck` holds, and follows `canCheckChanged`.
        updateAction_->setEnabled(updater.canCheck());
        connect(&updater, &Updater::canCheckChanged, updateAction_,
                [this, &updater] { updateAction_->setEnabled(updater.canCheck()); });
        updatePrompt_ = new UpdatePrompt(updater, model_.info().version,
                                         [](const QUrl& page) { QDesktopServices::openUrl(page); }, *this);
    }
}

void MainWindow::buildToolbar() {
    auto* toolbar = addToolBar(QString());
    toolbar->setObjectName(QStringLiteral("mainToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    // The toolbar cannot be hidden: its toggle action is invisible and its context menu is
    // suppressed.
    toolbar->toggleViewAction()->setVisible(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);

    // The expanding spacer pushes the search field and the scan control to the right edge.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);

    search_ = new QLineEdit(toolbar);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setClearButtonEnabled(true);
    search_->setFixedWidth(240);
    toolbar->addWidget(search_);
    // `textEdited` fires only for the user's typing, so `refresh` setting the field's text does
    // not echo back to the model.
    connect(search_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setSearchQuery(text); });
    // Escape in the field clears the search.
    auto* clear = new QShortcut(QKeySequence(Qt::Key_Escape), search_);
    // Escape clears the field only while the field has the focus.
    clear->setContext(Qt::WidgetShortcut);
    connect(clear, &QShortcut::activated, this, [this] {
        search_->clear();
        // `clear` emits no `textEdited`, so the model is told directly.
        model_.setSearchQuery(QString());
    });

    auto* gap = new QWidget(toolbar);
    gap->setFixedWidth(8);
    toolbar->addWidget(gap);
    scanToolbar_ = new ScanToolbar(model_, toolbar);
    toolbar->addWidget(scanToolbar_);
}

void MainWindow::buildKeys() {
    auto* find = new QAction(this);
    find->setObjectName(QStringLiteral("findAction"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(find, &QAction::triggered, this, [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });
    // Each key action is added to the window itself, so its shortcut works with no menu holding
    // it.
    addAction(find);

    int number = 1;
    // The pages get Ctrl+1, Ctrl+2 and so on in the order of `allCases`; the second page's action
    // is named "pageAction2".
    for (const SidebarItem item : allCases<SidebarItem>()) {
        auto* choose = new QAction(this);
        choose->setObjectName(QStringLiteral("pageAction%1").arg(number));
        choose->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + number)));
        connect(choose, &QAction::triggered, this, [this, item] { model_.setSidebar(item); });
        addAction(choose);
        ++number;
    }

    auto* closeWindow = new QAction(this);
    closeWindow->setObjectName(QStringLiteral("closeAction"));
    closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    // Ctrl+W goes through `closeEvent`, so it hides or quits like any other close.
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    addAction(closeWindow);
}

void MainWindow::refresh() {
    if (language_ != model_.settings().language) {
        language_ = model_.settings().language;
        retranslate();
    }
    // Scanning is disabled only while a scan runs.
    scanAction_->setEnabled(!std::holds_alternative<ScanScanning>(model_.scanState()));
    // The text is set only when it differs, so a query typed into this field keeps its cursor and
    // undo history.
    if (search_->text() != model_.searchQuery()) {
        search_->setText(model_.searchQuery());
    }
}

void MainWindow::retranslate() {
    fileMenu_->setTitle(L10n::text(QStringLiteral("menu.file")));
    scanAction_->setText(L10n::text(QStringLiteral("action.scan")));
    settingsAction_->setText(L10n::text(QStringLiteral("menu.settings")));
    quitAction_->setText(L10n::text(QStringLiteral("menu.quit")));
    if (helpMenu_) {
        helpMenu_->setTitle(L10n::text(QStringLiteral("menu.help")));
        updateAction_->setText(L10n::text(QStringLiteral("update.check")));
    }
    search_->setPlaceholderText(L10n::text(QStringLiteral("search.prompt")));
    // The accessible name follows the placeholder, since the field has no label.
    search_->setAccessibleName(search_->placeholderText());
    scanToolbar_->retranslate();
}

void MainWindow::openSettings() {
    // The settings window is made on first use and reused after that.
    if (!settingsWindow_) {
        settingsWindow_ = new SettingsWindow(model_, this, views_);
    }
    settingsWindow_->present();
}

void MainWindow::bringForward() {
    show();
    // The minimised flag is cleared and the window marked active, keeping its other state flags.
    if (isMinimized()) {
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    }
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // An empty `hasTrayIcon_` counts as no tray icon, so closing quits.
    if (hasTrayIcon_ && hasTrayIcon_()) {
        // The tray icon stays the way back.
        event->accept();
        return;
    }
    // The window stays open; the model ends the process when its quit request goes through.
    event->ignore();
    model_.requestQuit();
}

}  // namespace tovra::app
