#pragma once

// The content of the main window: three panes side by side. The sidebar lists the six pages under
// their section headers, with the storage card at its foot; the detail pane shows the page of the
// model's `sidebar` (the summary when there is none); the inspector shows the focused finding, and is
// there only while `focusedFindingID` names a finding of the session.
//
// Everything shown is read from the model, and every step the user takes is a write to it; the view
// keeps no state of its own beyond what it has built. Model changes are gathered into one refresh per
// event-loop turn. A page is built anew only when the page or the language changes.

#include <QListView>
#include <QSplitter>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "TovraCore/model/AppSettings.hpp"
#include "app/model/SidebarItem.hpp"
#include "app/shell/ViewSlots.hpp"

namespace tovra::app {

class AppModel;
class CoalescedRefresh;
class SidebarModel;
class SidebarStorage;

class RootView final : public QWidget {
    Q_OBJECT

public:
    /// Pages and the inspector come from `views`; without them, placeholders.
    explicit RootView(AppModel& model, QWidget* parent = nullptr,
                      std::shared_ptr<const ViewSlots> views = {});

    /// Shows the model's state now (the model's signals do so on the next event-loop turn).
    void refresh();

    /// The text of "sidebar." + the page's raw value (the summary's when no page is chosen).
    [[nodiscard]] QString title() const;

    [[nodiscard]] QSplitter& splitter() const { return *splitter_; }
    [[nodiscard]] QListView& sidebarList() const { return *list_; }
    [[nodiscard]] SidebarModel& sidebarModel() const { return *sidebarModel_; }
    [[nodiscard]] SidebarStorage& storage() const { return *storage_; }
    /// The page in the detail pane.
    [[nodiscard]] QWidget& page() const { return *page_; }
    [[nodiscard]] QWidget& inspector() const { return *inspector_; }

    static constexpr int kSidebarMinimumWidth = 210;
    static constexpr int kSidebarWidth = 230;
    static constexpr int kInspectorMinimumWidth = 300;
    static constexpr int kInspectorWidth = 360;
    static constexpr int kInspectorMaximumWidth = 480;

signals:
    void titleChanged(const QString& title);

private:
    [[nodiscard]] QWidget* buildSidebar();
    [[nodiscard]] QWidget* buildInspector();
    void refreshSidebar();
    void refreshPage();
    void refreshInspector();
    void chooseRow(const QModelIndex& index);

    AppModel& model_;
    std::shared_ptr<const ViewSlots> views_;
    QSplitter* splitter_;
    SidebarModel* sidebarModel_;
    QListView* list_ = nullptr;
    SidebarStorage* storage_ = nullptr;
    QWidget* detail_;
    QWidget* page_ = nullptr;
    /// The page and language `page_` was built for.
    std::optional<std::pair<SidebarItem, AppLanguage>> pageIdentity_;
    QWidget* inspector_ = nullptr;
    QToolButton* inspectorClose_ = nullptr;
    QWidget* inspectorContent_ = nullptr;
    /// The finding and language `inspectorContent_` was built for, and whether the session changed since.
    std::optional<std::pair<std::string, AppLanguage>> inspectorIdentity_;
    bool sessionChanged_ = false;
    std::optional<AppLanguage> language_;
    QString title_;
    /// Set while the view itself moves the list's selection, so that the move is not taken for a choice.
    bool selecting_ = false;
    CoalescedRefresh* refresh_;
};

}  // namespace tovra::app
