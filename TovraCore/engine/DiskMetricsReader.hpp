#pragma once

#include <optional>
#include <string>

#include "TovraCore/model/DiskMetrics.hpp"

namespace tovra::DiskMetricsReader {

/// One reading of the volume that holds `volumePath`, from `statvfs`: the total (`f_blocks`) and the
/// space available to unprivileged users (`f_bavail`), both times the fragment size; no figure for
/// important usage. The name is the volume's label when the device has one, else the last component of
/// its mount point ("/" for the root). `volumePath` is kept as given; the source is "statvfs". Absent
/// when the volume cannot be read (a missing path, for one) or the path is not valid UTF-8.
[[nodiscard]] std::optional<DiskMetrics> read(const std::string& volumePath);

/// The volume to read where the system's disk is meant: the mount point of the volume that holds the
/// home folder (the home folder itself when the mount table cannot tell).
[[nodiscard]] std::string homeVolumePath(const std::string& home);

}  // namespace tovra::DiskMetricsReader
