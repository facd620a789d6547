// File names as text that keeps every byte (util/FileNameText.h).

#include "util/FileNameText.h"

#include <QTest>

using namespace quillon;

class TestFileNameText : public QObject {
    Q_OBJECT

private slots:
    void bytesComeBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("readable"); // as shown, in CP1252
        QTest::addColumn<bool>("foreign");     // holds bytes outside UTF-8
        QTest::newRow("ASCII") << QByteArray("/pkgs/DemoPkg.dpl") << QStringLiteral("/pkgs/DemoPkg.dpl") << false;
        QTest::newRow("UTF-8") << QByteArray("/pkgs/\xC3\xA9t\xC3\xA9.dpl") << QStringLiteral("/pkgs/\u00E9t\u00E9.dpl")
                               << false;
        QTest::newRow("Latin-1 byte") << QByteArray("/pkgs/Caf\xE9.dpl") << QStringLiteral("/pkgs/Caf\u00E9.dpl")
                                      << true;
        QTest::newRow("Latin-1 folder and name")
            << QByteArray("/\xC4rger/\xFC.dpl") << QStringLiteral("/\u00C4rger/\u00FC.dpl") << true;
        QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF"
                                                      "b")
                                        << QStringLiteral("a\u00C0\u00AF"
                                                          "b")
                                        << true;
        // The UTF-8 form of U+DC80 must not pass for the byte 0x80.
        QTest::newRow("encoded surrogate")
            << QByteArray("\xED\xB2\x80") << QStringLiteral("\u00ED\u00B2\u20AC") << true;
        // A pair whose second half lies where bytes are kept.
        QTest::newRow("U+10080") << QByteArray("x\xF0\x90\x82\x80") << QString::fromUtf8("x\xF0\x90\x82\x80") << false;
        QTest::newRow("cut sequence") << QByteArray("ab\xC3") << QStringLiteral("ab\u00C3") << true;
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QStringLiteral("\u00F4\uFFFD\u20AC\u20AC")
                                       << true;
        QTest::newRow("empty") << QByteArray() << QString() << false;
    }
    void bytesComeBack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, readable);
        QFETCH(bool, foreign);
        const std::string name = bytes.toStdString();
        const QString text = fileNameText(name);
        QCOMPARE(fileNameBytes(text), name);
        QCOMPARE(holdsForeignBytes(text), foreign);
        QCOMPARE(readableFileName(name), readable);
        // Without foreign bytes the text is plain UTF-8.
        if (!foreign)
            QCOMPARE(text, QString::fromUtf8(bytes));
    }
};

QTEST_MAIN(TestFileNameText)
#include "tst_filenametext.moc"
