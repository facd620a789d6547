#include "cli/UnitOutput.h"

#include "cli/Json.h"
#include "util/Codepage.h"
#include "util/Error.h"

#include <cstdio>

namespace quillon::cli {

namespace {

// Names up to Delphi 2007 are in the ANSI code page, later ones UTF-8.
std::string nameText(const DcuUnit& unit, const std::string& name)
{
    if (atLeast(unit.identity.format, DcuFormat::D2009))
        return name;
    return fromAnsi(name).toStdString();
}

std::string jsonNames(const DcuUnit& unit, const std::vector<DcuUses>& uses)
{
    std::string out = "[";
    for (size_t i = 0; i < uses.size(); ++i)
        out += (i ? ", " : "") + jsonString(nameText(unit, uses[i].unit));
    return out + ']';
}

// What the outline writes for a declaration, around its name.
std::string outlineLine(const std::string& name, const DcuDeclaration& d)
{
    switch (d.kind) {
    case DcuDeclarationKind::Const:
        return "const " + name + " = ...;";
    case DcuDeclarationKind::TypedConst:
        return "const " + name + ": ... = ...;";
    case DcuDeclarationKind::ResourceString:
        return "resourcestring " + name + " = ...;";
    case DcuDeclarationKind::Var:
        return "var " + name + ": ...;";
    case DcuDeclarationKind::ThreadVar:
        return "threadvar " + name + ": ...;";
    case DcuDeclarationKind::Procedure:
        return "procedure " + name + ";";
    case DcuDeclarationKind::Function:
        return "function " + name + ": ...;";
    case DcuDeclarationKind::Exports:
        return "exports " + name + ";";
    case DcuDeclarationKind::Type:
        break;
    }
    const std::string head = "type " + name + " = ";
    switch (d.typeKind) {
    case DcuTypeKind::Class:
        return head + "class ...;";
    case DcuTypeKind::ClassOf:
        return head + "class of ...;";
    case DcuTypeKind::Record:
        return head + "record ...;";
    case DcuTypeKind::Object:
        return head + "object ...;";
    case DcuTypeKind::Interface:
        return head + "interface ...;";
    case DcuTypeKind::DispInterface:
        return head + "dispinterface ...;";
    case DcuTypeKind::Enum:
        return head + "(...);";
    case DcuTypeKind::Set:
        return head + "set of ...;";
    case DcuTypeKind::Subrange:
        return head + "... .. ...;";
    case DcuTypeKind::Array:
        return head + "array [...] of ...;";
    case DcuTypeKind::DynamicArray:
        return head + "array of ...;";
    case DcuTypeKind::Pointer:
        return head + "^...;";
    case DcuTypeKind::ProcedureType:
        return head + "procedure ...;";
    case DcuTypeKind::MethodType:
        return head + "procedure ... of object;";
    case DcuTypeKind::File:
        return head + "file ...;";
    default:
        return head + "...; // " + typeKindText(d.typeKind);
    }
}

void appendUses(std::string& out, const DcuUnit& unit, const std::vector<DcuUses>& uses)
{
    if (uses.empty())
        return;
    out += "\nuses\n";
    for (size_t i = 0; i < uses.size(); ++i)
        out += "  " + terminalText(nameText(unit, uses[i].unit)) + (i + 1 < uses.size() ? ",\n" : ";\n");
}

} // namespace

std::string dosTimeText(uint32_t dosTime)
{
    const unsigned date = dosTime >> 16;
    const unsigned time = dosTime & 0xFFFF;
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
                  time >> 11, (time >> 5) & 63, (time & 31) * 2);
    return text;
}

std::string unitJson(const DcuUnit& unit)
{
    std::string out = "{\"unit\": " + jsonString(nameText(unit, unit.name));
    out += ", \"compiler\": " + jsonString(dcuCompilerName(unit.identity.format));
    out += ", \"platform\": " + jsonString(dcuPlatformName(unit.identity.platform));
    out += ", \"magic\": " + jsonString(magicText(unit.identity.magic));
    out += ", \"compiled\": " + jsonString(dosTimeText(unit.dosTime));
    out += ",\n \"sources\": [";
    for (size_t i = 0; i < unit.sources.size(); ++i) {
        const DcuSource& s = unit.sources[i];
        out += (i ? ", " : "") + std::string("{\"name\": ") + jsonString(nameText(unit, s.name)) +
               ", \"kind\": " + jsonString(sourceKindText(s.kind)) + '}';
    }
    out += "],\n \"interfaceUses\": " + jsonNames(unit, unit.interfaceUses);
    out += ",\n \"implementationUses\": " + jsonNames(unit, unit.implementationUses);
    out += ",\n \"declarations\": [";
    for (size_t i = 0; i < unit.declarations.size(); ++i) {
        const DcuDeclaration& d = unit.declarations[i];
        out += (i ? ",\n  " : "\n  ") + std::string("{\"name\": ") + jsonString(nameText(unit, d.name)) +
               ", \"kind\": " + jsonString(declarationKindText(d.kind)) + ", \"typeKind\": " +
               (d.typeKind == DcuTypeKind::None ? std::string("null") : jsonString(typeKindText(d.typeKind))) + '}';
    }
    out += "],\n \"complete\": " + std::string(unit.complete ? "true" : "false");
    out += ", \"problem\": ";
    if (unit.problem)
        out += "{\"offset\": " + std::to_string(unit.problem->offset.value_or(0)) +
               ", \"reason\": " + jsonString(unit.problem->what) + '}';
    else
        out += "null";
    return out + "}\n";
}

std::string unitOutline(const DcuUnit& unit)
{
    std::string out = "unit " + terminalText(nameText(unit, unit.name)) + ";\n";
    out += "// " + dcuCompilerName(unit.identity.format) + ", " + dcuPlatformName(unit.identity.platform) + ", magic " +
           magicText(unit.identity.magic) + ", compiled " + dosTimeText(unit.dosTime) + '\n';
    for (const DcuSource& s : unit.sources)
        out += "// " + std::string(sourceKindText(s.kind)) + ": " + terminalText(nameText(unit, s.name)) + '\n';
    out += "\ninterface\n";
    appendUses(out, unit, unit.interfaceUses);
    if (!unit.declarations.empty())
        out += '\n';
    for (const DcuDeclaration& d : unit.declarations)
        out += outlineLine(terminalText(nameText(unit, d.name)), d) + '\n';
    out += "\nimplementation\n";
    appendUses(out, unit, unit.implementationUses);
    if (unit.problem)
        out += "\n// read in part: at offset " + std::to_string(unit.problem->offset.value_or(0)) + ", " +
               terminalText(unit.problem->what) + '\n';
    else
        out += "\nend.\n";
    return out;
}

int unitExitCode(const DcuUnit& unit)
{
    return unit.complete ? 0 : 2;
}

} // namespace quillon::cli

namespace quillon::cli {

PackageUnitImages packageUnitImages(const std::string& path)
{
    Result<PackageUnitImages> package = readPackageUnitImages(path);
    if (!package)
        throw Error(std::move(package.failure()));
    return std::move(*package);
}

} // namespace quillon::cli
