// The loaded-package snapshot: one load through the window's steps gives
// every field, or the failing step's message with what was read before it.

#include "dpk/DpkWriter.h"
#include "package/LoadedPackage.h"
#include "support/PeBuilder.h"
#include "support/ResourceFixtures.h"
#include "util/Error.h"

#include <QTemporaryDir>
#include <QTest>

using namespace quillon;
using namespace quillon::test;

namespace {

std::string fixture(const char* name)
{
    // The folder is set by the build, so the tests can run from any working directory. The
    // fixtures are shared and are read here, never written.
    return std::string(QUILLON_FIXTURES_DIR) + "/" + name;
}

// A table as a compiler writes it, followed by trailer bytes (the own-name
// entry, padding).
std::vector<uint8_t> tableWith(const PackageTable& table, const QByteArray& trailer)
{
    // The trailer goes straight after the last unit, the place where the reader looks for the own
    // name. Taking raw bytes allows malformed entries that a well-behaved writer would not
    // produce.
    std::vector<uint8_t> bytes = packageInfoBytes(table);
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    return bytes;
}

std::vector<std::string> stdStrings(const QStringList& list)
{
    // toStdString() encodes as UTF-8, which equals the raw bytes for the ASCII names passed here.
    // The names with other letters in nameEncoding() are therefore written as bytes instead.
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

} // namespace

// Two kinds of input are used: fixture files for the whole snapshot, the failing steps and the
// source inputs, and small images built in a temporary folder where a table varies one fact at a
// time. compilerOf(), compilerText() and compilerOfUnitFormat() are also called directly, without
// a file, so a wrong product can be traced to the rule or to the reading.
class TestLoadedPackage : public QObject {
    Q_OBJECT
private slots:
    void wholeSnapshot()
    {
        const auto r = LoadedPackage::create(fixture("DemoPkg.dpl"));
        QVERIFY2(r.ok(), r.ok() ? "" : r.error().c_str());
        // The first star opens the result, the second the package it holds. p refers into r, so r
        // has to stay alive to the end of the test.
        const LoadedPackage& p = **r;
        QVERIFY(p.hasDescription() && p.hasPackageInfo() && p.hasExportDirectory());
        QCOMPARE(p.fileName(), fixture("DemoPkg.dpl"));
        QCOMPARE(p.description(), std::string("Demo Components"));
        // The low bits are 2 (design only) and 4 (run only), with bit 1 (never build) clear;
        // sourceInputs() reads the same three facts from this file.
        QCOMPARE(p.flags(), 0x40000006u);
        QCOMPARE(p.requiredPackages(), std::vector<std::string>{"vcl30"});
        std::vector<std::string> names;
        for (const LoadedUnit& u : p.containedUnits())
            names.push_back(u.name);
        // The snapshot keeps the package's own unit and SysInit, in table order. They are dropped
        // later, by dplSourceInputs().
        QCOMPARE(names, (std::vector<std::string>{"DemoPkg", "SysInit", "DemoEdit", "DemoReg"}));
        QCOMPARE(int(p.containedUnits()[3].flags), 0x04);
        QCOMPARE(p.baseAddress(), 0x51F00000u);
        // A Delphi 3 table: zero padding after the units, no own name.
        QVERIFY(!p.ownName());
        // The number comes from the required name "vcl30", the text from the number.
        QCOMPARE(p.compiler(), (CompilerVersion{30, "Delphi 3"}));
        QCOMPARE(p.module().fullPath(), p.fullPath());
        QVERIFY(p.module().exportCount() > 0);
    }

    // Required packages come in the list's order (ignoring case, equal
    // names in table order); units stay in table order.
    void listOrder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string path = (dir.path() + "/Sorted.dpl").toStdString();
        // VCL30 and vcl30 differ in case alone, so they show whether equal names keep their table
        // order. The units are out of alphabetical order on purpose, to show that they are not
        // sorted.
        PeBuilder()
            .packageExports()
            .packageInfo({0x40000001, {"vclx30", "VCL30", "dss30", "vcl30"}, {{"zeta", 0x00}, {"Alpha", 0x04}}})
            .build()
            .writeTo(path);
        const auto p = *LoadedPackage::create(path);
        // A sort by exact case would put VCL30 before dss30, and an unstable one could swap the
        // two spellings. vclx30 comes last because "3" sorts before "x".
        QCOMPARE(p->requiredPackages(), (std::vector<std::string>{"dss30", "VCL30", "vcl30", "vclx30"}));
        QCOMPARE(p->containedUnits().front().name, std::string("zeta"));
        QCOMPARE(p->flags(), 0x40000001u);
    }

    // The facts that later compilers added: producer and consumer bits,
    // the own-name entry, the compiler version from the runtime packages
    // or the file's library suffix, the platform and the name encoding.
    void laterForms_data()
    {
        // In the flags, bits 26-27 give the producer and bits 28-29 the consumer. 0x4C000005 has
        // producer 3, Delphi, and consumer 0, compatibility; 0x68000005 has 2 in both, C++Builder;
        // 0x74000000 has producer 1 and consumer 3, both shown as undefined.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("pe32Plus");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<QStringList>("required");
        QTest::addColumn<QByteArray>("trailer");
        QTest::addColumn<QString>("producer");
        QTest::addColumn<QString>("consumer");
        QTest::addColumn<uint>("otherFlags");
        QTest::addColumn<QString>("ownName"); // null: none
        QTest::addColumn<int>("number");      // 0: unknown
        QTest::addColumn<QString>("compiler");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("utf8");
        // The length is given because a QByteArray made from the literal alone would stop at the
        // first zero and be empty.
        const QByteArray padding("\0\0\0\0", 4);
        // Producer bits of zero mean a compiler older than Delphi 4. The padding must not be taken
        // for an own name.
        QTest::newRow("Delphi 3") << "Md3.dpl" << false << 0x40000002u << QStringList{"vcl30"} << padding
                                  << "pre-Delphi 4"
                                  << "compatibility" << 0u << QString() << 30 << "Delphi 3"
                                  << "Win32" << false;
        // One byte comes before the own name and a zero ends it: 1 + 7 + 3 = 11 bytes with the
        // padding. The literal is split after \x11 because the D of DemoCtl is a hex digit and
        // would be read as part of the escape.
        QTest::newRow("Delphi 7") << "DemoCtl70.bpl" << false << 0x4C000005u
                                  << QStringList{"rtl70.bpl", "vcl70.bpl", "DemoBase70.bpl"}
                                  << QByteArray("\x11"
                                                "DemoCtl\0\0\0",
                                                11)
                                  << "Delphi"
                                  << "compatibility" << 0u << "DemoCtl" << 70 << "Delphi 7"
                                  << "Win32" << false;
        // With no runtime package to go by, the own name is taken off the file name: DemoBase70
        // less DemoBase leaves 70.
        QTest::newRow("requires nothing: own suffix") << "DemoBase70.bpl" << false << 0x4C000005u << QStringList()
                                                      << QByteArray("\x22"
                                                                    "DemoBase\0",
                                                                    10)
                                                      << "Delphi"
                                                      << "compatibility" << 0u << "DemoBase" << 70 << "Delphi 7"
                                                      << "Win32" << false;
        // The file name does not begin with the own name DemoBase, so its 70 says nothing about
        // the compiler and the version stays unknown.
        QTest::newRow("requires nothing: suffix of another name")
            << "Other70.bpl" << false << 0x4C000005u << QStringList()
            << QByteArray("\x22"
                          "DemoBase\0",
                          10)
            << "Delphi"
            << "compatibility" << 0u << "DemoBase" << 0 << ""
            << "Win32" << false;
        // 0x4C300005 has bits 20 and 21 set, 0x00300000, which have no accessor of their own and
        // must come back unchanged from otherFlags(). Version 160 is past 120, so names are read
        // as UTF-8.
        QTest::newRow("XE2: bits 20-21 kept raw, UTF-8 names")
            << "DemoNet160.bpl" << false << 0x4C300005u << QStringList{"rtl160.bpl"}
            << QByteArray("\x33"
                          "DemoNet\0",
                          9)
            << "Delphi"
            << "compatibility" << 0x00300000u << "DemoNet" << 160 << "Delphi XE2"
            << "Win32" << true;
        // The same table as in the row before, in a PE32+ image: the platform changes and the rest
        // must not.
        QTest::newRow("Win64") << "DemoNet160.bpl" << true << 0x4C300005u << QStringList{"rtl160.bpl"}
                               << QByteArray("\x33"
                                             "DemoNet\0",
                                             9)
                               << "Delphi"
                               << "compatibility" << 0x00300000u << "DemoNet" << 160 << "Delphi XE2"
                               << "Win64" << true;
        // A number without a known product is still reported, and it still decides the name
        // encoding, since 330 is above 120.
        QTest::newRow("unknown number") << "Next.bpl" << false << 0x4C000005u << QStringList{"rtl330.bpl"} << padding
                                        << "Delphi"
                                        << "compatibility" << 0u << QString() << 330 << "package version 330"
                                        << "Win32" << true;
        // The producer bits choose the product family: 60 is C++Builder 6 here.
        QTest::newRow("C++Builder") << "DemoCb.bpl" << false << 0x68000005u << QStringList{"rtl60.bpl"}
                                    << QByteArray("\x44"
                                                  "DemoCb\0",
                                                  8)
                                    << "C++Builder"
                                    << "C++Builder" << 0u << "DemoCb" << 60 << "C++Builder 6"
                                    << "Win32" << false;
        // A producer that is undefined does not stop the version from being named; without the
        // C++Builder mark the number 70 reads as Delphi 7.
        QTest::newRow("producer undefined, consumer undefined")
            << "Odd.bpl" << false << 0x74000000u << QStringList{"rtl70.bpl"} << padding << "undefined"
            << "undefined" << 0u << QString() << 70 << "Delphi 7"
            << "Win32" << false;
        QTest::newRow("old producer, no number")
            << "Old.dpl" << false << 0x40000002u << QStringList{"dss"} << padding << "pre-Delphi 4"
            << "compatibility" << 0u << QString() << 0 << ""
            << "Win32" << false;
        // A control byte inside the name rejects the whole entry instead of cutting it to "De".
        // The version still comes from rtl70.bpl.
        QTest::newRow("control bytes are no own name") << "Ctl.bpl" << false << 0x4C000005u << QStringList{"rtl70.bpl"}
                                                       << QByteArray("\x05"
                                                                     "De\x01mo\0",
                                                                     7)
                                                       << "Delphi"
                                                       << "compatibility" << 0u << QString() << 70 << "Delphi 7"
                                                       << "Win32" << false;
        // The bytes end without a closing zero, because the constructor does not copy the
        // literal's terminator. A name that runs to the end of the resource is not accepted.
        QTest::newRow("own name cut by the end of the resource")
            << "Cut.bpl" << false << 0x4C000005u << QStringList{"rtl70.bpl"}
            << QByteArray("\x05"
                          "Cut")
            << "Delphi"
            << "compatibility" << 0u << QString() << 70 << "Delphi 7"
            << "Win32" << false;
        // 0x8C000005 has the module type of a library in its top two bits, where the packages have
        // 0x40000000. Without an own name the suffix rule has nothing to take off, so Lib70.bpl
        // does not give 70 either.
        QTest::newRow("a library has no own name") << "Lib70.bpl" << false << 0x8C000005u << QStringList()
                                                   << QByteArray("\x05"
                                                                 "Lib\0",
                                                                 5)
                                                   << "Delphi"
                                                   << "compatibility" << 0u << QString() << 0 << ""
                                                   << "Win32" << false;
    }
    void laterForms()
    {
        // QtTest finds a column by name and type, so both must match those added in
        // laterForms_data().
        QFETCH(QString, file);
        QFETCH(bool, pe32Plus);
        QFETCH(uint, flags);
        QFETCH(QStringList, required);
        QFETCH(QByteArray, trailer);
        QFETCH(QString, producer);
        QFETCH(QString, consumer);
        QFETCH(uint, otherFlags);
        QFETCH(QString, ownName);
        QFETCH(int, number);
        QFETCH(QString, compiler);
        QFETCH(QString, platform);
        QFETCH(bool, utf8);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string path = (dir.path() + "/" + file).toStdString();
        // The 64-bit base lies above 4 GB on purpose. Cut to 32 bits, 0x150F00000 would become
        // 0x50F00000 and the checks at the end would show it.
        PeBuilder()
            .pe32Plus(pe32Plus)
            .imageBase(pe32Plus ? 0x150F00000ull : 0x00400000u)
            .packageExports()
            .packageInfoRaw(tableWith({flags, stdStrings(required), {{"Main", 0x01}}}, trailer))
            .build()
            .writeTo(path);
        const auto p = *LoadedPackage::create(path);
        QCOMPARE(p->flags(), flags);
        QCOMPARE(QString(producerText(p->producer())), producer);
        QCOMPARE(QString(consumerText(p->consumer())), consumer);
        QCOMPARE(p->otherFlags(), otherFlags);
        // A null QString in the row means that no own name is expected, which is different from an
        // empty one.
        QCOMPARE(p->ownName().has_value(), !ownName.isNull());
        if (p->ownName())
            QCOMPARE(QString::fromStdString(*p->ownName()), ownName);
        QCOMPARE(p->compiler().has_value(), number != 0);
        // The inner checks run when a version was found; that it is present or absent as expected
        // is settled by the line before.
        if (p->compiler()) {
            QCOMPARE(p->compiler()->number, number);
            QCOMPARE(QString::fromStdString(p->compiler()->text), compiler);
        }
        QCOMPARE(QString(platformText(p->platform())), platform);
        // The encoding is compared as a yes or no, so the column does not depend on how the 8-bit
        // encoding is called.
        QCOMPARE(p->nameEncoding() == NameEncoding::Utf8, utf8);
        // The table up to the units reads as before.
        QCOMPARE(p->containedUnits().size(), size_t(1));
        QCOMPARE(p->requiredPackages().size(), size_t(required.size()));
        QCOMPARE(p->imageBase64(), pe32Plus ? 0x150F00000ull : 0x00400000ull);
        QCOMPARE(p->baseAddress64(), p->imageBase64());
    }

    // The version number from the names alone.
    void compilerFromNames_data()
    {
        QTest::addColumn<QStringList>("required");
        QTest::addColumn<QString>("ownName");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("number"); // 0: unknown
        // The names below are tried without any file, so that the order of the rules shows: a
        // runtime package first, then the file's own suffix, and the suffix just for a package
        // that requires nothing.
        QTest::newRow("Delphi 3 name") << QStringList{"vcl30"} << QString() << "a.dpl" << 30;
        QTest::newRow("letter case") << QStringList{"VCL50.BPL"} << QString() << "a.bpl" << 50;
        // rtl70.bpl wins although vcl60.bpl comes first in the list, so the choice does not depend
        // on table order.
        QTest::newRow("rtl before vcl") << QStringList{"vcl60.bpl", "rtl70.bpl"} << QString() << "a.bpl" << 70;
        // A name of exactly rtl or vcl plus digits beats a longer one. rtlx90 is listed first and
        // begins with rtl, but vcl100 decides.
        QTest::newRow("exact before longer") << QStringList{"rtlx90.bpl", "vcl100.bpl"} << QString() << "a.bpl" << 100;
        // With no exact name, a longer one that begins with rtl or vcl will do: vclx140 gives 140.
        // dbrtl merely ends in rtl and has no digits.
        QTest::newRow("longer rtl or vcl name") << QStringList{"dbrtl", "vclx140.bpl"} << QString() << "a.bpl" << 140;
        // dbrtl70 contains rtl but does not begin with it, so its 70 must not be used.
        QTest::newRow("other names only") << QStringList{"DemoBase70.bpl", "dbrtl70.bpl"} << QString() << "a.bpl" << 0;
        QTest::newRow("no digits") << QStringList{"rtl", "vcl.bpl"} << QString() << "a.bpl" << 0;
        // 12345678901 does not fit a 32-bit int. The name has to count as telling nothing, not as
        // a wrapped number.
        QTest::newRow("too many digits") << QStringList{"rtl12345678901.bpl"} << QString() << "a.bpl" << 0;
        // The folder and the extension are removed and case is ignored before the own name is
        // taken off: teedb9160 less TeeDB leaves 9160. The suffix need not be the number of a
        // known product.
        QTest::newRow("own suffix, folder and case") << QStringList() << "TeeDB"
                                                     << "/x/y/teedb9160.bpl" << 9160;
        // Nothing is left of "rtl" once the own name is taken off, so there is no number.
        QTest::newRow("own name without suffix") << QStringList() << "rtl"
                                                 << "rtl.bpl" << 0;
        // The file has a fitting suffix, but the package requires another one, so the suffix is
        // not consulted and the version stays unknown.
        QTest::newRow("requires something else") << QStringList{"Other.bpl"} << "Demo"
                                                 << "Demo70.bpl" << 0;
        // Without an own name it cannot be told where the name ends and the suffix begins, so even
        // rtl70.bpl gives nothing.
        QTest::newRow("no own name") << QStringList() << QString() << "rtl70.bpl" << 0;
    }
    void compilerFromNames()
    {
        QFETCH(QStringList, required);
        QFETCH(QString, ownName);
        QFETCH(QString, file);
        QFETCH(int, number);
        const std::vector<std::string> names = stdStrings(required);
        // The views point into names, and the optional below into own. Both strings are locals of
        // this function so that they outlive the call.
        const std::vector<std::string_view> views(names.begin(), names.end());
        const std::string own = ownName.toStdString();
        // A null own name is passed as nullopt; converted to a std::string it could not be told
        // from an empty one.
        const auto c = compilerOf(views, ownName.isNull() ? std::nullopt : std::optional<std::string_view>(own),
                                  file.toStdString());
        QCOMPARE(c ? c->number : 0, number);
    }

    // A package that requires nothing (the vendor's rtl) is named by what
    // it holds: the vendor's version resource, else dotted unit names; the
    // file name only when neither tells, and beside the contents where it
    // tells another version.
    void requiresNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("required");
        QTest::addColumn<QString>("company"); // null: no version resource
        // The high word is the major version: 0x00100000 states 16.0 and 0x00070000 states 7.0.
        QTest::addColumn<uint>("fileVersionMs");
        QTest::addColumn<bool>("dotted"); // System.SysUtils, else SysUtils
        QTest::addColumn<int>("number");  // 0: unknown
        QTest::addColumn<QString>("compiler");
        const QString embarcadero = "Embarcadero Technologies";
        const QString none;
        const QStringList nothing;
        // The version resource decides against the file name: 16.0 gives 160, while the suffix
        // says 70. The file name's version is added in brackets so that a renamed copy can be
        // noticed.
        QTest::newRow("XE2 copied as rtl70") << "rtl70.bpl" << nothing << embarcadero << 0x00100000u << true << 160
                                             << "Delphi XE2 (file named like Delphi 7)";
        // File name and contents agree, so nothing is added in brackets.
        QTest::newRow("XE2 under its own name")
            << "rtl160.bpl" << nothing << embarcadero << 0x00100000u << true << 160 << "Delphi XE2";
        QTest::newRow("Delphi 7 by Borland")
            << "rtl70.bpl" << nothing << "Borland Software Corporation" << 0x00070000u << false << 70 << "Delphi 7";
        // Major version times ten does not hold here: 0x000B0000 is 11.0, yet the package number
        // of Delphi 2007 is 100.
        QTest::newRow("2007 states 11.0")
            << "rtl100.bpl" << nothing << "CodeGear" << 0x000B0000u << false << 100 << "Delphi 2007";
        QTest::newRow("XE4, no number in the file name")
            << "rtl.bpl" << nothing << embarcadero << 0x00120000u << true << 180 << "Delphi XE4";
        // Dotted unit names set a lower bound of XE2, hence 160 with "or later". The 70 of the
        // file name lies below that bound, so it is mentioned but not believed.
        QTest::newRow("dotted units, named like Delphi 7")
            << "rtl70.bpl" << nothing << none << 0u << true << 160 << "Delphi XE2 or later (file named like Delphi 7)";
        // 180 is above the bound that dotted names set, so the file name may give the exact
        // version.
        QTest::newRow("dotted units, named like a later version")
            << "rtl180.bpl" << nothing << none << 0u << true << 180 << "Delphi XE4";
        // The company name must be the vendor's. Otherwise 16.0 is the version of someone's own
        // product and would wrongly give 160.
        QTest::newRow("another company's resource: the file name")
            << "rtl70.bpl" << nothing << "Acme Components" << 0x00100000u << false << 70 << "Delphi 7";
        // 0x000D0000 is 13.0, which belongs to no product, so the resource is passed over even
        // though the company fits.
        QTest::newRow("a version no product states: the file name")
            << "rtl70.bpl" << nothing << embarcadero << 0x000D0000u << false << 70 << "Delphi 7";
        QTest::newRow("nothing tells") << "rtl.bpl" << nothing << none << 0u << false << 0 << "";
        // The required rtl70.bpl outranks the contents: both the version resource and the dotted
        // names would point to 160, but the answer is 70.
        QTest::newRow("a package that requires one is named by it")
            << "App70.bpl" << QStringList{"rtl70.bpl"} << embarcadero << 0x00100000u << true << 70 << "Delphi 7";
    }
    void requiresNothing()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, required);
        QFETCH(QString, company);
        QFETCH(uint, fileVersionMs);
        QFETCH(bool, dotted);
        QFETCH(int, number);
        QFETCH(QString, compiler);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string path = (dir.path() + "/" + file).toStdString();
        std::vector<ResourceItem> items;
        // A null company leaves items empty, so the image has no version resource at all, which is
        // not the same as one with an empty company.
        if (!company.isNull()) {
            VersionPlan plan;
            plan.fileMs = fileVersionMs;
            // The table key joins the language 0409 (US English) with the code page 04E4, which is
            // 1252. The FileVersion string is no number, so a right answer can come from the
            // binary fileMs field alone.
            plan.tables = {{"040904E4", {{u"CompanyName", company.toStdU16String()}, {u"FileVersion", u"x"}}}};
            // Resource type 16 is RT_VERSION, and a version resource has the id 1.
            items.push_back({ResId::of(16), ResId::of(1), 0x0409, versionResource(plan)});
        }
        // The units differ between the rows in the spelling of SysUtils alone, which is the sign
        // of scoped unit names.
        const PackageTable table{
            0x4C000005,
            stdStrings(required),
            {{"rtl", 0x01}, {"System", 0}, {"SysInit", 0}, {dotted ? "System.SysUtils" : "SysUtils", 0}}};
        // rtl is given as the own name. Without it the suffix of rtl70.bpl could not be read and
        // the rows that fall back to the file name would find no version.
        packageWithInfoBytes(items, packageInfoBytes(table, "rtl")).writeTo(path);
        const auto p = LoadedPackage::create(path);
        QVERIFY2(p.ok(), p.ok() ? "" : p.error().c_str());
        QCOMPARE((*p)->compiler().has_value(), number != 0);
        if ((*p)->compiler()) {
            QCOMPARE((*p)->compiler()->number, number);
            QCOMPARE(QString::fromStdString((*p)->compiler()->text), compiler);
        }
    }

    // The product of a number, told apart by the producer bits and the
    // link time stamp where products share it.
    void compilerTexts_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("cppBuilder");
        // Signed and 64 bits wide, so that -1 stays outside the range of a 32-bit stamp.
        QTest::addColumn<qint64>("stamp"); // -1: not known
        QTest::addColumn<QString>("text");
        // The stamp matters at number 100, which two products share: the fixed value means the
        // 2006 product, a real link time the 2007 one.
        const qint64 fixed = FixedLinkTimeStamp;
        const qint64 linked = 0x46A3C4D5; // 2007-07-22
        QTest::newRow("30") << 30 << false << fixed << "Delphi 3";
        QTest::newRow("90") << 90 << false << fixed << "Delphi 2005";
        QTest::newRow("100, fixed stamp") << 100 << false << fixed << "Delphi 2006";
        QTest::newRow("100, link time") << 100 << false << linked << "Delphi 2007";
        // When the stamp is not known, the earlier of the two products is named.
        QTest::newRow("100, stamp not known") << 100 << false << qint64(-1) << "Delphi 2006";
        // At a number that belongs to one product the stamp must change nothing.
        QTest::newRow("link time at another number") << 70 << false << linked << "Delphi 7";
        QTest::newRow("120") << 120 << false << linked << "Delphi 2009";
        QTest::newRow("140") << 140 << false << linked << "Delphi 2010";
        QTest::newRow("150") << 150 << false << linked << "Delphi XE";
        QTest::newRow("230") << 230 << false << linked << "Delphi 10 Seattle";
        QTest::newRow("270") << 270 << false << linked << "Delphi 10.4 Sydney";
        QTest::newRow("290") << 290 << false << linked << "Delphi 12 Athens";
        // 110 and 130 sit between known numbers. They must be shown as a bare package version and
        // not rounded to a neighbour.
        QTest::newRow("110 was never used") << 110 << false << linked << "package version 110";
        QTest::newRow("130 was never used") << 130 << false << linked << "package version 130";
        QTest::newRow("C++Builder 4") << 40 << true << fixed << "C++Builder 4";
        QTest::newRow("C++Builder 6") << 60 << true << fixed << "C++Builder 6";
        QTest::newRow("C++Builder 2006") << 100 << true << fixed << "C++Builder 2006";
        QTest::newRow("C++Builder 2007") << 100 << true << linked << "C++Builder 2007";
        QTest::newRow("C++Builder XE2") << 160 << true << linked << "C++Builder XE2";
        QTest::newRow("C++Builder 10.3 Rio") << 260 << true << linked << "C++Builder 10.3 Rio";
        QTest::newRow("C++Builder 12 Athens") << 290 << true << linked << "C++Builder 12 Athens";
        // Delphi has a product for 70 and 90 but C++Builder has none, so the text keeps the family
        // and gives the number in place of a made-up product.
        QTest::newRow("no C++Builder 7") << 70 << true << fixed << "C++Builder (package version 70)";
        QTest::newRow("no C++Builder 2005") << 90 << true << fixed << "C++Builder (package version 90)";
        QTest::newRow("C++Builder, unknown number") << 330 << true << linked << "C++Builder (package version 330)";
    }
    void compilerTexts()
    {
        QFETCH(int, number);
        QFETCH(bool, cppBuilder);
        QFETCH(qint64, stamp);
        QFETCH(QString, text);
        ProductMarks marks;
        marks.cppBuilder = cppBuilder;
        // For -1 the field is left unset, which is how the code under test learns that the stamp
        // is unknown.
        if (stamp >= 0)
            marks.peTimeStamp = uint32_t(stamp);
        QCOMPARE(QString::fromStdString(compilerText(number, marks)), text);
    }

    // The top byte of a compiled unit's magic names the product; bytes
    // around and between the known ones name none.
    void unitFormats_data()
    {
        // From 0x15 on the number rises by 10 with each format byte, starting at 140: 0x17 gives
        // 160, 0x1C gives 140 + 7 * 10 = 210, and 0x24 gives 290. The bytes before that do not
        // follow the rule, since 0x12 is 100 and 0x14 is 120.
        QTest::addColumn<int>("formatByte");
        QTest::addColumn<int>("number"); // 0: none
        QTest::addColumn<QString>("text");
        // The format byte tells 2007 from 2006 directly, so no time stamp is needed here, though
        // the number is 100 for both.
        QTest::newRow("Delphi 2007 keeps the 2006 number") << 0x12 << 100 << "Delphi 2007";
        QTest::newRow("none between 2007 and 2009") << 0x13 << 0 << "";
        QTest::newRow("Delphi 2009") << 0x14 << 120 << "Delphi 2009";
        QTest::newRow("Delphi 2010") << 0x15 << 140 << "Delphi 2010";
        QTest::newRow("Delphi XE2") << 0x17 << 160 << "Delphi XE2";
        QTest::newRow("Delphi XE7") << 0x1C << 210 << "Delphi XE7";
        QTest::newRow("Delphi 10.3 Rio") << 0x21 << 260 << "Delphi 10.3 Rio";
        QTest::newRow("Delphi 12 Athens") << 0x24 << 290 << "Delphi 12 Athens";
        // 0x11 and 0x25 are the direct neighbours of the lowest and highest known bytes, so a
        // lookup that is off by one at either end shows here.
        QTest::newRow("before the table") << 0x11 << 0 << "";
        QTest::newRow("after the table") << 0x25 << 0 << "";
        QTest::newRow("zero") << 0x00 << 0 << "";
    }
    void unitFormats()
    {
        QFETCH(int, formatByte);
        QFETCH(int, number);
        QFETCH(QString, text);
        const auto c = compilerOfUnitFormat(uint8_t(formatByte));
        QCOMPARE(c.has_value(), number != 0);
        // Number and text are compared together as one CompilerVersion.
        if (c)
            QCOMPARE(*c, (CompilerVersion{number, text.toStdString()}));
    }

    // Names are UTF-8 from Delphi 2009 on and 8-bit before: the same bytes
    // give different text.
    void nameEncoding_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<QString>("unitText");
        QTest::addColumn<QStringList>("requiredOrder");
        // "\xC3\x84" is A with diaeresis in UTF-8, two letters in CP1252.
        QTest::newRow("Delphi 2007") << "rtl100.bpl"
                                     << QString::fromUtf8("\xC3\x83\xE2\x80\x9E"
                                                          "nder")
                                     << QStringList{"rtl100.bpl", QString::fromUtf8("\xC3\x83\xE2\x80\x9E"
                                                                                    "b.bpl")};
        // The same file bytes with 120 as the number: C3 84 is now one letter. The literal is
        // split before "b.bpl" because b is a hex digit and would extend the escape.
        QTest::newRow("Delphi 2009") << "rtl120.bpl" << QString::fromUtf8("\xC3\x84nder")
                                     << QStringList{"rtl120.bpl", QString::fromUtf8("\xC3\x84"
                                                                                    "b.bpl")};
    }
    void nameEncoding()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, unitText);
        QFETCH(QStringList, requiredOrder);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string path = (dir.path() + "/Names.bpl").toStdString();
        // The two rows write the same unit and the same second package; the runtime package is the
        // one difference, so it alone selects the encoding.
        PeBuilder()
            .packageExports()
            .packageInfo({0x4C000005,
                          {runtime.toStdString(), "\xC3\x84"
                                                  "b.bpl"},
                          {{"\xC3\x84nder", 0x01}}})
            .build()
            .writeTo(path);
        const auto p = *LoadedPackage::create(path);
        // The snapshot holds names as the file's bytes; nameText() decodes them with the encoding
        // found for this package.
        QCOMPARE(p->nameText(p->containedUnits().front().name), unitText);
        QStringList order;
        for (const std::string& r : p->requiredPackages())
            order << p->nameText(r);
        QCOMPARE(order, requiredOrder);
    }

    void failingStep_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("message");
        // The Open step covers two failures: a file that is no image, whose message has a second
        // line with the reason, and an image that is no package. Both messages give the full path,
        // while the one for a missing table gives the bare file name.
        QTest::newRow("not a module") << "build.sh" << int(LoadedPackage::Step::Open)
                                      << "Can't load package " + QString(QUILLON_FIXTURES_DIR) +
                                             "/build.sh.\r\nThe file is not a Win32 image (no MZ signature)";
        QTest::newRow("no Initialize") << "Plain.dll" << int(LoadedPackage::Step::Open)
                                       << "Invalid package file '" + QString(QUILLON_FIXTURES_DIR) + "/Plain.dll'";
        QTest::newRow("no table") << "NoInfo.dpl" << int(LoadedPackage::Step::PackageInfo)
                                  << "Cannot access package information for package 'NoInfo.dpl'";
    }
    void failingStep()
    {
        QFETCH(QString, file);
        QFETCH(int, step);
        QFETCH(QString, message);
        const std::string path = fixture(file.toUtf8().constData());
        // create() and attempt() are run on the same file and must give the same message;
        // attempt() adds the failed step and what was read so far.
        const auto r = LoadedPackage::create(path);
        QVERIFY(!r.ok());
        QCOMPARE(QString::fromStdString(failureText(r.failure(), "\r\n")), message);
        const LoadedPackage::Attempt a = LoadedPackage::attempt(path);
        QVERIFY(!a.package);
        QVERIFY(a.failedStep);
        QCOMPARE(int(*a.failedStep), step);
        QCOMPARE(QString::fromStdString(failureText(a.failure, "\r\n")), message);
        // What was read before the failing step stays; nothing after it.
        QCOMPARE(bool(a.partial), step != int(LoadedPackage::Step::Open));
        if (a.partial) {
            QCOMPARE(a.partial->module().fileName(), path);
            // Relies on the enumerators being declared in the order in which the steps run. A
            // failure at PackageInfo comes after Description, so the description must already be
            // there.
            QCOMPARE(a.partial->hasDescription(), step > int(LoadedPackage::Step::Description));
            QVERIFY(!a.partial->hasPackageInfo());
            QVERIFY(a.partial->requiredPackages().empty() && a.partial->containedUnits().empty());
            // Exports are read after the package table, so the count is still 0 even though the
            // file got past Open, which refuses one without Initialize.
            QCOMPARE(a.partial->module().exportCount(), 0u);
        }
    }

    // The package source inputs read the snapshot: the pure units, the
    // flags and the image base.
    void sourceInputs()
    {
        const auto package = *LoadedPackage::create(fixture("DemoPkg.dpl"));
        // The lookup is empty, so the inputs come from the snapshot itself.
        const DplSourceInputs in = dplSourceInputs(*package, OwnNameLookup{});
        // DemoPkg, the package's own unit, and SysInit are left out of the four units that
        // wholeSnapshot() lists, because a package source does not name them in its contains list.
        QCOMPARE(in.containedUnits, (std::vector<std::string>{"DemoEdit", "DemoReg"}));
        // From the flags 0x40000006: bits 2 and 4 are set, bit 1 is not.
        QVERIFY(in.designOnly && in.runOnly && !in.neverBuild);
        QCOMPARE(in.baseAddress, 0x51F00000u);
    }
};

// As the test class is defined in this source file, the generated code included below must be
// compiled together with it.
QTEST_GUILESS_MAIN(TestLoadedPackage)
#include "tst_loadedpackage.moc"
