// The loaded-package snapshot: one load through the window's steps gives
// every field, or the failing step's message with what was read before it.

#include "dpk/DpkWriter.h"
#include "package/LoadedPackage.h"
#include "support/PeBuilder.h"
#include "util/Error.h"

#include <QTemporaryDir>
#include <QTest>

using namespace quillon;
using namespace quillon::test;

namespace {

std::string fixture(const char* name)
{
    return std::string(QUILLON_FIXTURES_DIR) + "/" + name;
}

} // namespace

class TestLoadedPackage : public QObject {
    Q_OBJECT
private slots:
    void wholeSnapshot()
    {
        const auto r = LoadedPackage::create(fixture("DemoPkg.dpl"));
        QVERIFY2(r.ok(), r.ok() ? "" : r.error().c_str());
        const LoadedPackage& p = **r;
        QVERIFY(p.hasDescription() && p.hasPackageInfo() && p.hasExportDirectory());
        QCOMPARE(p.fileName(), fixture("DemoPkg.dpl"));
        QCOMPARE(p.description(), std::string("Demo Components"));
        QCOMPARE(p.flags(), 0x40000006u);
        QCOMPARE(p.requiredPackages(), std::vector<std::string>{"vcl30"});
        std::vector<std::string> names;
        for (const LoadedUnit& u : p.containedUnits())
            names.push_back(u.name);
        QCOMPARE(names, (std::vector<std::string>{"DemoPkg", "SysInit", "DemoEdit", "DemoReg"}));
        QCOMPARE(int(p.containedUnits()[3].flags), 0x04);
        QCOMPARE(p.baseAddress(), 0x51F00000u);
        QVERIFY(p.module().Handle != 0);
        QVERIFY(p.module().NumberOfNames > 0);
    }

    // Required packages come in the list's order (ignoring case, equal
    // names in table order); units stay in table order.
    void listOrder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string path = (dir.path() + "/Sorted.dpl").toStdString();
        PeBuilder()
            .packageExports()
            .packageInfo({0x40000001, {"vclx30", "VCL30", "dss30", "vcl30"}, {{"zeta", 0x00}, {"Alpha", 0x04}}})
            .build()
            .writeTo(path);
        const auto p = LoadedPackage::load(path);
        QCOMPARE(p->requiredPackages(), (std::vector<std::string>{"dss30", "VCL30", "vcl30", "vclx30"}));
        QCOMPARE(p->containedUnits().front().name, std::string("zeta"));
        QCOMPARE(p->flags(), 0x40000001u);
    }

    void failingStep_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("message");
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
        const auto r = LoadedPackage::create(path);
        QVERIFY(!r.ok());
        QCOMPARE(QString::fromStdString(r.error()), message);
        try {
            LoadedPackage::load(path);
            QFAIL("no error thrown");
        } catch (const Error& e) {
            QCOMPARE(QString::fromStdString(e.what()), message);
        }
        const LoadedPackage::Attempt a = LoadedPackage::attempt(path);
        QVERIFY(!a.package);
        QVERIFY(a.failedStep);
        QCOMPARE(int(*a.failedStep), step);
        QCOMPARE(QString::fromStdString(a.message), message);
        // What was read before the failing step stays; nothing after it.
        QCOMPARE(bool(a.partial), step != int(LoadedPackage::Step::Open));
        if (a.partial) {
            QVERIFY(a.partial->module().Handle != 0);
            QCOMPARE(a.partial->hasDescription(), step > int(LoadedPackage::Step::Description));
            QVERIFY(!a.partial->hasPackageInfo());
            QVERIFY(a.partial->requiredPackages().empty() && a.partial->containedUnits().empty());
            QCOMPARE(a.partial->module().NumberOfNames, 0u);
        }
    }

    // The package source inputs read the snapshot: the pure units, the
    // flags and the image base.
    void sourceInputs()
    {
        const DplSourceInputs in = dplSourceInputs(*LoadedPackage::load(fixture("DemoPkg.dpl")));
        QCOMPARE(in.containedUnits, (std::vector<std::string>{"DemoEdit", "DemoReg"}));
        QVERIFY(in.designOnly && in.runOnly && !in.neverBuild);
        QCOMPARE(in.baseAddress, 0x51F00000u);
    }
};

QTEST_GUILESS_MAIN(TestLoadedPackage)
#include "tst_loadedpackage.moc"
