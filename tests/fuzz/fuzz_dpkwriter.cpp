// libFuzzer target for the package source writer on hostile names: file,
// package, unit and linked file names and descriptions with quotes, braces,
// line breaks, bytes no code page defines, and locale time formats with
// stray quotes and zone fields. Every name must come out byte for byte where
// the layout puts it, the text must end with the lists and "end.", and a
// time format cleaned of its zone must hold no zone field.
//
// Input: one byte of switches (bits 0-2 the design-only, run-only and
// never-build flags, bit 3 a compiled package as the source, bits 4-7 the
// number of required packages), a byte for the locale, a byte for the
// number of linked files, the image base, the 32 header bytes of a compiled
// package, then NUL-separated fields: the source file name, the
// description (or the package name), a time format, the required packages,
// the linked files and the contained units.

#include "FuzzTarget.h"

#include "dpk/DpkWriter.h"
#include "util/LocaleText.h"
#include "util/StringText.h"
#include "util/TimeText.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

using namespace quillon;

namespace {

std::string hex8(uint32_t v)
{
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(v));
    return buf;
}

// "\r\nrequires\r\n ...;\r\n\r\ncontains\r\n ...;\r\n\r\nend.\r\n"
std::string listsAndEnd(const std::vector<std::string>& required, const std::vector<std::string>& contained)
{
    std::string out;
    for (const auto* list : {&required, &contained}) {
        // No requires clause without a required package.
        if (list == &required && list->empty())
            continue;
        out += list == &required ? "\r\nrequires\r\n" : "\r\ncontains\r\n";
        for (size_t k = 0; k < list->size(); ++k)
            out += " " + (*list)[k] + (k + 1 < list->size() ? ",\r\n" : ";\r\n");
    }
    return out + "\r\nend.\r\n";
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool hasUnquotedZone(const QString& format)
{
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && c == u't')
            return true;
    }
    return false;
}

} // namespace

QUILLON_FUZZ_TARGET(fuzz_dpkwriter)
{
    static const QLocale locales[] = {QLocale::c(),     QLocale("en_US"), QLocale("de_DE"), QLocale("ar_EG"),
                                      QLocale("ja_JP"), QLocale("fa_IR"), QLocale("he_IL"), QLocale("zh_CN")};
    fuzz::FuzzInput in(data, size);
    const uint8_t switches = in.byte();
    const QLocale& locale = locales[in.byte() % std::size(locales)];
    const size_t fileCount = in.byte() % 8;
    const uint32_t imageBase = in.u32();
    DcpContents dcp;
    for (uint8_t& b : dcp.header)
        b = in.byte();
    const std::string source(in.field('\0'));
    const std::string description(in.field('\0'));
    const QString timeFormat = QString::fromUtf8(in.field('\0')).left(64);
    std::vector<std::string> required, files, contained;
    for (size_t k = 0; k < size_t(switches >> 4) && !in.empty(); ++k)
        required.emplace_back(in.field('\0'));
    for (size_t k = 0; k < fileCount && !in.empty(); ++k)
        files.emplace_back(in.field('\0'));
    while (!in.empty())
        contained.emplace_back(in.field('\0'));

    const QString cleaned = timeFormatWithoutZone(timeFormat);
    FUZZ_CHECK(!hasUnquotedZone(cleaned));
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(imageBase % 86400000u));
    (void)locale.toString(time, cleaned);

    const std::string header = buildDpkHeaderAt(source, QDate::fromJulianDay(imageBase), time, locale);
    FUZZ_CHECK(
        header.starts_with(std::string(DpkHeaderTitle) + "\r\n" + DpkHeaderCredit + "\r\n// \r\n// Source File : "));
    FUZZ_CHECK(endsWith(header, "\r\n\r\n"));

    if (switches & 8) {
        const auto nameList = [](const std::vector<std::string>& names) {
            DcpNameList list;
            for (const std::string& n : names)
                list.push_back(n);
            return list;
        };
        dcp.requiredPackages = nameList(required);
        dcp.files = nameList(files);
        dcp.containedUnits = nameList(contained);
        const std::string text = buildDpkFromDcpContents(dcp, source, description);
        std::string fileLines;
        for (const std::string& f : files)
            fileLines += "{$R " + f + "}\r\n";
        FUZZ_CHECK(text.find(";\r\n\r\n" + fileLines + "{$ALIGN ON}\r\n") != std::string::npos);
        FUZZ_CHECK(endsWith(text, "{$IMAGEBASE $" + hex8(dcp.imageBase()) + "}\r\n\r\n{$IMPLICITBUILD " +
                                      (dcp.buildByte() == 0 ? "ON" : "OFF") + "}\r\n" +
                                      listsAndEnd(required, contained)));
        return;
    }

    DplSourceInputs inputs;
    inputs.sourceFileName = source;
    inputs.baseAddress = imageBase;
    inputs.description = description;
    inputs.designOnly = switches & 1;
    inputs.runOnly = switches & 2;
    inputs.neverBuild = switches & 4;
    inputs.requiredPackages = required;
    inputs.containedUnits = contained;
    const std::string text = buildDpkFromPackage(inputs);

    const std::string quoted = escapeQuotes(description);
    FUZZ_CHECK(quoted.size() == description.size() + size_t(std::count(description.begin(), description.end(), '\'')));
    std::string tail = "{$IMAGEBASE $" + hex8(imageBase) + "}\r\n\r\n";
    if (!description.empty())
        tail += "{$DESCRIPTION '" + quoted + "' }\r\n";
    if (inputs.designOnly)
        tail += "{$DESIGNONLY}\r\n";
    if (inputs.runOnly)
        tail += "{$RUNONLY}\r\n";
    tail += inputs.neverBuild ? "{$IMPLICITBUILD OFF}\r\n" : "{$IMPLICITBUILD ON}\r\n";
    FUZZ_CHECK(text.starts_with(std::string(DpkHeaderTitle) + "\r\n"));
    FUZZ_CHECK(text.find("\r\npackage ") != std::string::npos);
    FUZZ_CHECK(endsWith(text, tail + listsAndEnd(required, contained)));
}
