#pragma once
// What the export name listings give: the items of the Classes page's three
// lists with their count panels, and the details of a listed member
// function. ExportNameIndex (ExportNameIndex.h) makes the class and member
// listings, listPureUnits (ExportNames.h) the unit listing.

#include "package/ExportText.h"
#include "package/PackageImage.h"
#include "package/PackageInfo.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// The details of one listed member function. Texts are the bytes of the
// export name, read under encoding.
struct MemberInfo {
    int32_t ordinal = 0;     // AddressOfNameOrdinals[i] + Base
    uint32_t address = 0;    // AddressOfFunctions[AddressOfNameOrdinals[i]], an RVA
    std::string methodName;  // the member part M; for a mangled name the member
                             // with its parameters, "SetCount(int)"
    std::string exportName;  // the whole export name
    std::string unitName;    // the unit part, spelled as in the export name
                             // (a mangled name's unit segments joined by ".")
    std::string className;   // the class part, equal to the chosen class
    std::string suffix;      // the tail after "@" (a mangled name's signature);
                             // empty when there is none
    std::string declaration; // a mangled name's full declaration; empty for
                             // Delphi 3 names and damaged signatures
    bool addressOk = true;   // false: the ordinal index lies outside the address table
    NameEncoding encoding = NameEncoding::Ansi;
};

// A list item: the text shown (the bytes in the package's encoding) and the
// bytes it came from, which the next listing is given.
struct NameItem {
    QString text;
    std::string name;
};

struct MemberItem {
    QString text; // MethodName + "()"; a mangled name's MethodName as it is
    MemberInfo info;
};

struct NameListing {
    std::vector<NameItem> items; // list box order
    QString panelText;           // "Units: N" or "Classes: N"
};

struct MemberListing {
    std::vector<MemberItem> items; // list box order
    QString panelText;             // "Member Functions: N"
};

// One entry of the contained-units list of the General Info page.
struct ContainedUnit {
    std::string name;
    UnitFlagSet flags = 0;
};

// The details of a member from its export entry and the parts of its name;
// the Encoding and Declaration are left for the caller.
MemberInfo makeMemberInfo(const ExportEntry& entry, std::string_view exportName, std::string_view unitPart,
                          std::string_view className, std::string_view methodPart, std::string_view tail);

// The item of a Delphi 3 name whose unit and class matched (the last steps
// of the member listing): the member part runs from the "." at the 1-based
// position e2 to the first "@" after it, the tail after that "@"; the text
// is the member part and "()".
MemberItem delphi3MemberItem(const ExportEntry& entry, std::string_view name, std::string_view unitPart,
                             std::string_view className, int e2, NameEncoding encoding);

} // namespace quillon

Q_DECLARE_METATYPE(quillon::MemberInfo)
