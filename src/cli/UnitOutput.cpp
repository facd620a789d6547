/*
 * Renders one compiled unit as JSON or as Pascal text. Both take the declarations from
 * writeUnitPascal, and the identity, sources and uses clauses from the unit itself, whose names
 * nameText turns into UTF-8. JSON values are escaped one by one as the object is built; Pascal
 * text is put together first and goes through terminalLines at the end. A problem met while
 * reading does not stop the output: both whole-unit forms add its offset and reason.
 */
#include "cli/UnitOutput.h"

#include "cli/Json.h"
#include "units/UnitPascal.h"
#include "util/Codepage.h"
#include "util/Error.h"

#include <algorithm>

#include <cstdio>

namespace quillon::cli {

namespace {

// Names up to Delphi 2007 are in the ANSI code page, later ones UTF-8.
std::string nameText(const DcuUnit& unit, const std::string& name)
{
    // Names from this format on are returned as stored; a code page conversion would garble their
    // letters outside ASCII.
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

// Text for a terminal, line by line: names are outside bytes.
std::string terminalLines(std::string_view text)
{
    std::string out;
    size_t start = 0;
    // terminalText would show a line feed as \x0A, so the text is cut at line feeds and each one
    // is put back outside the escaping.
    while (start < text.size()) {
        // The last line may have no line feed; min then turns npos into the end of the text.
        const size_t end = std::min(text.find('\n', start), text.size());
        out += terminalText(text.substr(start, end - start));
        if (end < text.size())
            out += '\n';
        // After an unfinished last line this passes the end of the text, which ends the loop.
        start = end + 1;
    }

    return out;
}

std::string jsonOrNull(const std::optional<std::string>& v)
{
    // Only a missing value becomes null; a value that is present but empty is written as "".
    return v ? jsonString(*v) : std::string("null");
}

std::string parametersJson(const std::vector<PascalParameter>& params)
{
    std::string out = "[";
    for (size_t i = 0; i < params.size(); ++i) {
        const PascalParameter& p = params[i];
        // The std::string is needed because the separator and the literal after it are both plain
        // character pointers, which + cannot join.
        out += (i ? ", " : "") + std::string("{\"name\": ") + jsonString(p.name) + ", \"type\": " + jsonString(p.type) +
               ", \"modifier\": " + jsonOrNull(p.modifier) + ", \"default\": " + jsonOrNull(p.defaultValue) + '}';
    }
    return out + ']';
}

std::string membersJson(const std::vector<PascalMember>& members)
{
    std::string out = "[";
    for (size_t i = 0; i < members.size(); ++i) {
        const PascalMember& m = members[i];
        out += (i ? ",\n    " : "\n    ") + std::string("{\"name\": ") + jsonString(m.name) +
               ", \"kind\": " + jsonString(m.kind) + ", \"visibility\": " + jsonString(m.visibility) +
               ", \"text\": " + jsonString(m.text);
        // Kinds are compared as text, so a routine kind spelt in another way would lose its
        // parameters and result. A routine without a result still gets the key, as null.
        if (m.kind == "method" || m.kind == "class method" || m.kind == "constructor" || m.kind == "destructor")
            out += ", \"parameters\": " + parametersJson(m.parameters) + ", \"result\": " + jsonOrNull(m.result);
        out += '}';
    }
    return out + ']';
}

bool hasMembers(DcuTypeKind kind)
{
    return kind == DcuTypeKind::Class || kind == DcuTypeKind::Record || kind == DcuTypeKind::Object ||
           kind == DcuTypeKind::Interface || kind == DcuTypeKind::DispInterface;
}

// Procedural types carry parameters, a result and a calling convention just as routines do, so
// they get the same keys.
bool hasSignature(const PascalDeclaration& d)
{
    return d.kind == DcuDeclarationKind::Procedure || d.kind == DcuDeclarationKind::Function ||
           (d.kind == DcuDeclarationKind::Type &&
            (d.typeKind == DcuTypeKind::ProcedureType || d.typeKind == DcuTypeKind::MethodType ||
             d.typeKind == DcuTypeKind::ReferenceType));
}

std::string declarationJson(const PascalDeclaration& d)
{
    // These four keys are written for every declaration. The ones below depend on the kind, so an
    // absent key means that the kind does not carry it, and null that this declaration has none.
    std::string out = "{\"name\": " + jsonString(d.name) + ", \"kind\": " + jsonString(declarationKindText(d.kind)) +
                      ", \"typeKind\": " +
                      (d.typeKind == DcuTypeKind::None ? std::string("null") : jsonString(typeKindText(d.typeKind)));
    out += ",\n   \"text\": " + jsonString(d.text);
    // A class without members still gets the key, with an empty list.
    if (hasMembers(d.typeKind) && d.kind == DcuDeclarationKind::Type)
        out += ",\n   \"members\": " + membersJson(d.members);
    if (hasSignature(d))
        out += ",\n   \"parameters\": " + parametersJson(d.parameters) + ", \"result\": " + jsonOrNull(d.result) +
               ", \"callingConvention\": " + jsonString(d.callingConvention);
    if (d.kind == DcuDeclarationKind::Const || d.kind == DcuDeclarationKind::TypedConst ||
        d.kind == DcuDeclarationKind::ResourceString)
        out += ", \"value\": " + jsonOrNull(d.value);
    return out + '}';
}

void appendUses(std::string& out, const DcuUnit& unit, const std::vector<DcuUses>& uses)
{
    // An empty clause is left out altogether, since Pascal allows no "uses" without a name.
    if (uses.empty())
        return;
    out += "\nuses\n";
    for (size_t i = 0; i < uses.size(); ++i)
        out += "  " + nameText(unit, uses[i].unit) + (i + 1 < uses.size() ? ",\n" : ";\n");
}

} // namespace

std::string dosTimeText(uint32_t dosTime)
{
    // The upper half is the date: seven bits of years since 1980, four of month, five of day. The
    // lower half is the time: five bits of hours, six of minutes, five of two-second steps.
    // 0x383E6E80 splits into 0x383E, which is 2008-01-30, and 0x6E80, which is 13:52:00.
    const unsigned date = dosTime >> 16;
    const unsigned time = dosTime & 0xFFFF;
    char text[32];
    // No field is checked, so 0 gives "1980-00-00T00:00:00". The year cannot pass 2107, which
    // keeps the text at 19 characters, well inside the buffer.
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
    const UnitPascal pascal = writeUnitPascal(unit);
    for (size_t i = 0; i < pascal.declarations.size(); ++i)
        out += (i ? ",\n  " : "\n  ") + declarationJson(pascal.declarations[i]);
    out += "],\n \"complete\": " + std::string(unit.complete ? "true" : "false");
    out += ", \"problem\": ";
    // An offset that is not known is written as 0, so 0 need not mean the start of the unit.
    if (unit.problem)
        out += "{\"offset\": " + std::to_string(unit.problem->offset.value_or(0)) +
               ", \"reason\": " + jsonString(unit.problem->what) + '}';
    else
        out += "null";
    return out + "}\n";
}

std::string unitOutline(const DcuUnit& unit)
{
    const std::string pascal = unitPascalText(writeUnitPascal(unit));
    // After "unit X;": where the unit comes from, as comments.
    const size_t afterName = pascal.find('\n') + 1;
    // Copies the first line with its line break, so the comments below start on a line of their
    // own.
    std::string out = pascal.substr(0, afterName);
    out += "// " + dcuCompilerName(unit.identity.format) + ", " + dcuPlatformName(unit.identity.platform) + ", magic " +
           magicText(unit.identity.magic) + ", compiled " + dosTimeText(unit.dosTime) + '\n';
    for (const DcuSource& s : unit.sources)
        out += "// " + std::string(sourceKindText(s.kind)) + ": " + nameText(unit, s.name) + '\n';
    // The implementation's uses clause after "implementation".
    const std::string implementation = "\nimplementation\n";
    // Searched from the end, so that the same words earlier in the interface text are not taken
    // for the section. The length below is counted from this match, so the Pascal text must
    // contain the line.
    const size_t at = pascal.rfind(implementation);
    // Whatever the Pascal text has after "implementation" is dropped; the uses clause and the
    // ending written below take its place.
    out += pascal.substr(afterName, at + implementation.size() - afterName);
    appendUses(out, unit, unit.implementationUses);
    // A unit with a problem ends in a comment instead of "end.", so the outline does not look
    // finished.
    if (unit.problem)
        out += "\n// read in part: at offset " + std::to_string(unit.problem->offset.value_or(0)) + ", " +
               unit.problem->what + '\n';
    else
        out += "\nend.\n";
    return terminalLines(out);
}

std::optional<std::string> unitDeclaration(const DcuUnit& unit, const std::string& name)
{
    std::optional<std::string> text = declarationText(writeUnitPascal(unit), name);
    if (text)
        return terminalLines(*text);
    // Empty here: the caller learns that the name was not found and words the message itself.
    return text;
}

int unitExitCode(const DcuUnit& unit)
{
    // 2 keeps a partly read unit apart from a thrown error, for which main exits with 1.
    return unit.complete ? 0 : 2;
}

} // namespace quillon::cli

namespace quillon::cli {

PackageUnitImages packageUnitImages(const std::string& path)
{
    Result<PackageUnitImages> package = readPackageUnitImages(path);
    // The failure becomes an exception here, so callers get the images directly and handle no
    // Result.
    if (!package)
        throw Error(std::move(package.failure()));
    return std::move(*package);
}

} // namespace quillon::cli
