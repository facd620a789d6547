#pragma once
// A compiled unit's interface written back as Pascal: every declaration
// with its types, members and signatures, resolved through the unit's type
// and address numbering. What the unit does not keep (constant
// expressions, comments, which alias a use site named) is not invented:
// values are written as stored, types by the names the unit knows them by.

#include "units/DcuReader.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

struct PascalParameter {
    std::string name;
    std::string type;                        // "" for an untyped parameter
    std::optional<std::string> modifier;     // "var", "const", "out", "constref"
    std::optional<std::string> defaultValue; // as Pascal: "0", "'abc'", "nil"
};

struct PascalMember {
    std::string name;
    std::string kind;       // "field", "class var", "method", "class method", "constructor", "destructor", "property"
    std::string visibility; // "private", "strict private", "protected", "strict protected", "public", "published"
    std::string text;       // the member's declaration, one line without indentation
    std::vector<PascalParameter> parameters; // methods
    std::optional<std::string> result;       // functions
};

struct PascalDeclaration {
    std::string name;
    DcuDeclarationKind kind = DcuDeclarationKind::Const;
    DcuTypeKind typeKind = DcuTypeKind::None;
    // The declaration as Pascal, without the section keyword ("type",
    // "const", ...): one or more lines without the section's indentation,
    // the last ending in ';', e.g. "TFoo = class(TObject)\n  FX: Integer;\nend;".
    std::string text;
    std::vector<PascalMember> members;       // class, record, object and interface types
    std::vector<PascalParameter> parameters; // routines and procedure types
    std::optional<std::string> result;       // functions and function types
    std::string callingConvention;           // routines and procedure types: "register", "cdecl", ...; else ""
    std::optional<std::string> value;        // constants, typed constants, resourcestrings: as Pascal
};

struct UnitPascal {
    std::string unitName;
    std::vector<std::string> interfaceUses; // source order
    std::vector<PascalDeclaration> declarations;
};

// The unit's interface as Pascal declarations, in file order.
UnitPascal writeUnitPascal(const DcuUnit& unit);

// The interface section as text, "unit X;" through "implementation" and
// "end.": the uses clause and the declarations in file order, grouped under
// their section keywords. With a filter, only the declarations whose name
// contains it (ignoring ASCII case).
std::string unitPascalText(const UnitPascal& unit, std::string_view filter = {});

// The same, as a file to save: a comment first says it was regenerated from
// fromFile and holds the interface only.
std::string regeneratedPascalFile(const UnitPascal& unit, std::string_view fromFile);

// One declaration by name, ignoring ASCII case: a type, a routine (every
// overload), or "TClass.Member" (every member of that name). Its text with
// its section keyword, or nothing when the unit declares no such name.
std::optional<std::string> declarationText(const UnitPascal& unit, std::string_view name);

} // namespace quillon
