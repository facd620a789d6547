#pragma once
// What a package contains, for the folder search's content conditions
// (the SmartFind page and `quillon-cli find --unit/--class/--symbol`) and
// for the search for units that several packages contain.
//
// The conditions:
//   unit NAME    a contained unit of that name. Names are compared whole,
//                ignoring letter case: "classes" finds "Classes", and
//                "Classes" does not find "System.Classes".
//   class NAME   a class whose virtual method table or type information
//                the package exports ("@System@Classes@TStringList@",
//                "@$xp$26System@Classes@TStringList", the Win64 "vtable
//                for" and "typeinfo for" names), as the Classes page finds
//                classes, or, in a Delphi 3 package, whose declaration it
//                exports ("Classes..TStringList"). A NAME without a dot
//                is the class's own name ("TStringList"); a dotted NAME is
//                the whole name, unit and class ("System.Classes.TStringList",
//                "Classes.TStringList" for a Delphi 7 package). Case ignored.
//   symbol TEXT  an export whose raw name or declaration (names/MangledName.h)
//                holds TEXT, ignoring the case of A-Z.
// A package meets a list of conditions when it meets every one of them.
//
// What each reads: the unit condition reads only the package information
// table (the file's headers, resource directory and the table, not the
// whole file); the class and symbol conditions read only the export
// directory, through the package module. A file that is no package for
// what is read fails: no package information table, or one whose module is
// no package (an executable, a library) for the unit condition; no
// "Initialize" export for the others.

#include "package/LoadedPackage.h"
#include "util/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

enum class ContentKind : uint8_t { Unit, Class, Symbol };

// "unit", "class", "symbol": the words of the options and of the report.
const char* contentKindName(ContentKind kind);

struct ContentCondition {
    ContentKind kind = ContentKind::Unit;
    std::string text; // UTF-8
};

// One thing found for a condition: the unit's name as the table stores
// it, the class's whole name with dots ("System.Classes.TStringList"), or
// the export's raw name.
struct ContentMatch {
    ContentKind kind = ContentKind::Unit;
    std::string text;
};

struct ContentVerdict {
    bool meetsAll = false;
    // When meetsAll: what each condition found, the conditions in the order
    // given, each one's finds in table order, none twice.
    std::vector<ContentMatch> matches;
};

// Checks the package at path against the conditions (none: every package
// meets them). Fails when the file is no package for what the conditions
// read, or cannot be read; the failure says why.
Result<ContentVerdict> checkPackageContent(const std::string& path, std::span<const ContentCondition> conditions);

// The matches as one line: "unit System.Classes; class System.Classes.TStringList".
std::string matchesText(std::span<const ContentMatch> matches);

// The package information table alone: the table's flags and its
// contained units (names as stored, flags byte). Fails (NotAPackage) when
// the file has no readable table or the table's module is no package.
struct PackageUnitList {
    uint32_t flags = 0;
    std::vector<LoadedUnit> units;
};
Result<PackageUnitList> readPackageUnits(const std::string& path);

// Unit names compared as the compiler compares them: whole, ignoring case.
bool sameUnitText(std::string_view a, std::string_view b);

} // namespace quillon
