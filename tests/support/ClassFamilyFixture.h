#pragma once
// A family of three packages whose classes inherit across them, written to
// a folder in one compiler generation's layout:
//   rtl:  unit System, TObject (no parent)
//   base: unit Base, TRoot (parent TObject of rtl), TBase (parent TRoot)
//         with published properties of every access kind and of an
//         enumeration, a set and rtl's Boolean type, a published method
//         and a published field
//   app:  unit App, TThing (parent TBase of base, one published field of
//         class TBase) and TChild (parent TThing, known only by its VMT)
// Each package requires the ones before it.

#include "support/ClassImageBuilder.h"

#include <string>

namespace quillon::test {

enum class FamilyStyle { Delphi3, Delphi7, Delphi2010 };

struct ClassFamilyFiles {
    std::string rtl, base, app; // file names ("rtl70.bpl")
    std::string baseUnit = "Base";
    ClassImage baseImage; // where base's parts landed
};

// Writes the three packages into folder; leaveOut names a package not
// written ("" for none).
ClassFamilyFiles writeClassFamily(const std::string& folder, FamilyStyle style, const std::string& leaveOut = {});

} // namespace quillon::test
