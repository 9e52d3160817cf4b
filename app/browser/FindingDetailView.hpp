#pragma once

// The inspector of one finding: its header (icon, title, technical name, path), the on-disk and
// reclaimable tiles with the data-class and protection pills, the protection banner, what cleaning
// would do and how the data comes back, the manual-cleanup card, the analysis card's slot, the reasons,
// what is uncertain, the technical details (collapsed at first) and the active-project switch; below
// them a fixed bar with reveal, protect and add-to-cleanup.
//
// It shows the finding it was given and follows the model's selection, overrides and settings; it
// writes only through the model's operations (and the reveal through the file viewer).

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

#include "TovraCore/model/Finding.hpp"
#include "app/model/SelectionRules.hpp"

namespace tovra::app {

class AppModel;
class CoalescedRefresh;
class Confirmer;
class FileViewer;
class ManualCleanupSection;

/// What the views of the browser ask the user or the desktop through.
struct BrowserEnvironment {
    Confirmer& confirmer;
    FileViewer& fileViewer;
    /// The inspector's analysis card for a finding, or null when it shows none. May be empty.
    std::function<QWidget*(AppModel& model, const Finding& finding, QWidget* parent)> analysisCard = {};
};

/// Which optional parts the inspector shows for a finding.
struct InspectorParts {
    bool pathLine = false;
    bool protectionPill = false;
    bool banner = false;
    bool uncertainty = false;
    bool activeProject = false;
    bool revealButton = false;
    bool protectProjectEntry = false;
    bool addButton = false;

    friend bool operator==(const InspectorParts&, const InspectorParts&) = default;
};

[[nodiscard]] InspectorParts inspectorParts(const Finding& finding, const FindingIDs& overrides);

class FindingDetailView final : public QWidget {
    Q_OBJECT

public:
    FindingDetailView(AppModel& model, Finding finding, BrowserEnvironment environment,
                      QWidget* parent = nullptr);

    /// How many lines of each kind (evidence, doubts, detail rows) show; a line after them says how many
    /// more there are.
    static constexpr std::size_t kShownLines = 30;

    /// Follows the model now (its signals do so on the next event-loop turn).
    void refresh();

    /// Shows the finding's item in the file manager.
    void revealInFinder(const std::string& path);

    [[nodiscard]] const Finding& finding() const { return finding_; }
    [[nodiscard]] QWidget& analysisSlot() const { return *analysisSlot_; }
    [[nodiscard]] ManualCleanupSection& manualSection() const { return *manual_; }
    [[nodiscard]] QWidget& technicalDetails() const { return *technical_; }
    [[nodiscard]] QToolButton& protectButton() const { return *protect_; }
    [[nodiscard]] QPushButton& addButton() const { return *add_; }

private:
    QWidget* buildHeader();
    QWidget* buildSizes();
    QWidget* buildBanner();
    QWidget* buildExplanation(const QString& titleKey, const QString& symbol, QWidget* content);
    QWidget* buildTechnical();
    QWidget* buildActionBar();
    void refreshReasons();

    AppModel& model_;
    Finding finding_;
    BrowserEnvironment environment_;
    QLabel* reclaimable_ = nullptr;
    ManualCleanupSection* manual_ = nullptr;
    QWidget* analysisSlot_ = nullptr;
    QVBoxLayout* reasons_ = nullptr;
    QWidget* technical_ = nullptr;
    QCheckBox* activeProject_ = nullptr;
    QToolButton* protect_ = nullptr;
    QPushButton* add_ = nullptr;
    CoalescedRefresh* refresh_;
};

}  // namespace tovra::app
