#pragma once

// The settings window's scan tab: the scan folders, the large-file threshold and the daily scan.

#include <QWidget>

#include <memory>

#include "app/platform/FolderPicker.hpp"

namespace tovra::app {

class AppModel;

class ScanSettings final : public QWidget {
    Q_OBJECT

public:
    ScanSettings(AppModel& model, std::shared_ptr<FolderPicker> picker, QWidget* parent = nullptr);
};

}  // namespace tovra::app
