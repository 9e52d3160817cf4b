#pragma once

// A check for updates in a small window of its own: while it runs, that it runs; then what it found, a
// newer version with its notes (in the application's language) and a button that opens its download
// page in the desktop's browser, or that Tovra is up to date, or that the check failed. Tovra downloads
// and installs nothing itself. The feed's texts are shown as plain text, bounded, wrapping anywhere.

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <functional>
#include <optional>

#include "app/model/UpdateController.hpp"

class QProgressBar;
class QVBoxLayout;

namespace tovra::app {

class OutsideTextLabel;

class UpdateDialog final : public QDialog {
    Q_OBJECT

public:
    enum class Kind { checking, available, upToDate, failed };
    struct Checking {};

    /// A check that still runs: a busy bar, and a button that closes the dialog (the check goes on).
    explicit UpdateDialog(Checking, QWidget* parent = nullptr);
    /// `update` is the newer version found; without one, `failure` tells a failed check (a feed that
    /// could not be reached, did not answer in time, or whose answer was refused) from an answer that
    /// there is nothing newer than `runningVersion`. `openURL` opens the download page.
    UpdateDialog(const std::optional<AvailableUpdate>& update, std::optional<UpdateFailure> failure,
                 const QString& runningVersion, std::function<void(const QUrl&)> openURL,
                 QWidget* parent = nullptr);

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] OutsideTextLabel& titleLabel() const { return *title_; }
    [[nodiscard]] OutsideTextLabel& bodyLabel() const { return *body_; }
    /// Null unless a newer version has notes.
    [[nodiscard]] OutsideTextLabel* notesLabel() const { return notes_; }
    /// Null unless a newer version has an https download page; opens it, then closes the dialog.
    [[nodiscard]] QPushButton* downloadButton() const { return download_; }
    [[nodiscard]] QPushButton& closeButton() const { return *close_; }
    /// Null unless the check still runs.
    [[nodiscard]] QProgressBar* busyBar() const { return busy_; }

    static constexpr int kWidth = 460;
    static constexpr int kNotesHeight = 180;
    /// The most characters of the notes shown.
    static constexpr std::size_t kMaxNotesCharacters = 4000;

private:
    /// The window with the symbol, title and `body` of `kind`, and a column for what follows.
    UpdateDialog(Kind kind, const QString& body, QWidget* parent);
    /// Adds the close button (with the text of `closeKey`), then the download button when there is one,
    /// which is then the default; then sizes the window.
    void addButtons(const QString& closeKey);

    Kind kind_;
    QVBoxLayout* column_;
    OutsideTextLabel* title_ = nullptr;
    OutsideTextLabel* body_ = nullptr;
    OutsideTextLabel* notes_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QPushButton* download_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace tovra::app
