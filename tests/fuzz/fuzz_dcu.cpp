// libFuzzer target for the compiled unit reader: any bytes, taken as a unit
// (standalone, and as an image inside a package, where units of Delphi 3 to
// 8 carry more fields), must be refused or walked to the end or to a fault
// without reading outside them, and what the walk keeps must hold together
// and be written back as Pascal.

#include "FuzzTarget.h"

#include "units/DcuReader.h"
#include "units/UnitPascal.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(const quillon::Result<quillon::DcuUnit>& read, size_t size)
{
    using namespace quillon;
    if (!read) {
        FUZZ_CHECK(read.kind() == ErrorKind::Malformed || read.kind() == ErrorKind::Unsupported);
        FUZZ_CHECK(!read.error().empty());
        return;
    }
    const DcuUnit& u = *read;
    // Whole, or stopped at a fault inside the bytes (or at their end).
    FUZZ_CHECK(u.complete != u.problem.has_value());
    if (u.complete)
        FUZZ_CHECK(u.size == size);
    if (u.problem) {
        FUZZ_CHECK(u.problem->kind == ErrorKind::Malformed);
        FUZZ_CHECK(u.problem->offset.has_value() && *u.problem->offset <= size);
        FUZZ_CHECK(!u.problem->what.empty());
    }
    // Everything kept was read from the bytes, at least a byte each.
    FUZZ_CHECK(u.declarations.size() <= size);
    FUZZ_CHECK(u.types.size() <= size);
    FUZZ_CHECK(u.addresses.size() <= size + 1);
    FUZZ_CHECK(u.sources.size() + u.interfaceUses.size() + u.implementationUses.size() <= size);
    for (const DcuDeclaration& d : u.declarations) {
        FUZZ_CHECK(!d.name.empty());
        FUZZ_CHECK((d.kind == DcuDeclarationKind::Type) == (d.typeKind != DcuTypeKind::None));
        fuzz::touch(d.name);
    }
    for (const DcuTypeSlot& t : u.types) {
        FUZZ_CHECK(t.nameAddress <= u.addresses.size());
        FUZZ_CHECK(t.offset < size);
    }
    for (const DcuSource& s : u.sources)
        fuzz::touch(s.name);
    for (const DcuUses& uses : u.interfaceUses)
        fuzz::touch(uses.unit);
    fuzz::touch(u.name);

    // The interface as Pascal: every declaration written, found by its
    // name, inside a whole unit text.
    const UnitPascal pascal = writeUnitPascal(u);
    FUZZ_CHECK(pascal.declarations.size() == u.declarations.size());
    for (const PascalDeclaration& d : pascal.declarations) {
        FUZZ_CHECK(!d.text.empty() && d.text.back() == ';');
        for (const PascalMember& m : d.members)
            fuzz::touch(m.text);
    }
    const std::string text = unitPascalText(pascal);
    FUZZ_CHECK(text.starts_with("unit ") && text.ends_with("\nimplementation\n\nend.\n"));
    if (!pascal.declarations.empty())
        FUZZ_CHECK(declarationText(pascal, pascal.declarations.front().name).has_value());
}

} // namespace

QUILLON_FUZZ_TARGET(fuzz_dcu)
{
    const quillon::ByteView bytes(data, size);
    check(quillon::readDcu(bytes), size);
    check(quillon::readDcu(bytes, quillon::DcuReadOptions{true}), size);
}
