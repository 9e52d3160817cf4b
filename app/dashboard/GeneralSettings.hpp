#pragma once

// The settings window's general tab: language and login item; low-disk notifications and their two
// limits; the update checker's settings, when the build has one; how long the history is kept.

#include <QComboBox>

#include <array>
#include <QWidget>

#include "TovraCore/model/AppSettings.hpp"

namespace tovra::app {

class AppModel;

class GeneralSettings final : public QWidget {
    Q_OBJECT

public:
    explicit GeneralSettings(AppModel& model, QWidget* parent = nullptr);

    /// The language options in their order: the system's, English, Turkish.
    static constexpr std::array kLanguages{AppLanguage::system, AppLanguage::en, AppLanguage::tr};

private:
    AppModel& model_;
};

}  // namespace tovra::app
