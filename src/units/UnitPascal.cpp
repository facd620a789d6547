#include "units/UnitPascal.h"

namespace quillon {

UnitPascal writeUnitPascal(const DcuUnit& unit)
{
    UnitPascal out;
    out.unitName = unit.name;
    for (const DcuUses& u : unit.interfaceUses)
        out.interfaceUses.push_back(u.unit);
    for (const DcuDeclaration& d : unit.declarations) {
        PascalDeclaration p;
        p.name = d.name;
        p.kind = d.kind;
        p.typeKind = d.typeKind;
        switch (d.kind) {
        case DcuDeclarationKind::Type:
            p.text = d.name + " = " + typeKindText(d.typeKind) + ";";
            break;
        case DcuDeclarationKind::Procedure:
            p.text = "procedure " + d.name + ";";
            break;
        case DcuDeclarationKind::Function:
            p.text = "function " + d.name + ": ?;";
            break;
        default:
            p.text = d.name + ";";
        }
        out.declarations.push_back(std::move(p));
    }
    return out;
}

} // namespace quillon
