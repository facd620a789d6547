// quillon-cli class: one class's anatomy read from the package's own data
// (its VMT and type information), with its ancestors across the packages it
// requires, found as `deps` finds them. The text form is the declaration of
// its published part; --json gives every fact.

#include "classes/ClassDeclaration.h"
#include "classes/PackageClasses.h"
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "deps/PackageLocator.h"
#include "package/LoadedPackage.h"
#include "util/AsciiText.h"
#include "util/Error.h"
#include "util/PathText.h"

#include <QString>

#include <iostream>
#include <string>
#include <vector>

namespace quillon::cli {

namespace {

// An empty string stands for a missing fact here and becomes null, so no key written through this
// function can hold "".
std::string jsonOrNull(const std::string& text)
{
    return text.empty() ? std::string("null") : jsonString(text);
}

std::string classNameJson(const ClassName& c)
{
    return "{\"name\": " + jsonString(c.name) + ", \"unit\": " + jsonOrNull(c.unit) +
           ", \"package\": " + jsonString(c.package) + "}";
}

std::string accessJson(const std::optional<PropertyAccess>& a)
{
    // No accessor at all gives null, as for the write side of a read-only property.
    if (!a)
        return "null";
    // The meaning of value depends on the kind: an offset for a field, a slot for a virtual
    // method, an address for any other method. Each gets a key of its own name, so a reader of the
    // JSON cannot mix them up.
    switch (a->kind) {
    case PropertyAccess::Kind::Field:
        return "{\"kind\": \"field\", \"offset\": " + std::to_string(a->value) + "}";
    case PropertyAccess::Kind::Virtual:
        return "{\"kind\": \"virtual\", \"slot\": " + std::to_string(a->value) + "}";
    case PropertyAccess::Kind::Method:
        // Methods are finished below the switch, because only they may have an export name to add.
        break;
    }
    std::string out = "{\"kind\": \"method\", \"address\": " + std::to_string(a->value);
    if (!a->exportName.empty())
        out += ", \"export\": " + jsonString(a->exportName);
    return out + "}";
}

template <class T, class F>
std::string jsonList(const std::vector<T>& items, F&& item)
{
    std::string out = "[";
    // Each item starts on its own line, with the comma placed before every item but the first, so
    // none trails the last.
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ",\n    " : "\n    ") + item(items[i]);
    // An empty list closes at once as "[]"; otherwise the bracket goes on a line of its own.
    return out + (items.empty() ? "]" : "\n  ]");
}

std::string propertyJson(const PublishedProperty& p)
{
    std::string out = "{\"name\": " + jsonString(p.name) + ", \"type\": " + jsonOrNull(p.typeName);
    out += ", \"read\": " + accessJson(p.read) + ", \"write\": " + accessJson(p.write);
    // A constant takes precedence over an accessor. The outer test asks whether a constant is
    // present and the inner one reads it, so a constant false is written as false and not passed
    // over. With neither, accessJson gives null.
    out += ", \"stored\": " +
           (p.storedConstant ? std::string(*p.storedConstant ? "true" : "false") : accessJson(p.storedBy));
    // Tests presence and not the number, so an index of 0 is written as 0; the default below works
    // alike.
    out += ", \"index\": " + (p.index ? std::to_string(*p.index) : std::string("null"));
    out += ", \"default\": " + (p.defaultValue ? std::to_string(*p.defaultValue) : std::string("null"));
    if (!p.defaultName.empty())
        out += ", \"defaultName\": " + jsonString(p.defaultName);
    return out + "}";
}

void printJson(const ClassAnatomy& c, const AncestorChain& chain)
{
    // The whole object is built in one string and written in one go at the end. Addresses, offsets
    // and sizes are decimal numbers, since JSON has no hexadecimal ones.
    std::string out = "{\n  \"name\": " + jsonString(c.name);
    out += ",\n  \"unit\": " + jsonOrNull(c.unit);
    out += ",\n  \"vmt\": " + std::to_string(c.vmtRva);
    out += ",\n  \"instanceSize\": " + std::to_string(c.instanceSize);
    out += ",\n  \"parent\": " + (c.parent ? classNameJson(*c.parent) : std::string("null"));
    out += ",\n  \"ancestors\": " + jsonList(chain.ancestors, classNameJson);
    out += ",\n  \"ancestorsEnd\": " + jsonOrNull(chain.end);
    // Comes from the count stored in the anatomy, not from the length of the list that follows.
    out += ",\n  \"propertyCount\": " + std::to_string(c.propertyCount);
    out += ",\n  \"properties\": " + jsonList(c.properties, propertyJson);
    out += ",\n  \"methods\": " + jsonList(c.methods, [](const PublishedMethod& m) {
               // Unlike in a property's accessor, the export key is always present here, as null
               // when there is no name.
               return "{\"name\": " + jsonString(m.name) + ", \"address\": " + std::to_string(m.rva) +
                      ", \"export\": " + jsonOrNull(m.exportName) + "}";
           });
    out += ",\n  \"fields\": " + jsonList(c.fields, [](const PublishedField& f) {
               return "{\"name\": " + jsonString(f.name) + ", \"offset\": " + std::to_string(f.offset) +
                      ", \"class\": " + jsonOrNull(f.className) + "}";
           });
    out += ",\n  \"interfaces\": " + jsonList(c.interfaces, [](const ImplementedInterface& i) {
               return "{\"guid\": " + jsonString(i.guid) + "}";
           });
    out += "\n}\n";
    std::cout << out;
}

int runClass(const std::vector<std::string>& args, const CommandContext& context)
{
    // --path may be given several times; values below collects all its folders in the order given.
    const Arguments arguments(args, {{"--json"}, {{"--path", "a folder"}}});
    const std::vector<std::string>& positional = arguments.expect({"file", "unit", "class"}, 3);

    const auto package = loadPackage(positional[0]);
    DependencySearch search;
    search.extraFolders = arguments.values("--path");
    search.prefix = context.prefix;
    const PackageLocator locator = PackageLocator::forPackage(*package, search);
    // classes uses the package and whatever its finder relies on for as long as it lives. Declared
    // after package and locator, it is destroyed before them; moving it above either would break
    // that.
    PackageClasses classes(*package, locator.finder());
    const ClassReader& reader = classes.reader();
    const std::string packageFile(extractFileName(package->fullPath()));

    // The names as given on the command line (UTF-8), against the export's
    // names ignoring ASCII case.
    const std::string unit = QString::fromLocal8Bit(positional[1].c_str()).toStdString();
    const std::string name = QString::fromLocal8Bit(positional[2].c_str()).toStdString();
    const ClassRef* ref = reader.find(unit, name);
    // find gives a null pointer when no class matches. The message repeats the names as they were
    // typed, not the converted ones.
    if (!ref)
        throw Error(ErrorKind::NotFound, "Class '" + positional[2] + "' has no virtual method table in unit '" +
                                             positional[1] + "' of package '" + packageFile + "'");
    // A class that was found can still fail to read; the error is thrown before any output, so no
    // half-written JSON appears.
    Result<ClassAnatomy> anatomy = reader.read(*ref);
    if (!anatomy)
        throw Error(anatomy.failure());

    // Worked out before the form is chosen, since both the JSON and the declaration use the chain.
    const AncestorChain chain = classes.family().ancestorsOf(*anatomy);

    if (arguments.has("--json")) {
        printJson(*anatomy, chain);
    } else {
        std::string out;
        // Lines are escaped one at a time and the line feed is added afterwards, as terminalText
        // would print it as \x0A.
        for (const std::string& line : classDeclarationLines(*anatomy, chain, packageFile))
            out += terminalText(line) + '\n';
        std::cout << out;
    }
    return 0;
}

// Constructing this static object puts the command in the table; runClass is reached only through
// that entry.
const CommandRegistrar reg({"class", "class [--json] [--path DIR]... FILE UNIT CLASS",
                            "one class read from its VMT and type information: ancestors, size, published part",
                            runClass});

} // namespace

} // namespace quillon::cli
