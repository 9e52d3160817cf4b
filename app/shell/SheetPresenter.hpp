#pragma once

// The main window's three sheets: first-run onboarding, the cleanup sheet and the category sheet. Each
// is a window-modal dialog opened with open() (never exec()), up exactly while the model says so:
//
// - onboarding while `settings.onboardingCompleted` is false. Escape and closing do nothing; only the
//   onboarding's own end closes it;
// - cleanup while `execution` is not none. Escape and closing ask the model to close it
//   (`closeExecution`), which during a run only asks the run to stop: the sheet stays until the model
//   says none;
// - category while `categorySheet` has a value. Closing it clears `categorySheet`.
//
// One sheet is up at a time, in that order of precedence: the cleanup sheet closes the category sheet
// first. `sync` is guarded, so a dialog that closes while sheets are being changed only schedules
// another pass.

#include <QDialog>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include "TovraCore/model/Enumerations.hpp"
#include "app/shell/ViewSlots.hpp"

namespace tovra::app {

class AppModel;
class CoalescedRefresh;

class SheetPresenter final : public QObject {
    Q_OBJECT

public:
    enum class Sheet { onboarding, cleanup, category };

    /// The sheets hang from `window`.
    SheetPresenter(AppModel& model, QWidget& window, std::shared_ptr<const ViewSlots> views = {});

    /// Opens and closes the sheets after the model now (the model's signals do so on the next
    /// event-loop turn).
    void sync();

    /// The sheet that is up, if any.
    [[nodiscard]] std::optional<Sheet> shownSheet() const;
    /// The dialog of a sheet while it is up; null otherwise.
    [[nodiscard]] QDialog* dialog(Sheet sheet) const;

private:
    /// The sheet the model asks for.
    [[nodiscard]] std::optional<Sheet> wantedSheet() const;
    void close(Sheet sheet);
    void open(Sheet sheet);

    AppModel& model_;
    QWidget& window_;
    std::shared_ptr<const ViewSlots> views_;
    QDialog* onboarding_ = nullptr;
    QDialog* cleanup_ = nullptr;
    QDialog* category_ = nullptr;
    /// The category the category sheet was built for.
    std::optional<FindingCategory> shownCategory_;
    bool syncing_ = false;
    CoalescedRefresh* refresh_;
};

}  // namespace tovra::app
