// The committed PE fixtures are what their sources build: tests/fixtures/
// build.sh --check rebuilds them in a scratch folder and compares byte for
// byte. Skipped where the mingw binutils are not installed.

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class TestFixtures : public QObject {
    Q_OBJECT

private slots:
    void fixturesMatchTheirSources()
    {
        for (const char* tool :
             {"i686-w64-mingw32-as", "i686-w64-mingw32-ld", "i686-w64-mingw32-windres", "x86_64-w64-mingw32-as",
              "x86_64-w64-mingw32-ld", "x86_64-w64-mingw32-windres", "iconv"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(QString("%1 is not installed").arg(tool)));
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QString(QUILLON_FIXTURES_DIR) + "/build.sh", {"--check"});
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAll().constData());
    }
};

QTEST_GUILESS_MAIN(TestFixtures)
#include "tst_fixtures.moc"
