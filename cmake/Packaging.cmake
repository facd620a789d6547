# A Debian package of what `cmake --install` installs: from a build folder,
# `cpack -G DEB` makes quillon_<version>_<arch>.deb. Its library
# dependencies (Qt, the C++ run-time) come from dpkg-shlibdeps (dpkg-dev),
# which CPack runs only where the `file` program is installed (Debian's
# package `file`). There are no maintainer scripts: Debian's triggers
# refresh the desktop, MIME and icon caches when the package comes and goes.
# The copyright (machine-readable) and the changelog come from data/ through
# the install rules (Install.cmake), as lintian wants them.

find_program(QUILLON_FILE_PROGRAM file)
if(NOT QUILLON_FILE_PROGRAM)
  message(WARNING "The file program is missing: `cpack -G DEB` cannot find the package's dependencies "
                  "(apt-get install file)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "the Quillon authors")
set(CPACK_PACKAGE_CONTACT "the Quillon authors <quillon@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/quillon/quillon")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "inspector for Delphi packages")
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quillon opens a Delphi package (.dpl or .bpl, Delphi 3 to Delphi 12, 32 and
64 bits) without loading or running any of its code, and shows its
description, compiler, platform and flags, its contained units and required
packages, its exports browsed as units, classes and member functions, and
the whole set of packages it needs with what would stop it loading. It
writes package source (.dpk) back from a package or a compiled package
(.dcp), shows and edits the package settings of a Delphi 3 IDE installed in
a Wine prefix, finds every Delphi and C++Builder IDE of the prefix with what
stops each of its packages loading, reads the interface of compiled units
(.dcu, also inside a .dcp), and searches folders for package files, also by
the units, classes and symbols they contain.

The package holds the window (quillon) and a command-line tool with JSON
output for scripts (quillon-cli).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Graphviz draws the dependency graph; Wine holds the IDE whose settings
# Quillon shows.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "graphviz, wine")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

include(CPack)
