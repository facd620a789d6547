#pragma once
// The registry of a Wine prefix, read from and written to its files. The
// code is in these parts:
//   RegistryValue      a value's type and data
//   RegistryText       the text form's lines, escapes and key paths
//   RegistryValueData  value lines and the data they hold
//   RegistryHive       parsing a hive file and finding keys and values
//   RegistryEdit       the registry writer: one value set in a hive's bytes
//   RegistryFile       reading hive files, reuse, the writers' lock, replacing
//   RegistryContext    the key walk with the Wow6432Node view
//
// A hive file (user.reg for HKEY_CURRENT_USER, system.reg for
// HKEY_LOCAL_MACHINE) is 7-bit text in lines ended by LF:
//   WINE REGISTRY Version 2
//   ;; All keys relative to ...
//   (blank)
//   #arch=win32 | #arch=win64
//   then per key, usually after a blank line:
//   [Software\\Borland\\Delphi\\3.0\\Known Packages] 1797303749
//   #time=1d9a2b3c4d5e6f7           (options of the key start with "#")
//   "name"="text"                   REG_SZ
//   @="text"                        the default value (no name)
//   "name"=str(2):"text"            REG_EXPAND_SZ; str(7): REG_MULTI_SZ
//   "name"=dword:0000002a           REG_DWORD
//   "name"=hex:01,02,\              REG_BINARY; hex(N): any type N (hex),
//     03,04                         continued after a trailing "\"
// The key path is relative to the hive, its names joined by "\" (written
// "\\"). Names and texts escape "\\", "\"", "\a \b \t \n \v \f \r \e", "\0"
// and octal (up to 3 digits), "\x" with up to 4 hex digits of a UTF-16 unit;
// key paths also escape "[" and "]"; raw bytes of 0x80 and above are UTF-8.
// A key with only subkeys has no section of its own: it exists because some
// section's path starts with it. Keys and values are found ignoring case.
//
// Reading mirrors Wine's loader: a malformed line is skipped, a header that
// is not exactly "WINE REGISTRY Version 2" makes the whole file unreadable
// (no keys), and no input makes the parser read outside the file or loop.
//
// Writing changes the bytes of one value line (or adds one line, escaped as
// Wine escapes) and keeps every other byte; the new file replaces the old one
// atomically (an unnamed file in the same folder, named and renamed over the
// old one when complete) with the old file's mode, owner and group. Writers
// take turns: each holds an exclusive lock (flock) on the hive file from
// before it reads the file until the new one is in place, so that two
// programs adding values at the same time lose none. While a wineserver runs
// for the prefix it would overwrite the change, so a write is refused then.

#include "platform/RegistryContext.h"
#include "platform/RegistryHive.h"
#include "platform/RegistryValue.h"
