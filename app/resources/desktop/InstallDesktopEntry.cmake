# Install-time part of `make install`: writes the launcher entry from TOVRA_DESKTOP_TEMPLATE into
# PREFIX/share/applications (under DESTDIR). Written there directly, not staged in the build folder, so
# that installs into several places at once cannot mix up their entries. Its Exec=
# names the installed program by its full path, so the menu starts it whether or not PREFIX/bin is on
# the session's PATH (~/.local/bin, the default, is only there once it existed at login).

set(program "${CMAKE_INSTALL_PREFIX}/bin/tovra")
if(program MATCHES "[\n\r\t]")
  message(FATAL_ERROR "The install prefix cannot be written into a desktop entry: ${CMAKE_INSTALL_PREFIX}")
endif()
# The Exec= quoting of the desktop entry format, as the login item writes it: the path in double quotes
# with ", `, $ and \ escaped by a backslash, then every backslash doubled; "%" written as "%%".
string(REPLACE "\\" "\\\\" quoted "${program}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "\\" "\\\\" TOVRA_DESKTOP_EXEC "\"${quoted}\"")
string(REPLACE "%" "%%" TOVRA_DESKTOP_EXEC "${TOVRA_DESKTOP_EXEC}")

set(entry "${CMAKE_INSTALL_PREFIX}/share/applications/app.tovra.Tovra.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${entry}")
configure_file("${TOVRA_DESKTOP_TEMPLATE}" "$ENV{DESTDIR}${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
