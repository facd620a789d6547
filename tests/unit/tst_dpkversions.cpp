// Package sources of packages of every version, checked line by line against
// the sources a compiler of that version accepts: the package line and its
// library suffix, required packages by their package names (found beside
// the package or in the Wine prefix's system folder), no empty requires
// clause, the description from wherever the package keeps it, and UTF-8 text
// for packages whose names are UTF-8.

#include "dcp/CompiledPackageReader.h"
#include "dpk/DpkWriter.h"
#include "package/LoadedPackage.h"
#include "platform/WinePrefix.h"
#include "support/PeBuilder.h"
#include "support/TempPrefix.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quillon;
using quillon::test::TempPrefix;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QList<QByteArray> crlfLines(QByteArray text)
{
    if (text.endsWith("\r\n"))
        text.chop(2);
    return text.split('\n');
}

// The text from the package line on (the seven header lines hold the date),
// compared line by line with the golden file.
void compareBody(const std::string& generated, const QString& golden)
{
    const QList<QByteArray> got = crlfLines(QByteArray::fromStdString(generated)).mid(7);
    const QList<QByteArray> want = crlfLines(readFile(QUILLON_FIXTURES_DIR "/dpk/" + golden));
    QVERIFY2(!want.isEmpty(), qPrintable(golden));
    for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
        QCOMPARE(got[i], want[i]);
    QCOMPARE(got.size(), want.size());
}

std::string fixture(const QString& name)
{
    return (QUILLON_FIXTURES_DIR "/" + name).toStdString();
}

} // namespace

class TestDpkVersions : public QObject {
    Q_OBJECT
private slots:
    void fromPackage_data();
    void fromPackage();
    void fromCompiledPackage_data();
    void fromCompiledPackage();
    void requiredPackagesFoundInThePrefix_data();
    void requiredPackagesFoundInThePrefix();
    void requiresWithoutTheFiles_data();
    void requiresWithoutTheFiles();

private:
    QTemporaryDir m_built;
};

void TestDpkVersions::fromPackage_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("golden");
    QTest::addColumn<bool>("utf8");

    // Delphi 3 compiler's form: description only at the directory entry,
    // the package line spelled as the main unit.
    QTest::newRow("Delphi 3") << "MD3PACK.DPL"
                              << "MD3PACK-DPL.body.golden" << false;
    // Requires nothing: no requires clause.
    QTest::newRow("Delphi 7 runtime") << "DemoBase70.bpl"
                                      << "DemoBase70-bpl.body.golden" << false;
    // DemoBase70.bpl found beside it; rtl70.bpl and vcl70.bpl are not.
    QTest::newRow("Delphi 7") << "DemoCtl70.bpl"
                              << "DemoCtl70-bpl.body.golden" << false;
    QTest::newRow("Delphi XE2") << "DemoNet160.bpl"
                                << "DemoNet160-bpl.body.golden" << true;
    QTest::newRow("Delphi XE2 Win64") << "win64/DemoNet160.bpl"
                                      << "win64-DemoNet160-bpl.body.golden" << true;
    QTest::newRow("Delphi 12") << "DemoUi290.bpl"
                               << "DemoUi290-bpl.body.golden" << true;
    QTest::newRow("C++Builder") << "DemoCb.bpl"
                                << "DemoCb-bpl.body.golden" << false;
}

void TestDpkVersions::fromPackage()
{
    QFETCH(QString, file);
    QFETCH(QString, golden);
    QFETCH(bool, utf8);
    const TempPrefix prefix;
    const auto package = *LoadedPackage::create(fixture(file));
    const std::string text =
        buildDpkFromPackage(dplSourceInputs(*package, requiredPackageLookup(*package, prefix.prefix())));
    QCOMPARE(QByteArray::fromStdString(text).startsWith("\xEF\xBB\xBF"), utf8);
    compareBody(text, golden);
}

void TestDpkVersions::fromCompiledPackage_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("packageName");
    QTest::addColumn<QString>("golden");

    QTest::newRow("PKG7, library suffix") << "DemoCtl70.dcp"
                                          << "DemoCtl"
                                          << "DemoCtl70-dcp.body.golden";
    QTest::newRow("PKG4, no library name") << "Legacy40.dcp"
                                           << "Legacy40"
                                           << "Legacy40-dcp.body.golden";
    QTest::newRow("PKG9, UTF-8") << "DemoXE160.dcp"
                                 << "DemoXE"
                                 << "DemoXE160-dcp.body.golden";
}

void TestDpkVersions::fromCompiledPackage()
{
    QFETCH(QString, file);
    QFETCH(QString, packageName);
    QFETCH(QString, golden);
    const std::string path = fixture("dpk/" + file);
    Result<DcpContents> read = readCompiledPackage(path);
    QVERIFY2(read.ok(), read ? "" : read.error().c_str());
    leaveOutUnitNamedLikeFile(*read, path);
    compareBody(buildDpkFromDcpContents(*read, path, packageName.toStdString()), golden);
}

// A required package that is not beside the package is looked up in the
// prefix's system folder: syswow64 for a 32-bit package in a 64-bit prefix,
// system32 otherwise; its own name names it. Bytes that are no package end
// the search with nothing.
void TestDpkVersions::requiredPackagesFoundInThePrefix_data()
{
    QTest::addColumn<int>("prefixArch");
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("placedAs"); // below the prefix
    QTest::addColumn<QByteArray>("bytes"); // empty: a copy of DemoBase70.bpl
    QTest::addColumn<QString>("ownName");  // "-": not found

    const int w32 = int(WinePrefix::Arch::Win32);
    const int w64 = int(WinePrefix::Arch::Win64);
    QTest::newRow("32-bit prefix") << w32 << "DemoCtl70.bpl"
                                   << "drive_c/windows/system32/DEMOBASE70.BPL" << QByteArray() << "DemoBase";
    QTest::newRow("64-bit prefix, 32-bit package")
        << w64 << "DemoCtl70.bpl"
        << "drive_c/windows/syswow64/DemoBase70.bpl" << QByteArray() << "DemoBase";
    QTest::newRow("64-bit prefix, 32-bit package, wrong folder")
        << w64 << "DemoCtl70.bpl"
        << "drive_c/windows/system32/DemoBase70.bpl" << QByteArray() << "-";
    QTest::newRow("64-bit prefix, 64-bit package")
        << w64 << "win64/DemoNet160.bpl"
        << "drive_c/windows/system32/DemoBase70.bpl" << QByteArray() << "DemoBase";
    QTest::newRow("not a package") << w32 << "DemoCtl70.bpl"
                                   << "drive_c/windows/system32/DemoBase70.bpl" << QByteArray("MZ but nothing else")
                                   << "-";
}

void TestDpkVersions::requiredPackagesFoundInThePrefix()
{
    QFETCH(int, prefixArch);
    QFETCH(QString, package);
    QFETCH(QString, placedAs);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, ownName);

    const TempPrefix prefix{WinePrefix::Arch(prefixArch)};
    prefix.writeSystemReg("");
    const QByteArray content = bytes.isEmpty() ? readFile(QUILLON_FIXTURES_DIR "/DemoBase70.bpl") : bytes;
    prefix.writeFile(placedAs.toStdString(), content.toStdString());
    // The package alone in a folder, so that nothing is found beside it.
    QTemporaryDir alone;
    const QString copy = alone.filePath("Pkg.bpl");
    QVERIFY(QFile::copy(QString::fromStdString(fixture(package)), copy));
    const auto loaded = *LoadedPackage::create(copy.toStdString());
    const auto found = requiredPackageLookup(*loaded, prefix.prefix())("DemoBase70.bpl");
    QCOMPARE(found ? QString::fromStdString(*found) : QStringLiteral("-"), ownName);
}

// Required packages found nowhere: the vendor's lose the compiler's version
// number (whatever the requiring package's own suffix), any other keeps
// its digits, which may be part of its name.
void TestDpkVersions::requiresWithoutTheFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("C++Builder 4, no suffix of its own")
        << QString::fromStdString(fixture("CbGrid.bpl")) << QStringList{"VCL", "VCLDB", "VCLX"};
    QTest::newRow("Delphi 2006") << QString::fromStdString(fixture("DemoGrid100.bpl")) << QStringList{"rtl", "vcl"};
    QTest::newRow("Delphi 2007, a package of another vendor")
        << QString::fromStdString(fixture("DemoChart100.bpl")) << QStringList{"dbrtl", "rtl", "vcl", "VclLup100"};
    // A suffix of its own that is not the version number.
    const QString tools = m_built.filePath("Tools_D7.bpl");
    quillon::test::PeBuilder()
        .packageExports()
        .packageInfoRaw([] {
            std::vector<uint8_t> b =
                quillon::test::packageInfoBytes({0x4C000005, {"rtl70.bpl", "Helpers_D7.bpl"}, {{"Tools", 0x01}}});
            const char own[] = "\x01Tools\0\0";
            b.insert(b.end(), own, own + sizeof own - 1);
            return b;
        }())
        .build()
        .writeTo(tools.toStdString());
    QTest::newRow("own suffix other than the version") << tools << QStringList{"Helpers_D7", "rtl"};
}

void TestDpkVersions::requiresWithoutTheFiles()
{
    QFETCH(QString, path);
    QFETCH(QStringList, names);
    const TempPrefix prefix;
    const auto package = *LoadedPackage::create(path.toStdString());
    const DplSourceInputs in = dplSourceInputs(*package, requiredPackageLookup(*package, prefix.prefix()));
    QStringList got;
    for (const std::string& name : in.requiredPackages)
        got << QString::fromStdString(name);
    QCOMPARE(got, names);
}

QTEST_GUILESS_MAIN(TestDpkVersions)
#include "tst_dpkversions.moc"
