#include "app/shell/SheetPresenter.hpp"

#include <QShortcut>
#include <QVBoxLayout>

#include <variant>

#include "app/model/AppModel.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/SheetSlots.hpp"

namespace tovra::app {
namespace {

/// A window-modal dialog whose Escape key and close button run `dismiss` instead of closing it: the
/// presenter alone closes it, when the model no longer asks for it.
class SheetDialog final : public QDialog {
public:
    SheetDialog(QWidget& window, std::function<void()> dismiss, std::function<void()> quit)
        : QDialog(&window), dismiss_(std::move(dismiss)) {
        setWindowModality(Qt::WindowModal);
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The sheet blocks the window's own keys, and quitting must stay at hand (during a cleanup run
        // most of all, which the quit then stops and waits for).
        auto* quitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
        quitKey->setContext(Qt::ApplicationShortcut);
        connect(quitKey, &QShortcut::activated, this, std::move(quit));
    }

    void setContent(QWidget* content) { layout()->addWidget(content); }

    void reject() override {
        if (dismiss_) {
            dismiss_();
        }
    }

    /// Closes for good (the model no longer asks for the sheet).
    void dismissNow() { QDialog::done(QDialog::Rejected); }

private:
    std::function<void()> dismiss_;
};

}  // namespace

SheetPresenter::SheetPresenter(AppModel& model, QWidget& window, std::shared_ptr<const ViewSlots> views)
    : QObject(&window),
      model_(model),
      window_(window),
      views_(std::move(views)),
      refresh_(new CoalescedRefresh([this] { sync(); }, this)) {
    for (const auto signal :
         {&AppModel::settingsChanged, &AppModel::executionChanged, &AppModel::categorySheetChanged}) {
        connect(&model_, signal, refresh_, &CoalescedRefresh::request);
    }
}

std::optional<SheetPresenter::Sheet> SheetPresenter::wantedSheet() const {
    if (!model_.settings().onboardingCompleted) {
        return Sheet::onboarding;
    }
    if (!std::holds_alternative<ExecutionNone>(model_.execution())) {
        return Sheet::cleanup;
    }
    if (model_.categorySheet()) {
        return Sheet::category;
    }
    return std::nullopt;
}

std::optional<SheetPresenter::Sheet> SheetPresenter::shownSheet() const {
    if (onboarding_) {
        return Sheet::onboarding;
    }
    if (cleanup_) {
        return Sheet::cleanup;
    }
    if (category_) {
        return Sheet::category;
    }
    return std::nullopt;
}

QDialog* SheetPresenter::dialog(Sheet sheet) const {
    switch (sheet) {
        case Sheet::onboarding: return onboarding_;
        case Sheet::cleanup: return cleanup_;
        case Sheet::category: return category_;
    }
    return nullptr;
}

void SheetPresenter::sync() {
    if (syncing_) {
        refresh_->request();
        return;
    }
    syncing_ = true;
    const auto wanted = wantedSheet();
    const auto shown = shownSheet();
    const bool otherCategory =
        shown == Sheet::category && wanted == Sheet::category && shownCategory_ != model_.categorySheet();
    if (shown && (shown != wanted || otherCategory)) {
        close(*shown);
    }
    if (wanted && !shownSheet()) {
        // The category sheet makes way for the cleanup sheet (and for onboarding) and takes its value along.
        if (wanted != Sheet::category && model_.categorySheet()) {
            model_.setCategorySheet(std::nullopt);
        }
        open(*wanted);
    }
    syncing_ = false;
}

void SheetPresenter::close(Sheet sheet) {
    QDialog*& slot = sheet == Sheet::onboarding ? onboarding_
                     : sheet == Sheet::cleanup  ? cleanup_
                                                : category_;
    if (!slot) {
        return;
    }
    QDialog* closing = std::exchange(slot, nullptr);
    static_cast<SheetDialog*>(closing)->dismissNow();
    closing->deleteLater();
    if (sheet == Sheet::category) {
        shownCategory_.reset();
    }
}

void SheetPresenter::open(Sheet sheet) {
    const auto quit = [this] { model_.requestQuit(); };
    switch (sheet) {
        case Sheet::onboarding: {
            // Escape and closing do nothing: only the onboarding's end closes it.
            auto* dialog = new SheetDialog(window_, nullptr, quit);
            dialog->setObjectName(QStringLiteral("onboardingSheet"));
            dialog->setContent(makeOnboardingContent(views_.get(), model_, dialog));
            onboarding_ = dialog;
            break;
        }
        case Sheet::cleanup: {
            auto* dialog = new SheetDialog(
                window_, [this] { model_.closeExecution(); }, quit);
            dialog->setObjectName(QStringLiteral("cleanupSheet"));
            dialog->setContent(makeExecutionContent(views_.get(), model_, dialog));
            cleanup_ = dialog;
            break;
        }
        case Sheet::category: {
            const auto dismiss = [this] { model_.setCategorySheet(std::nullopt); };
            auto* dialog = new SheetDialog(window_, dismiss, quit);
            dialog->setObjectName(QStringLiteral("categorySheet"));
            shownCategory_ = model_.categorySheet();
            dialog->setContent(makeCategoryContent(views_.get(), model_, *shownCategory_, dismiss, dialog));
            category_ = dialog;
            break;
        }
    }
    dialog(sheet)->open();
}

}  // namespace tovra::app
