// The package session: a load's signals and what it keeps after each kind
// of failure, and the rules for long work (one of each kind at a time; a
// load stops the work about the package but not a folder search; closing
// stops everything).

#include "gui/PackageSession.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillon;
using namespace quillon::gui;

namespace {

// The macro must expand to a string literal, because it is joined with "/" at compile time.
std::string fixture(const char* name)
{
    return std::string(QUILLON_FIXTURES_DIR "/") + name;
}

} // namespace

// Each test builds its own session on the stack, so they share no state and can run in any order.
class TestPackageSession : public QObject {
    Q_OBJECT

private slots:
    void loadSignals_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("failedStep"); // -1: none
        QTest::addColumn<bool>("holdsPackage");
        QTest::newRow("whole package") << "DemoPkg.dpl" << true << -1 << true;
        QTest::newRow("no file") << "Nowhere.dpl" << false << int(LoadedPackage::Step::Open) << false;
        // A failed load can still hold a package: this file opens but fails at a later step, so
        // loadFailed is emitted and the package stays.
        QTest::newRow("no package information")
            << "NoInfo.dpl" << false << int(LoadedPackage::Step::PackageInfo) << true;
    }
    void loadSignals()
    {
        QFETCH(QString, file);
        QFETCH(bool, loaded);
        QFETCH(int, failedStep);
        QFETCH(bool, holdsPackage);
        PackageSession session;
        // The spies are attached before the load because the counts are read straight after it,
        // with no event loop in between.
        QSignalSpy loading(&session, &PackageSession::loading);
        QSignalSpy cleared(&session, &PackageSession::cleared);
        QSignalSpy done(&session, &PackageSession::loaded);
        QSignalSpy failed(&session, &PackageSession::loadFailed);
        // The return value says whether a package is held, not whether the load was whole:
        // NoInfo.dpl gives true together with loadFailed.
        QCOMPARE(session.load(fixture(file.toUtf8().constData())), holdsPackage);
        QCOMPARE(loading.count(), 1);
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(done.count(), loaded ? 1 : 0);
        QCOMPARE(failed.count(), loaded ? 0 : 1);
        // The column is a plain int, so -1 stands for an empty optional.
        QCOMPARE(session.failedStep() ? int(*session.failedStep()) : -1, failedStep);
        QCOMPARE(session.package() != nullptr, holdsPackage);
        QCOMPARE(session.fileName(), fixture(file.toUtf8().constData()));
        QVERIFY(session.listingPending());
    }

    // The base address stays as the last whole load left it.
    void baseAddressSurvivesAFailedLoad()
    {
        PackageSession session;
        QVERIFY(session.load(fixture("DemoPkg.dpl")));
        const uint64_t base = session.baseAddress64();
        // Without this check a base of 0 would make the comparison below pass even if a failed
        // load reset it.
        QVERIFY(base != 0);
        session.load(fixture("Nowhere.dpl"));
        QCOMPARE(session.baseAddress64(), base);
    }

    void oneWorkOfEachKind()
    {
        PackageSession session;
        QVERIFY(session.beginWork(PackageSession::Work::FolderSearch, {}));
        QVERIFY(!session.beginWork(PackageSession::Work::FolderSearch, {}));
        QVERIFY(session.beginWork(PackageSession::Work::DependencyCheck, {}));
        session.endWork(PackageSession::Work::FolderSearch);
        QVERIFY(!session.isWorking(PackageSession::Work::FolderSearch));
        QVERIFY(session.isWorking(PackageSession::Work::DependencyCheck));
        {
            const WorkScope scope(session, PackageSession::Work::Listing, {});
            QVERIFY(scope.started());
            // Declared second, so it is destroyed first. The refused scope and then the started
            // one are gone when the block ends, and the kind must be free again.
            const WorkScope again(session, PackageSession::Work::Listing, {});
            QVERIFY(!again.started());
        }
        QVERIFY(!session.isWorking(PackageSession::Work::Listing));
    }

    void loadStopsWorkAboutThePackage()
    {
        PackageSession session;
        QStringList stopped;
        QVERIFY(session.beginWork(PackageSession::Work::Listing, [&] { stopped << "listing"; }));
        QVERIFY(session.beginWork(PackageSession::Work::DependencyCheck, [&] { stopped << "check"; }));
        QVERIFY(session.beginWork(PackageSession::Work::FolderSearch, [&] { stopped << "search"; }));
        session.load(fixture("DemoPkg.dpl"));
        // The search is missing from the list, so it was left running.
        QCOMPARE(stopped, (QStringList{"listing", "check"}));
        stopped.clear();
        session.stopAllWork();
        // Being asked to stop does not end a work; endWork does, and nobody called it. The listing
        // and the check are therefore still registered and are asked again.
        QCOMPARE(stopped, (QStringList{"listing", "check", "search"}));
    }
};

// No widget is used here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestPackageSession)
#include "tst_packagesession.moc"
