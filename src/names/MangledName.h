#pragma once
// Mangled export names of Delphi 4 and later packages, read without loading
// anything.
//
// Two schemes occur:
//
//  - Win32 packages: '@' qualified name ['$' signature]. The qualified name
//    is '@'-separated segments (unit, possibly dotted over several segments
//    from XE2 on, then classes, then the member). A member spelled "@name"
//    ("@Vclx@@PackageUnload") is a compiler routine, "$bctr"/"$bdtr" a
//    constructor/destructor and other "$b..." codes operators. "@$xp$"
//    followed by a type is the run-time type information of that type, and
//    a name ending in '@' the virtual method table of the class it names.
//    The signature is 'q', an optional calling convention (qr register,
//    qs stdcall, qc cdecl, qp pascal), the parameter types ('v' alone for
//    none) and an optional '$' with the return type.
//
//  - Win64 packages: the Itanium C++ scheme ("_Z..."), rendered by the C++
//    run-time's demangler; the split reads the nested name itself.
//
// Delphi 3 names ("Unit.Class.Method@hash") are not mangled here; the
// export name analysis reads them.
//
// How declarations read (Win32; Win64 names read as the run-time renders
// them, "vtable for X" and "typeinfo for X" included):
//   routine or method   "__fastcall Forms::TForm::Show()", a return type in
//                       front when the name has one: "bool __fastcall ..."
//   constructor         "__fastcall Forms::TForm::TForm(Classes::TComponent*)"
//   destructor          "__fastcall Forms::TForm::~TForm()"
//   operator            "operator==", "operator new"; an unknown code stays
//                       visible: "operator $bzzz"
//   compiler routine    "__fastcall Vclx::@PackageUnload()", keeping the '@'
//                       that sets it apart from a routine of the same name
//   variable            "Forms::Application"
//   type information    "type information for Forms::TForm"
//   virtual table       "virtual method table for Forms::TApplication"
// Types: "const System::AnsiString", "char* const", "int (*)[4]",
// "void __fastcall (__closure *)(System::TObject*)", templates as
// "A<B<C>>". A name whose signature does not parse to its last byte gives
// no declaration at all rather than a misleading part of one; the split
// still gives its qualified name, member and kind.
//
// Nothing here throws or reads outside the name's bytes. The split keeps
// views into the name and allocates nothing. Nesting (templates, function
// types, pointers) deeper than a fixed limit makes a name not mangled.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillon {

enum class MangledScheme : uint8_t {
    None,    // not a mangled name, or one that does not parse
    Borland, // "@Unit@Class@Member$q..."
    Itanium, // "_Z..."
};

enum class MangledKind : uint8_t {
    None,
    Routine, // a method or a plain routine (has a signature)
    Data,    // a name without a signature: a variable or class field
    Constructor,
    Destructor,
    Operator,
    CompilerRoutine, // "@Unit@@Name"
    TypeInfo,        // run-time type information of `segments`
    VirtualTable,    // virtual method table of the class `segments` names
    Other,           // recognised but none of the above (Itanium thunks, ...)
};

enum class CallingConvention : uint8_t { None, Register, Stdcall, Cdecl, Pascal };

// The parts of a mangled name, as views into it.
struct MangledName {
    static constexpr size_t MaxSegments = 16;

    MangledScheme scheme = MangledScheme::None;
    MangledKind kind = MangledKind::None;
    CallingConvention convention = CallingConvention::None;
    // The owner's qualified name: unit segments then classes. For type
    // information and virtual tables, the type's whole qualified name. A
    // Borland template segment keeps its "%Name$args%" bytes.
    std::array<std::string_view, MaxSegments> segmentArray{};
    uint8_t segmentCount = 0;
    // The member as spelled: "Add", "$bctr", "@PackageUnload" (Borland),
    // "Add", "C1", "D0", "pl" (Itanium); empty for type information and
    // virtual tables.
    std::string_view member;
    // From the signature's first byte ('q' for Borland, the first parameter
    // type for Itanium) to the end of the name; empty when there is none.
    // The split does not check it: a name whose signature is damaged still
    // splits, while demangle() gives nothing for it.
    std::string_view signature;

    bool isMangled() const { return scheme != MangledScheme::None; }
    std::span<const std::string_view> segments() const { return {segmentArray.data(), segmentCount}; }
    // Segments that may make up the unit: all of them for a member, all but
    // the last (the type itself) for type information and virtual tables.
    size_t unitCandidateCount() const;
};

// Splits a name. A name of neither scheme, or one whose qualified name does
// not parse, gives scheme None. No allocation.
MangledName splitMangledName(std::string_view exportName);

// Appends the full declaration in the usual C++ rendering, e.g.
// "__fastcall Grids::TCustomGrid::InvalidateCol(int)", to `out` and gives
// true; for a name that is not mangled or does not parse to its last byte,
// leaves `out` as it was and gives false. With memberStart, also gives
// where in `out` the member with its parameters begins (the declaration
// ends with it; out.size() when there is none). A caller that keeps one
// string for many names, clearing it between them, renders Win32 names
// without allocating.
bool appendDeclaration(std::string_view exportName, std::string& out, size_t* memberStart = nullptr);

// The same as a string of its own.
std::optional<std::string> demangle(std::string_view exportName);

// The declaration and its member text (a copy of the end of `full`).
struct Declaration {
    std::string full;   // as demangle() gives it
    std::string member; // the member with its parameters: "ActivateHint(const Types::TPoint&)"
};
std::optional<Declaration> demangleDeclaration(std::string_view exportName);

// Whether `segments`, joined with dots, spell `unitName`, ignoring ASCII
// case ("System","Classes" spell "System.Classes" and "system.classes").
bool segmentsSpellUnit(std::span<const std::string_view> segments, std::string_view unitName);

// How many leading segments of `name` make its unit: the longest run for
// which isUnit(segments) holds, or 0 when none does. isUnit gets the
// candidate segments (compare them with segmentsSpellUnit).
template <class IsUnit>
size_t unitSegmentCountWhere(const MangledName& name, IsUnit&& isUnit)
{
    const std::span<const std::string_view> all = name.segments();
    for (size_t n = name.unitCandidateCount(); n > 0; --n)
        if (isUnit(all.first(n)))
            return n;
    return 0;
}

// The same against a list of unit names.
size_t unitSegmentCount(const MangledName& name, std::span<const std::string> unitNames);

} // namespace quillon
