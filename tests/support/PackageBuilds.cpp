/*
 * Turns a short package description into a PE image and uses that to write sets of packages that
 * disagree with each other. buildPackage translates the fields into a PackageTable and a chain of
 * PeBuilder calls, adding an import section when there are imports. The two writers below it feed
 * it literal lists and store the results under file names that must match the names in those
 * lists.
 */
#include "support/PackageBuilds.h"

#include "platform/PeImage.h"

#include <filesystem>

namespace quillon::test {

namespace {

// Above the builder's own sections.
constexpr uint32_t kImportRva = 0x100000;

} // namespace

PeFile buildPackage(const BuiltPackage& package, std::u16string_view description)
{
    PackageTable table;
    table.flags = 0x4C000005;
    table.required = package.required;
    table.contains = package.units;
    if (table.contains.empty())
        table.contains = {{package.name, 0x01}, {"SysInit", 0x00}, {package.name + "Main", 0x00}};
    PeBuilder builder;
    builder.pe32Plus(package.pe32Plus);
    uint32_t ordinal = 1;
    for (const std::string& name : package.exports)
        builder.addExport(name, ordinal++);
    // packageExports has to follow the loop above, because it numbers Initialize and Finalize
    // after the highest ordinal added so far.
    builder.packageExports()
        .packageInfo(table)
        .description(description)
        .moduleName(package.name + package.suffix + ".bpl");
    if (!package.imports.empty()) {
        // The section's bytes contain addresses computed from this RVA, so the same value must go
        // to addSection and directoryAt. build throws if the builder's own sections reach that
        // far.
        const ImportSection idata = importSection(kImportRva, package.imports, package.pe32Plus);
        builder.addSection(".idata", kImportRva, idata.bytes)
            .directoryAt(PeImage::DirImport, kImportRva, idata.directorySize);
    }
    return builder.build();
}

// The folder must exist already, since writeTo does not create it.
void writeStaleFamily(const std::string& folder)
{
    const std::string free = "@System@TObject@Free$qqrv";
    buildPackage({"LoadApp",
                  {"rtl70.bpl", "LoadCore70.bpl"},
                  {"@Loadapp@Start$qqrv"},
                  {{"rtl70.bpl", {{free, 0}, {"@Classes@TList@Add$qqrpv", 0}, {"PlainGone", 0}, {"", 3}, {"", 40}}},
                   {"kernel32.dll", {{"GetProcAddress", 0}, {"NoSuchThing", 0}}},
                   {"LoadCore70.bpl", {{"@Loadcore@Run$qqrv", 0}}}},
                  {}})
        .writeTo(folder + "/LoadApp70.bpl");
    buildPackage({"LoadCore", {"rtl70.bpl"}, {"@Loadcore@Run$qqrv"}, {{"rtl70.bpl", {{free, 0}}}}, {}})
        .writeTo(folder + "/LoadCore70.bpl");
    buildPackage({"rtl", {}, {free, "@System@@GetMem$qqri"}, {}, {{"rtl", 0x01}, {"System", 0}, {"SysInit", 0}}})
        .writeTo(folder + "/rtl70.bpl");
}

void writeTwoBuilds(const std::string& folder)
{
    std::filesystem::create_directories(folder + "/old");
    std::filesystem::create_directories(folder + "/new");
    const std::vector<PackageUnit> units{{"Comp", 0x01}, {"SysInit", 0x00}, {"CompUnit", 0x00}};
    const std::string paint = "@Compunit@TWidget@Paint$qqrv";
    const std::string table = "@Compunit@TWidget@";
    // Removing Helper moves the table export from ordinal 4 here to ordinal 3 in the new build, so
    // the two builds can only be matched by name.
    buildPackage({"Comp",
                  {"rtl70.bpl"},
                  {paint, "@Compunit@TWidget@Resize$qqrii", "@Compunit@Helper$qqrv", table, "PlainOld"},
                  {},
                  units},
                 u"Component library")
        .writeTo(folder + "/old/Comp70.bpl");
    std::vector<PackageUnit> newUnits = units;
    newUnits.push_back({"CompExtra", 0x00});
    buildPackage({"Comp",
                  {"rtl70.bpl", "vcl70.bpl"},
                  {paint, "@Compunit@TWidget@Resize$qqriii", table, "PlainOld", "PlainNew", "@Compextra@Fresh$qqrv"},
                  {},
                  newUnits},
                 u"Component library, new build")
        .writeTo(folder + "/new/Comp70.bpl");
}

} // namespace quillon::test
