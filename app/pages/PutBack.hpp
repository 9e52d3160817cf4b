#pragma once

// Putting a trashed item back from the history: where it came from, else one place the user chooses.
// Nothing is ever replaced (the restorer refuses a taken name) and the user is asked once at most.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "TovraCore/execution/ExecutionReport.hpp"
#include "app/pages/PutBackName.hpp"

namespace tovra::app {

class AppModel;

/// Asks the user where to put an item back.
class DestinationChooser {
public:
    virtual ~DestinationChooser() = default;
    /// The chosen path; absent when the user cancels. `offered` is the name offered at first,
    /// `startFolder` the folder, one whose file system answered a look off the window's thread.
    virtual std::optional<std::string> choose(QWidget& parent, const QString& title,
                                              const PutBackName& offered, const std::string& startFolder) = 0;
};

/// The put back dialog (`PutBackDialog`): the path is the folder it shows and the name in its field, as
/// they are when the user confirms. Nothing is ever replaced, so it never asks about replacing.
class DialogDestinationChooser final : public DestinationChooser {
public:
    std::optional<std::string> choose(QWidget& parent, const QString& title, const PutBackName& offered,
                                      const std::string& startFolder) override;
};

/// Shows the outcome of a put back.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void show(QWidget& parent, const QString& message) = 0;
};

/// A plain-text message box with one "OK" button.
class MessageBoxSink final : public MessageSink {
public:
    void show(QWidget& parent, const QString& message) override;
};

/// The message a put back showed, if any.
using PutBackDone = std::function<void(const std::optional<QString>& message)>;

/// The whole put back of one history item: the model's restore, then at most one chosen place. The
/// model looks and moves on a thread of its own, so this returns at once; the chooser and the message
/// follow on the window's thread as the answers come, and then `finished` (when given) with the
/// message shown. Nothing more happens once `parent` is gone. `chooser` and `sink` must outlive it.
void putBack(AppModel& model, const ItemResult& item, DestinationChooser& chooser, MessageSink& sink,
             QWidget& parent, PutBackDone finished = {});

}  // namespace tovra::app
