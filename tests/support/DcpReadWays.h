#pragma once
// Helpers that the compiled package reader tests share: little-endian
// words, the reader's results as lists, and a package read every way the
// reader can take it (memory, file, small windows, a file shortened after
// opening), which must all give the same. Each way leaves out the unit named
// like the file, as the package source does.

#include "dcp/CompiledPackageReader.h"
#include "dpk/CompiledPackageFile.h"
#include "util/ByteStream.h"
#include "util/Result.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon::test {

inline QByteArray u32(uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

inline void put32(QByteArray& b, int off, uint32_t v)
{
    b.replace(off, 4, u32(v));
}

inline QStringList toList(const DcpNameList& names)
{
    QStringList out;
    for (std::string_view s : names)
        out << QString::fromLatin1(s.data(), qsizetype(s.size()));
    return out;
}

// A source over bytes that gives at most size() of them: with a larger
// claimed size it stands for a file shortened after it was opened.
inline ByteStream::Source sourceOver(const std::vector<char>& bytes)
{
    return [&bytes](int64_t off, char* into, size_t n) -> size_t {
        if (off < 0 || off >= int64_t(bytes.size()))
            return 0;
        const size_t got = std::min(n, bytes.size() - size_t(off));
        std::copy_n(bytes.data() + off, got, into);
        return got;
    };
}

// What a read gave, with the unit named like the file left out.
inline Result<DcpContents> withoutOwnUnit(Result<DcpContents> read, const QString& own)
{
    if (read)
        leaveOutUnitNamedLikeFile(*read, (own + QStringLiteral(".dcp")).toStdString());
    return read;
}

// The bytes read every way the reader can take them, memory first: from a
// file named DemoPkg.dcp in dir, and through windows of a few bytes (smaller
// than most names), the last with a size claimed larger than the bytes.
inline std::vector<std::pair<const char*, Result<DcpContents>>>
readEveryWay(const QByteArray& bytes, const QTemporaryDir& dir, const QString& own = QStringLiteral("DemoPkg"))
{
    // A copy of exactly the bytes, so that a read past them shows under the
    // sanitizers.
    const std::vector<char> exact(bytes.begin(), bytes.end());
    std::vector<std::pair<const char*, Result<DcpContents>>> out;
    out.emplace_back("memory", withoutOwnUnit(readDcpBytes(std::string_view(exact.data(), exact.size())), own));

    const QString path = dir.filePath(own + QStringLiteral(".dcp"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    f.close();
    // A refused file names the file, and its message names the reason.
    Result<DcpContents> fromFile = withoutOwnUnit(readCompiledPackage(path.toStdString()), own);
    if (!fromFile) {
        const Result<DcpContents>& memory = out.front().second;
        const std::string expected = (own + ".dcp").toStdString() +
                                     " is not a compiled package that Quillon can read (" +
                                     (memory ? std::string() : memory.error()) + ")";
        const std::string message = withCompiledPackageMessage(fromFile.failure()).what;
        if (memory.ok() || message != expected || fromFile.failure().file != path.toStdString())
            fromFile.failure().what = message; // differs from the memory read
        fromFile.failure().file.clear();
    }
    out.emplace_back("file", std::move(fromFile));

    for (size_t chunk : {size_t(1), size_t(5)}) {
        ByteStream s(int64_t(exact.size()), sourceOver(exact), chunk);
        out.emplace_back(chunk == 1 ? "1-byte windows" : "5-byte windows", withoutOwnUnit(readDcpStream(s), own));
    }
    ByteStream shortened(int64_t(exact.size()) + 1000, sourceOver(exact), 5);
    out.emplace_back("file shortened after opening", withoutOwnUnit(readDcpStream(shortened), own));
    return out;
}

inline bool sameContents(const DcpContents& a, const DcpContents& b)
{
    return a.header == b.header && a.requiredPackages == b.requiredPackages && a.containedUnits == b.containedUnits &&
           a.files == b.files && a.signature == b.signature && a.version == b.version &&
           a.libraryFileName == b.libraryFileName && a.packageName == b.packageName && a.unitFormat == b.unitFormat &&
           a.unitPlatform == b.unitPlatform && a.tableUnits == b.tableUnits &&
           a.tableUnitEntries == b.tableUnitEntries && a.containedUnitFlags == b.containedUnitFlags;
}

// The kind of a refusal with this reason: a signature alone names a form
// nobody has described, a reason after it a layout the reader refuses.
inline ErrorKind expectedKind(const QString& reason)
{
    return reason.contains(QStringLiteral(": ")) ? ErrorKind::Malformed : ErrorKind::Unsupported;
}

// The first offset a reason names ("... at offset 46 runs past offset 50"
// gives 46), where the failure places the refusal.
inline std::optional<uint64_t> firstOffsetIn(const QString& reason)
{
    const QString mark = QStringLiteral("at offset ");
    const qsizetype at = reason.indexOf(mark);
    if (at < 0)
        return std::nullopt;
    qsizetype end = at + mark.size();
    while (end < reason.size() && reason[end].isDigit())
        ++end;
    return reason.mid(at + mark.size(), end - at - mark.size()).toULongLong();
}

// Two reads gave the same contents, or were refused alike: the same kind,
// text and offset.
inline bool sameContents(const Result<DcpContents>& a, const Result<DcpContents>& b)
{
    if (a.ok() != b.ok())
        return false;
    if (a.ok())
        return sameContents(*a, *b);
    const Failure& x = a.failure();
    const Failure& y = b.failure();
    return x.kind == y.kind && x.what == y.what && x.offset == y.offset && x.file == y.file;
}

} // namespace quillon::test
