// quillon-cli unit: what a compiled unit (.dcu, or one inside a compiled
// package .dcp, named ignoring case) tells of itself: its
// compiler and platform, sources, uses lists and the declarations of its
// interface. Exit 0 when it reads whole, 2 when in part, 1 when the file is
// not a compiled unit this program reads.

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/UnitOutput.h"
#include "dpk/PackageUnitImages.h"
#include "platform/WholeFile.h"
#include "units/DcuImage.h"
#include "units/DcuReader.h"
#include "util/Error.h"
#include "util/LocaleText.h"
#include "util/PathText.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace quillon::cli {

namespace {

struct UnitRequest {
    bool json = false;
    std::optional<std::string> declaration; // print only this one
};

int printUnit(const DcuUnit& unit, const UnitRequest& request, const std::string& path)
{
    std::string out;
    if (request.declaration) {
        std::optional<std::string> text = unitDeclaration(unit, *request.declaration);
        if (!text)
            throw Error(Failure(ErrorKind::NotFound,
                                "unit " + unit.name + " declares no " + *request.declaration + " in its interface")
                            .inFile(path));
        out = *text;
    } else {
        out = request.json ? unitJson(unit) : unitOutline(unit);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return unitExitCode(unit);
}

// The unit named name (ignoring case) of the compiled package at path.
int runPackageUnit(const std::string& path, const std::string& name, const UnitRequest& request)
{
    const PackageUnitImages package = packageUnitImages(path);
    for (const DcpContents::UnitImage& image : package.contents.unitImages) {
        if (!sameTextIgnoringCase(QString::fromStdString(image.name), QString::fromStdString(name)))
            continue;
        Result<DcuUnit> unit = readDcuImage(package.bytes(), image.offset);
        if (!unit)
            throw Error(std::move(unit.failure()).inFile(path));
        return printUnit(*unit, request, path);
    }
    throw Error(
        Failure(ErrorKind::NotFound, std::string(extractFileName(path)) + " holds no unit named " + name).inFile(path));
}

int runUnit(const std::vector<std::string>& args, const CommandContext&)
{
    const Arguments arguments(args, {{"--json"}, {{"--declaration", "a declaration's name"}}});
    const UnitRequest request{arguments.has("--json"), arguments.value("--declaration")};
    if (arguments.positional().size() == 2)
        return runPackageUnit(arguments.positional()[0], arguments.positional()[1], request);
    const std::string& file = arguments.onlyFile();
    auto whole = WholeFile::open(file);
    if (!whole)
        throw Error(Failure(ErrorKind::FileAccess, "Cannot open file " + file).inFile(file));
    const ByteView bytes((*whole)->data(), (*whole)->size());
    Result<DcuUnit> unit = readDcu(bytes);
    if (!unit) {
        Failure f = std::move(unit.failure());
        f.what = std::string(extractFileName(file)) + " is not a compiled unit that Quillon can read (" + f.what + ")";
        throw Error(std::move(f).inFile(file));
    }
    return printUnit(*unit, request, file);
}

const CommandRegistrar reg({"unit",
                            "unit [--json] [--declaration NAME] FILE.dcu | unit [--json] [--declaration NAME] "
                            "FILE.dcp UNIT",
                            "a compiled unit's interface as Pascal: compiler, platform, sources, uses and every "
                            "declaration, or the one NAME (a type, a routine or TClass.Member)",
                            runUnit});

} // namespace
} // namespace quillon::cli
