// quillon-cli form: one form of a package as the text a Delphi IDE writes
// for it (.dfm). NAME is the form's resource name or its class name,
// ignoring letter case. With -o the text goes to that file exactly as the
// IDE writes it (CRLF line ends, 8-bit strings in their stored bytes);
// without it to standard output, in the terminal's encoding with control
// characters shown as \xNN and CRLF line ends. An unknown name or a damaged
// stream ends the command with its message, and nothing is written.

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/ResourceListing.h"
#include "package/ExportText.h"
#include "package/LoadedPackage.h"
#include "resources/FormStream.h"
#include "resources/FormText.h"
#include "resources/ResourceDirectory.h"
#include "util/AsciiText.h"
#include "util/Codepage.h"
#include "util/Error.h"
#include "util/PathText.h"
#include "util/SafeFile.h"

#include <QString>

#include <cstdio>
#include <string>
#include <vector>

namespace quillon::cli {

namespace {

// The form resource NAME stands for: a form whose resource name is NAME,
// else one whose class is; ignoring ASCII letter case.
const ResourceEntry* findForm(const std::vector<ResourceEntry>& resources, const std::string& name)
{
    std::vector<const ResourceEntry*> forms;
    for (const ResourceEntry& e : resources)
        if (e.isType(ResourceRcData) && e.data && isFormData(*e.data))
            forms.push_back(&e);
    for (const ResourceEntry* e : forms)
        if (sameAsciiIgnoringCase(e->name.text(), name))
            return e;
    for (const ResourceEntry* e : forms)
        if (const auto cls = formClassName(*e->data); cls && sameAsciiIgnoringCase(*cls, name))
            return e;
    return nullptr;
}

int runForm(const std::vector<std::string>& args, const CommandContext&)
{
    const Arguments arguments(args, {{}, {{"-o", "a file name"}}});
    const std::vector<std::string>& positional = arguments.expect({"file", "form name"}, 2);
    const auto package = loadPackage(positional[0]);
    const std::vector<ResourceEntry> resources = resourcesOf(*package);
    const ResourceEntry* form = findForm(resources, positional[1]);
    if (!form)
        throw Error(ErrorKind::NotFound, "No form named '" + oneLineName(positional[1]) + "' in package '" +
                                             std::string(extractFileName(package->fullPath())) + "'");
    const auto text = formTextOf(*form->data);
    if (!text)
        throw Error(Failure(text.failure()).inFile(package->fullPath()));

    if (const auto output = arguments.value("-o")) {
        if (Status written = writeFileReplacing(*output, *text); !written)
            throw Error(written.failure());
        return 0;
    }
    // Names and 8-bit strings are in the package's encoding.
    std::string out;
    size_t start = 0;
    while (start < text->size()) {
        size_t end = text->find("\r\n", start);
        if (end == std::string::npos)
            end = text->size();
        const std::string_view line(text->data() + start, end - start);
        out += terminalText(nameBytesText(line, package->nameEncoding())) + "\r\n";
        start = end + 2;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

const CommandRegistrar reg({"form", "form [-o OUT.dfm] FILE NAME",
                            "one form of a package (by resource or class name) as .dfm text", runForm});

} // namespace
} // namespace quillon::cli
