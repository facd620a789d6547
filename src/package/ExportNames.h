#pragma once
// Export name analysis: the export names of a Delphi 3 package spell unit,
// class and member, and the listings turn them into the three lists of the
// Classes page.
//
//   U..C[@tail]   declares class C of unit U (two dots)
//   U.C.M[@tail]  member function M of class C of unit U; M runs from the
//                 second "." to the first "@" after it, so it may hold "."
//   anything else (U.R[@tail], a name without ".") is not a class or a member
//
// Packages of Delphi 4 and later export mangled names (names/MangledName.h)
// instead. ExportNameIndex reads those too, given the contained units: a
// name's unit is the longest run of its leading segments that spells a
// contained unit (ignoring case, as the compiler folds it), the segments
// after it are the class. A class is listed for its unit when the exports
// hold its type information, its virtual method table or at least one of
// its members (methods, constructors, destructors, operators); a member is
// shown with its parameters so that overloads differ. The names of a
// Delphi 3 package are never read as mangled (readsMangledNames): its
// listings follow the Delphi 3 rules alone, even for a name that looks
// mangled.
//
// None of the listings needs widgets; the page copies the items into its
// lists. The parts live in their own headers, all of which this one brings:
//   ExportListing.h      the listings' items and a member's details
//   ExportNameTable.h    the name tables the listings read (the module's
//                        export directory, a list in memory)
//   ExportNameIndex.h    the class and member listings
//   ExportListingText.h  the count panels and a member's detail lines

#include "package/ExportListing.h"
#include "package/ExportListingText.h"
#include "package/ExportNameIndex.h"
#include "package/ExportNameTable.h"
#include "package/ExportText.h"

#include <vector>

namespace quillon {

class LoadedPackage;

// The pure units: contained units in list order, without those whose flags
// hold "Main Unit" and without "SysInit" (ASCII letters ignoring case), in
// list box order with the count panel's text. Uses no meter.
NameListing listPureUnits(const std::vector<ContainedUnit>& containedUnits, NameEncoding encoding = NameEncoding::Ansi);

// Whether a package's export names are read as mangled names: those of
// Delphi 4 and later. The compiler version decides when it is known; else
// the package information table's own-name entry, which Delphi 3 did not
// write.
bool readsMangledNames(const LoadedPackage& package);

} // namespace quillon
