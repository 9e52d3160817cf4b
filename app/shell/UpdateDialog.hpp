#pragma once

// What a check for updates found, in a small window of its own: a newer version with its notes (in the
// application's language) and a button that opens its download page in the desktop's browser, or that
// Tovra is up to date, or that the check failed. Tovra downloads and installs nothing itself. The feed's
// texts are shown as plain text, bounded, wrapping anywhere.

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <functional>
#include <optional>

#include "app/model/UpdateController.hpp"

namespace tovra::app {

class OutsideTextLabel;

class UpdateDialog final : public QDialog {
    Q_OBJECT

public:
    enum class Kind { available, upToDate, failed };

    /// `update` is the newer version found; without one, `failure` tells a failed check (a feed that
    /// could not be reached, or one whose answer was refused) from an answer that there is nothing newer
    /// than `runningVersion`. `openURL` opens the download page.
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

    static constexpr int kWidth = 460;
    static constexpr int kNotesHeight = 180;
    /// The most characters of the notes shown.
    static constexpr std::size_t kMaxNotesCharacters = 4000;

private:
    Kind kind_;
    OutsideTextLabel* title_;
    OutsideTextLabel* body_;
    OutsideTextLabel* notes_ = nullptr;
    QPushButton* download_ = nullptr;
    QPushButton* close_;
};

}  // namespace tovra::app
