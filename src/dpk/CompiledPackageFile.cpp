/*
 * Reads a compiled package through a stream that fetches bytes from the open file on demand, and
 * prepares the outcome for its users. Reading keeps all units; dropping the one named like the
 * file is a separate step on the contents, and rewording a failure is a separate step on the
 * error.
 */
#include "dpk/CompiledPackageFile.h"

#include "platform/PositionedFile.h"
#include "util/Codepage.h"
#include "util/Error.h"
#include "util/LocaleText.h"
#include "util/PathText.h"

#include <QString>

#include <limits>
#include <optional>
#include <vector>

namespace quillon {

Result<DcpContents> readCompiledPackage(const std::string& fileName)
{
    // Only plain files are read, of any size; opening a pipe cannot hang.
    // Other programs may go on reading and writing the file.
    auto file = PositionedFile::open(fileName, std::numeric_limits<uint64_t>::max());
    if (!file)
        return std::move(file.failure());
    const PositionedFile& f = **file;
    // The stream's callback can only return a byte count, so the first read failure is kept here
    // and 0 is returned in its place.
    std::optional<Failure> readError;
    ByteStream stream(static_cast<int64_t>(f.size()), [&f, &readError](int64_t off, char* into, size_t n) -> size_t {
        const Result<size_t> got = f.readInto(static_cast<uint64_t>(off), into, n);
        if (got)
            return *got;
        if (!readError)
            readError = got.failure();
        return 0;
    });
    Result<DcpContents> contents = readDcpStream(stream);
    // Checked before the contents: to the reader a failed read looks like the end of the file, so
    // its own verdict would hide the real cause.
    if (readError)
        return std::move(*readError);
    if (!contents)
        return std::move(contents.failure()).inFile(fileName);
    return contents;
}

void leaveOutUnitNamedLikeFile(DcpContents& contents, const std::string& fileName)
{
    if (contents.version == DcpExtendedVersion)
        return;
    // The file name is UTF-8 while units may be ANSI, so both become QString before they are
    // compared.
    const QString ownName = QString::fromUtf8(baseFileName(fileName));
    const bool utf8 = contents.utf8Names();
    // The positions of the units to leave out; the list is made anew only
    // when there are any.
    std::vector<size_t> named;
    size_t i = 0;
    for (std::string_view unit : contents.containedUnits) {
        const QString text =
            utf8 ? QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size())) : fromAnsi(unit);
        if (sameTextIgnoringCase(text, ownName))
            named.push_back(i);
        ++i;
    }
    if (named.empty())
        return;
    DcpNameList kept;
    // The positions were gathered in rising order, so one cursor is enough. For units A, P, B and
    // the file P.dcp, named holds 1 and A and B are kept.
    auto next = named.begin();
    i = 0;
    for (std::string_view unit : contents.containedUnits) {
        if (next != named.end() && *next == i)
            ++next;
        else
            kept.push_back(unit);
        ++i;
    }
    contents.containedUnits = std::move(kept);
}

Failure withCompiledPackageMessage(Failure failure)
{
    // The old text is used as the reason inside the new one, so this is applied once per failure;
    // a second call would wrap the message again.
    failure.what = failure.kind == ErrorKind::FileAccess
                       ? formatMessage("Cannot open file %s", {failure.file})
                       : formatMessage("%s is not a compiled package that Quillon can read (%s)",
                                       {extractFileName(failure.file), failure.what});
    return failure;
}

} // namespace quillon
