// The names a package source gets for packages of every version: the package
// line with its library suffix, and required packages named as packages.

#include "dpk/PackageSourceNames.h"

#include <QTest>

#include <map>

using namespace quillon;

// Checks two functions that work out names for a package source. packageLineName turns a file's
// base name, an optional own name and the main unit's name into a package name and a library
// suffix; requiredPackageName turns a required file's name into a package name, asking a lookup
// first. Each table function declares columns and rows, and Qt Test runs the test function of the
// same name once per row. The test reads its columns by name, so names and types must agree on
// both sides.
class TestDpkNames : public QObject {
    Q_OBJECT
private slots:
    void packageLine_data();
    void packageLine();
    void requiredName_data();
    void requiredName();
};

void TestDpkNames::packageLine_data()
{
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("own"); // "-": none
    QTest::addColumn<QByteArray>("mainUnit");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("suffix");

    QTest::newRow("own name and suffix") << QByteArray("vcl70") << QByteArray("vcl") << QByteArray("")
                                         << QByteArray("vcl") << QByteArray("70");
    // The own name matches the start of the base name ignoring case: the seven letters of DEMOCTL
    // are cut, 70 is left as the suffix, and the own name's spelling is used.
    QTest::newRow("suffix after a name in other case")
        << QByteArray("DEMOCTL70") << QByteArray("DemoCtl") << QByteArray("DemoCtl") << QByteArray("DemoCtl")
        << QByteArray("70");
    QTest::newRow("own name is the whole base name")
        << QByteArray("DemoCb") << QByteArray("DemoCb") << QByteArray("") << QByteArray("DemoCb") << QByteArray("");
    // The file name does not begin with the own name, so nothing can be cut off as a suffix and
    // the own name stands alone.
    QTest::newRow("renamed file: own name, no suffix")
        << QByteArray("Other") << QByteArray("DemoNet") << QByteArray("") << QByteArray("DemoNet") << QByteArray("");
    QTest::newRow("suffix that is not a number")
        << QByteArray("Tools_D7") << QByteArray("Tools") << QByteArray("") << QByteArray("Tools") << QByteArray("_D7");
    // Without an own name, the main unit supplies the spelling if it equals the base name ignoring
    // case.
    QTest::newRow("Delphi 3: main unit spelling")
        << QByteArray("MD3PACK") << QByteArray("-") << QByteArray("Md3Pack") << QByteArray("Md3Pack") << QByteArray("");
    // A main unit that differs by more than case is ignored and the base name stays.
    QTest::newRow("Delphi 3: main unit of another name")
        << QByteArray("DemoPkg") << QByteArray("-") << QByteArray("Other") << QByteArray("DemoPkg") << QByteArray("");
    QTest::newRow("no main unit") << QByteArray("OrdBase") << QByteArray("-") << QByteArray("") << QByteArray("OrdBase")
                                  << QByteArray("");
    // Here the optional holds an empty string instead of being null; the result must be the same
    // as for a null one.
    QTest::newRow("empty own name counts as none")
        << QByteArray("MD3PACK") << QByteArray("") << QByteArray("Md3Pack") << QByteArray("Md3Pack") << QByteArray("");
}

void TestDpkNames::packageLine()
{
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, own);
    QFETCH(QByteArray, mainUnit);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, suffix);
    // The column type cannot hold a null optional, so "-" stands for it and leaves the empty
    // string free as a case of its own.
    const std::optional<std::string> ownName =
        own == "-" ? std::nullopt : std::optional<std::string>(own.toStdString());
    const PackageLineName line = packageLineName(base.toStdString(), ownName, mainUnit.toStdString());
    QCOMPARE(QByteArray::fromStdString(line.name), name);
    QCOMPARE(QByteArray::fromStdString(line.libSuffix), suffix);
}

void TestDpkNames::requiredName_data()
{
    QTest::addColumn<QByteArray>("required");
    QTest::addColumn<QByteArray>("suffix");
    QTest::addColumn<QByteArray>("name");

    // The lookup below finds DemoBase70.bpl (own name DemoBase) and
    // Odd.bpl, a file that has no own name.
    QTest::newRow("found: its own name") << QByteArray("DemoBase70.bpl") << QByteArray("70") << QByteArray("DemoBase");
    QTest::newRow("found, other case") << QByteArray("DEMOBASE70.BPL") << QByteArray("") << QByteArray("DemoBase");
    QTest::newRow("not found: extension and suffix go")
        << QByteArray("dbrtl70.bpl") << QByteArray("70") << QByteArray("dbrtl");
    QTest::newRow("not found, vendor name in other case")
        << QByteArray("DBRTL70.BPL") << QByteArray("70") << QByteArray("DBRTL");
    QTest::newRow("not found, design-time vendor package")
        << QByteArray("designide100.bpl") << QByteArray("100") << QByteArray("designide");
    // The digits equal the requiring package's suffix, yet they stay, because the name without
    // them is not one of the vendor's.
    QTest::newRow("not found, not the vendor's: digits are its name")
        << QByteArray("VCLLUP60.bpl") << QByteArray("60") << QByteArray("VCLLUP60");
    // The whole name before the suffix must be a vendor name: vclgrid is not, although it begins
    // with vcl.
    QTest::newRow("not found, a vendor name only begins it")
        << QByteArray("vclgrid70.bpl") << QByteArray("70") << QByteArray("vclgrid70");
    // Only the requiring package's own suffix is cut: rtl160 does not end in 70, so its digits
    // stay even on a vendor name.
    QTest::newRow("not found, other suffix: extension goes")
        << QByteArray("rtl160.bpl") << QByteArray("70") << QByteArray("rtl160");
    QTest::newRow("not found, requiring package has no suffix")
        << QByteArray("rtl70.bpl") << QByteArray("") << QByteArray("rtl70");
    QTest::newRow("found without own name") << QByteArray("Odd.bpl") << QByteArray("") << QByteArray("Odd");
    // Cutting 70 from 70 would leave an empty package name.
    QTest::newRow("name that is only the suffix stays") << QByteArray("70.bpl") << QByteArray("70") << QByteArray("70");
    QTest::newRow("Delphi 3 name unchanged") << QByteArray("vcl30") << QByteArray("") << QByteArray("vcl30");
    // Only .bpl is taken off; another extension stays as part of the name.
    QTest::newRow("other extension unchanged") << QByteArray("Tools.dpl") << QByteArray("") << QByteArray("Tools.dpl");
    QTest::newRow("extension alone unchanged") << QByteArray(".bpl") << QByteArray("") << QByteArray(".bpl");
}

void TestDpkNames::requiredName()
{
    QFETCH(QByteArray, required);
    QFETCH(QByteArray, suffix);
    QFETCH(QByteArray, name);
    // The lookup has three answers: a name, an empty string for a file found without an own name,
    // and null for a file not found. The view need not end in a null byte, so its size is passed
    // along.
    const OwnNameLookup lookup = [](std::string_view file) -> std::optional<std::string> {
        const QByteArray f = QByteArray(file.data(), qsizetype(file.size())).toLower();
        if (f == "demobase70.bpl")
            return std::string("DemoBase");
        if (f == "odd.bpl")
            return std::string();
        return std::nullopt;
    };
    QCOMPARE(QByteArray::fromStdString(requiredPackageName(required.toStdString(), suffix.toStdString(), lookup)),
             name);
}

QTEST_GUILESS_MAIN(TestDpkNames)
#include "tst_dpknames.moc"
