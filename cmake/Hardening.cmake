# Quillon reads files from anywhere, so it is compiled and linked the way
# Debian builds programs that read untrusted input:
#   -D_FORTIFY_SOURCE=2        checked (__*_chk) copies and formats; needs -O
#   -fstack-protector-strong   canaries in functions with arrays or addresses taken
#   -fstack-clash-protection   stack growth probed a page at a time
#   -fcf-protection            indirect branch and return tracking (x86)
#   -Wformat -Werror=format-security
#   position-independent executables (-fPIE -pie)
#   -Wl,-z,relro -Wl,-z,now    relocations bound at start, then made read-only
#
# The flags come from `dpkg-buildflags` (with every hardening feature on) where
# it is installed, so that a newer distribution's choice wins; the list above
# is added to whatever it gives, so that a machine without dpkg-dev or with an
# older dpkg still gets all of them. Only hardening flags are taken from it:
# optimisation and debug information stay the build type's.
#
# Everything compiled here gets the flags: the libraries, both programs, the
# tests and the benchmarks, so that what is tested is what is shipped. The
# sanitizer and fuzz builds leave out _FORTIFY_SOURCE, whose checked calls
# hide overflows from AddressSanitizer.

option(QUILLON_HARDEN "Compile and link with the distribution's hardening flags" ON)
if(NOT QUILLON_HARDEN)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(_harden_compile -fstack-protector-strong -Wformat -Werror=format-security)
set(_harden_fortify -D_FORTIFY_SOURCE=2)
set(_harden_link -Wl,-z,relro -Wl,-z,now)

find_program(QUILLON_DPKG_BUILDFLAGS dpkg-buildflags)
if(QUILLON_DPKG_BUILDFLAGS)
  foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${QUILLON_DPKG_BUILDFLAGS} --get ${_kind}
      OUTPUT_VARIABLE _flags
      OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE _status
      ERROR_QUIET)
    if(NOT _status EQUAL 0)
      continue()
    endif()
    separate_arguments(_flags UNIX_COMMAND "${_flags}")
    foreach(_flag IN LISTS _flags)
      if(_flag MATCHES "^-D_FORTIFY_SOURCE=")
        set(_harden_fortify ${_flag})
      elseif(_flag MATCHES "^-fstack-(protector|clash)|^-fcf-protection|^-Werror=format-security$")
        list(APPEND _harden_compile ${_flag})
      elseif(_flag MATCHES "^-Wl,-z,")
        list(APPEND _harden_link ${_flag})
      endif()
    endforeach()
  endforeach()
endif()

foreach(_flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "QUILLON_HAS${_flag}" _var)
  check_cxx_compiler_flag(${_flag} ${_var})
  if(${_var})
    list(APPEND _harden_compile ${_flag})
  endif()
endforeach()
list(REMOVE_DUPLICATES _harden_compile)
list(REMOVE_DUPLICATES _harden_link)

add_compile_options(${_harden_compile})
if(NOT QUILLON_SANITIZE AND NOT QUILLON_FUZZ)
  # glibc's fortified calls need optimisation; a Debug build (-O0) would warn.
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:${_harden_fortify}>)
endif()
add_link_options(${_harden_link})

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

list(JOIN _harden_compile " " _shown_compile)
list(JOIN _harden_link " " _shown_link)
message(STATUS "Hardening: ${_shown_compile} ${_harden_fortify} ${_shown_link} -fPIE -pie")
