#pragma once

// What the three finding pages share: the page header, the notice of why nothing is offered while a
// store of the user's is not looked through, the content below them (the no-scan state before the first
// scan, else the page's own scrolling content or a placeholder), the selection bar over the bottom edge,
// and one coalesced refresh per event-loop turn.
//
// The page copies the lists it shows (see FindingRefs) only when the session or the settings change;
// a search edit filters that copy, and a selection, override or expansion change only redraws.

#include <QFrame>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace tovra::app {

class AppModel;
class CoalescedRefresh;
class NoScanState;
class PageHeader;
class SelectionBar;

class FindingPage : public QWidget {
    Q_OBJECT

public:
    /// Shows the model's state now (its signals do so on the next event-loop turn).
    void refresh();

    [[nodiscard]] PageHeader& header() const { return *header_; }
    [[nodiscard]] SelectionBar& selectionBar() const { return *bar_; }
    [[nodiscard]] QScrollArea& scrollArea() const { return *scroll_; }
    /// The column inside the scroll area: 24 in from both sides, 96 free below the last entry so that
    /// the selection bar never hides it.
    [[nodiscard]] QVBoxLayout& column() const { return *column_; }
    [[nodiscard]] QWidget& columnWidget() const { return *columnWidget_; }

    static constexpr int kBottomClearance = 96;

protected:
    FindingPage(AppModel& model, const QString& title, const QString& subtitle, QWidget* parent);

    /// Copies the page's lists from the model (the session or the settings changed).
    virtual void takeLists() = 0;
    /// Filters the copies by the search and lays out the rows or blocks.
    virtual void layOutLists() = 0;
    /// Redraws what the selection, overrides and open blocks change.
    virtual void refreshState() {}

    /// Shows `placeholder` in place of the scroll area (null: the scroll area).
    void showPlaceholder(QWidget* placeholder);

    AppModel& model_;

private:
    /// Shows, above the content, why nothing is offered while a store is not looked through, or nothing.
    void showWithheldNotice();

    PageHeader* header_;
    /// Holds `withheld_` while there is one.
    QVBoxLayout* notice_;
    QFrame* withheld_ = nullptr;
    QStackedLayout* content_;
    NoScanState* noScan_;
    QScrollArea* scroll_;
    QWidget* columnWidget_;
    QVBoxLayout* column_;
    QWidget* placeholder_ = nullptr;
    SelectionBar* bar_;
    CoalescedRefresh* refresh_;
    bool listsStale_ = true;
    bool layoutStale_ = true;
    bool hadSession_ = false;
};

}  // namespace tovra::app
