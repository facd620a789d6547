// Inputs that fuzzing found, run again: every file in
// tests/fixtures/regress/<target>/ goes through the body of the fuzz target
// of that name, the same code the fuzz binary runs. A fault shows as a
// failed check (the body aborts naming it) or a sanitizer report in the
// sanitizer build.

#include "FuzzTarget.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdint>
#include <vector>

class TestRegress : public QObject {
    Q_OBJECT
private slots:
    void keptInputs_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("file");
        const QDir regress(QStringLiteral(QUILLON_FIXTURES_DIR "/regress"));
        for (const QString& target : regress.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QDir dir(regress.filePath(target));
            for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
                QTest::addRow("%s/%s", qPrintable(target), qPrintable(name)) << target << dir.filePath(name);
        }
    }

    void keptInputs()
    {
        if (!QTest::currentDataTag())
            QSKIP("no inputs in tests/fixtures/regress");
        QFETCH(QString, target);
        QFETCH(QString, file);
        const quillon::fuzz::Target* t = quillon::fuzz::findTarget(target.toStdString());
        QVERIFY2(t, qPrintable("no fuzz target named " + target));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // A buffer of exactly the input's size, as libFuzzer gives it, so
        // that AddressSanitizer sees a read one byte past the end.
        const std::vector<uint8_t> input(bytes.begin(), bytes.end());
        t->run(input.data(), input.size());
    }

    // Every fuzz binary's body is here, so none of them can be left out of
    // the regression run by mistake.
    void everyTargetLinked()
    {
        const QDir sources(QStringLiteral(QUILLON_FUZZ_SOURCES_DIR));
        const QStringList files = sources.entryList({QStringLiteral("fuzz_*.cpp")}, QDir::Files, QDir::Name);
        QVERIFY(!files.isEmpty());
        for (const QString& name : files) {
            const QString target = name.chopped(4);
            QVERIFY2(quillon::fuzz::findTarget(target.toStdString()), qPrintable(target));
        }
    }
};

QTEST_GUILESS_MAIN(TestRegress)
#include "tst_regress.moc"
