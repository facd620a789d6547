/*
 * Turns an already read class and its ancestor chain into lines of Pascal-like text, without going
 * back to the package. classDeclarationLines builds the result from top to bottom and leaves each
 * property to propertyLine, which spells its accessors through accessText. Missing names give way
 * to a placeholder, an offset or an RVA.
 */
#include "classes/ClassDeclaration.h"

#include "names/MangledName.h"
#include "util/AsciiText.h"

namespace quillon {

namespace {

std::string hexValue(uint64_t v)
{
    return "$" + hexText(v);
}

std::string placeText(const ClassName& c)
{
    std::string out = c.name + " (";
    if (!c.unit.empty())
        out += c.unit + ", ";
    return out + c.package + ")";
}

std::string propertyLine(const PublishedProperty& p)
{
    std::string out = "  property " + p.name + ": " + (p.typeName.empty() ? std::string("?") : p.typeName);
    if (p.index)
        out += " index " + std::to_string(*p.index);
    if (p.read)
        out += " read " + accessText(*p.read);
    if (p.write)
        out += " write " + accessText(*p.write);
    // Only a constant False is written; a constant True adds nothing, and a stored field or method
    // is named instead.
    if (p.storedConstant && !*p.storedConstant)
        out += " stored False";
    else if (p.storedBy)
        out += " stored " + accessText(*p.storedBy);
    // A default whose type gave no element name is written as its number.
    if (p.defaultValue)
        out += " default " + (p.defaultName.empty() ? std::to_string(*p.defaultValue) : p.defaultName);
    return out + ";";
}

} // namespace

std::string methodNameOfExport(std::string_view exportName)
{
    if (exportName.starts_with('@')) {
        const MangledName m = splitMangledName(exportName);
        return std::string(m.member);
    }
    // "ActnList.TCustomAction.SetCaption@1A2B" is cut at the @, then after the last dot, leaving
    // "SetCaption". Without a dot the result is empty, and accessText falls back to the RVA.
    const std::string_view name = exportName.substr(0, exportName.find('@'));
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string accessText(const PropertyAccess& access)
{
    switch (access.kind) {
    case PropertyAccess::Kind::Field:
        return "+" + hexValue(access.value);
    case PropertyAccess::Kind::Virtual:
        return "virtual +" + hexValue(access.value);
    case PropertyAccess::Kind::Method:
        break;
    }
    const std::string name = methodNameOfExport(access.exportName);
    return name.empty() ? hexValue(access.value) : name;
}

std::vector<std::string> classDeclarationLines(const ClassAnatomy& cls, const AncestorChain& chain,
                                               const std::string& packageFile)
{
    std::vector<std::string> lines;
    std::string head = cls.name + " = class";
    if (cls.parent)
        head += "(" + cls.parent->name + ")";
    head += "  { ";
    if (!cls.unit.empty())
        head += cls.unit + ", ";
    lines.push_back(head + packageFile + ", " + std::to_string(cls.instanceSize) + " bytes }");

    // The ancestors, one per line under the class.
    if (!chain.ancestors.empty() || !chain.end.empty()) {
        // As wide as the opening text on the first line, so the < signs align: for TAction 2 + 2 +
        // 7 + 1 = 12 columns.
        const std::string indent(2 + 2 + cls.name.size() + 1, ' ');
        std::string first = "  { " + cls.name + " ";
        for (size_t i = 0; i < chain.ancestors.size(); ++i)
            lines.push_back((i == 0 ? first : indent) + "< " + placeText(chain.ancestors[i]));
        if (!chain.end.empty())
            lines.push_back((chain.ancestors.empty() ? first : indent) + "< ... " + chain.end);
        // The comment opened on the first ancestor line closes on the last; the condition above
        // ensures that at least one was added.
        lines.back() += " }";
    }
    for (const ImplementedInterface& i : cls.interfaces)
        lines.push_back("  { implements " + i.guid + " }");

    // The count includes inherited properties, so it can exceed the property lines below, which
    // are the class's own.
    if (cls.hasTypeInfo || !cls.fields.empty() || !cls.methods.empty()) {
        std::string published = "published";
        if (cls.hasTypeInfo)
            published += "  { " + std::to_string(cls.propertyCount) +
                         (cls.propertyCount == 1 ? " property" : " properties") + " with the inherited ones }";
        lines.push_back(published);
    }
    // A field whose class could not be named from the field class table is shown as plain "class".
    for (const PublishedField& f : cls.fields)
        lines.push_back("  " + f.name + ": " + (f.className.empty() ? std::string("class") : f.className) + ";  { +" +
                        hexValue(f.offset) + " }");
    // PublishedMethod has no signature, so functions appear as procedure too.
    for (const PublishedMethod& m : cls.methods)
        lines.push_back("  procedure " + m.name + ";  { " + hexValue(m.rva) + " }");
    for (const PublishedProperty& p : cls.properties)
        lines.push_back(propertyLine(p));
    lines.push_back("end;");
    return lines;
}

} // namespace quillon
