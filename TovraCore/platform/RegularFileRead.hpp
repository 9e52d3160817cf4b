#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tovra {

/// The whole content of the open descriptor `fd`, when it is a regular file of at most `maxBytes`
/// (also if it grows while being read); absent otherwise or on a read error. Does not close `fd`.
[[nodiscard]] std::optional<std::string> readRegularFile(int fd, std::size_t maxBytes);

}  // namespace tovra
