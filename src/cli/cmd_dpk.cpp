// quillon-cli dpk: the package source text of a package (as "Extract from
// DPL" writes it) or of a compiled package (as "Extract from DCP" does).

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "dpk/DpkWriter.h"
#include "package/LoadedPackage.h"
#include "util/Error.h"
#include "util/PathText.h"

#include <QString>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace quillon::cli {

namespace {

bool isCompiledPackage(const std::string& fileName)
{
    return QString::fromUtf8(extractFileExt(fileName)).compare(QLatin1String(".dcp"), Qt::CaseInsensitive) == 0;
}

int runDpk(const std::vector<std::string>& args, const CommandContext& context)
{
    const Arguments arguments(args, {{}, {{"-o", "a value"}, {"--name", "a value"}}});
    const std::optional<std::string> out = arguments.value("-o");
    const std::optional<std::string> name = arguments.value("--name");
    if (arguments.positional().size() > 1)
        throw UsageError{"one file only"};
    if (arguments.positional().empty())
        throw UsageError{"no file given"};
    const std::optional<std::string> file = arguments.positional()[0];

    std::string text;
    if (isCompiledPackage(*file)) {
        // The package line: the name given, else the name the file stores,
        // else the output's name, else the compiled package file's.
        Result<DcpContents> read = readCompiledPackage(*file);
        if (!read)
            throw Error(withCompiledPackageMessage(read.failure()));
        DcpContents& contents = *read;
        leaveOutUnitNamedLikeFile(contents, *file);
        const std::string packageName = name ? *name : dcpPackageName(contents, baseFileName(out ? *out : *file));
        text = buildDpkFromDcpContents(contents, *file, packageName);
    } else {
        if (name)
            throw UsageError{"--name applies to compiled packages (.dcp) only"};
        const auto package = loadPackage(*file);
        text = buildDpkFromPackage(dplSourceInputs(*package, requiredPackageLookup(*package, context.prefix)));
    }

    if (out) {
        if (Status written = writeDpkFile(*out, text); !written)
            throw Error(written.failure());
    } else {
        std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    return 0;
}

const CommandRegistrar reg({
    "dpk",
    "dpk FILE.dpl|FILE.dcp [-o OUT.dpk] [--name NAME]",
    "write the package source of a package or a compiled package (NAME: .dcp only)",
    runDpk,
});

} // namespace

} // namespace quillon::cli
