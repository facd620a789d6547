#pragma once
// The class and member listings of Delphi 3 export names as they are
// defined: a walk of the whole name table on every call, the names read
// with the ANSI code page, no mangled names. ExportNameIndex must give the
// same items, count panels and meter calls for the same table; the tests,
// the benchmarks and the export names fuzz target compare the two.

#include "package/ExportNames.h"

#include <string_view>

namespace quillon::reference {

// True when some export name begins with U + "." + C, byte for byte.
bool hasClassMembers(const ExportNameTable& table, std::string_view unitName, std::string_view className);

// The classes of unit U: for each name beginning with U + "..", in
// name-table order, the text up to the first "@" is a class C; it is listed
// when hasClassMembers(U, C). Meter update point: every name.
NameListing listClasses(const ExportNameTable& table, std::string_view unitName, MeterSink* meter);

// The member functions of class C of unit U: the unit part compared
// ignoring letter case in the user's locale, the class part exactly. Meter
// update point: every name whose class part is not empty.
MemberListing listMembers(const ExportNameTable& table, std::string_view unitName, std::string_view className,
                          MeterSink* meter);

} // namespace quillon::reference
