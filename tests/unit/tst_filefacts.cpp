// File facts and their column texts: the statx facts, local time at two-second
// resolution with the midnight rule, the time format without time zone in
// every locale, sizes beyond 32 bits, the package type texts, the shared
// test and the path split.

#include "package/PackageFileText.h"
#include "util/LocaleText.h"

#include <QDateTime>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillon;

namespace {

// The UTC moment of a local date and time.
FileTime localMoment(int y, int mo, int d, int h, int mi, int s)
{
    // Reading the date and time as local time lets every expected text hold in whatever time zone
    // the tests run. The nanoseconds start at zero, and a test that needs them sets them
    // afterwards.
    return FileTime{QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toSecsSinceEpoch(), 0};
}

// The expected date comes from the system locale's own short format, so no test depends on the
// locale of the machine.
QString dateText(int y, int mo, int d)
{
    return QLocale::system().toString(QDate(y, mo, d), QLocale::system().dateFormat(QLocale::ShortFormat));
}

void setTimes(const QString& path, FileTime access, FileTime modified)
{
    // utimensat takes the access time first and the modification time second. Swapping the two
    // entries would exchange the two facts without any error.
    const timespec ts[2] = {{time_t(access.seconds), long(access.nanoseconds)},
                            {time_t(modified.seconds), long(modified.nanoseconds)}};
    // A failing QCOMPARE returns from this helper only. The test is marked as failed, but the
    // calling function runs on.
    QCOMPARE(::utimensat(AT_FDCWD, path.toLocal8Bit().constData(), ts, 0), 0);
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and calls it once for each
// row added there. A renamed slot needs its partner renamed too.
class TestFileFacts : public QObject {
    Q_OBJECT
private slots:
    void findInList_data();
    void findInList();
    void packageTypeTexts_data();
    void packageTypeTexts();
    void dateTimeTexts();
    void timeFormatWithoutZone_data();
    void timeFormatWithoutZone();
    void timeTextsInEveryLocale_data();
    void timeTextsInEveryLocale();
    void timeTextExamples_data();
    void timeTextExamples();
    void readsFactsOfOneFile();
    void noFactsWithoutARegularFile();
    void sizeBeyond32Bits();
    void pathSplit_data();
    void pathSplit();
};

void TestFileFacts::findInList_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    // Entries 1 and 2 are the same path in different letter case, so a result of 1 shows that the
    // first match wins and that é and É count as equal.
    const QStringList paths = {"C:\\Windows\\System\\VCL30.DPL", "c:\\lib\\pakét.dpl", "C:\\Lib\\PAKÉT.DPL"};
    QTest::newRow("other case") << paths << "c:\\windows\\system\\vcl30.dpl" << 0;
    QTest::newRow("non-ASCII case, first of two") << paths << QString::fromUtf8("C:\\LIB\\PAKÉT.dpl") << 1;
    // The name differs from entry 0 in a single digit, so an equal length alone must not count as
    // a match.
    QTest::newRow("same length, other name") << paths << "C:\\Windows\\System\\VCL31.DPL" << -1;
    QTest::newRow("prefix only") << paths << "C:\\Windows\\System\\VCL30" << -1;
    QTest::newRow("8.3 form does not match") << paths << "C:\\WINDOWS\\SYSTEM\\VCL30~1.DPL" << -1;
    QTest::newRow("empty list") << QStringList() << "x" << -1;
    // An empty text is no wildcard: it passes over "a" at index 0 and matches only the empty entry
    // at index 1.
    QTest::newRow("empty text") << QStringList({"a", ""}) << "" << 1;
}

void TestFileFacts::findInList()
{
    QFETCH(QStringList, list);
    QFETCH(QString, text);
    QFETCH(int, index);
    // The namespace is needed here, because inside the class the plain name means this test slot,
    // which hides the function under test.
    QCOMPARE(quillon::findInList(list, text), index);
    // Index 0 is a hit like any other, so the text turns on index >= 0; a test for nonzero would
    // show "No" for the first entry.
    QCOMPARE(sharedText(list, text), index >= 0 ? QStringLiteral("Yes") : QStringLiteral("No"));
}

void TestFileFacts::packageTypeTexts_data()
{
    // The set travels as a plain int in the table and becomes a PackageTypeSet only in the test.
    // Bit 0x01 stands for design and bit 0x02 for run.
    QTest::addColumn<int>("set");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("design and run") << 0x03 << "Run/Dsgn"
                                    << "-Run/Dsgn";
    QTest::newRow("run only") << 0x02 << "Run"
                              << "-Run";
    // The two columns are not built from one another: design alone is "Design" as a text but
    // "-Dsgn" as a suffix.
    QTest::newRow("design only") << 0x01 << "Design"
                                 << "-Dsgn";
    QTest::newRow("neither") << 0x00 << "Unknown"
                             << "-Unk.";
    // 0xFC has every bit of the byte except the two lowest, so masking with 0x03 leaves 0, the
    // same as the row above.
    QTest::newRow("other elements ignored") << 0xFC << "Unknown"
                                            << "-Unk.";
    // This row starts from a flags word instead of a set, so it also covers the step from the
    // flags to the set.
    QTest::newRow("flags of a run-only package") << int(packageTypeFromFlags(0x40000004)) << "Run"
                                                 << "-Run";
}

void TestFileFacts::packageTypeTexts()
{
    QFETCH(int, set);
    QFETCH(QString, text);
    QFETCH(QString, suffix);
    QCOMPARE(packageTypeText(PackageTypeSet(set)), text);
    QCOMPARE(packageTypeSuffix(PackageTypeSet(set)), suffix);
}

void TestFileFacts::dateTimeTexts()
{
    const QLocale locale = QLocale::system();
    // Callers pass the seconds already cut to an even number. The time format comes from
    // longTimeFormat, which is itself under test, so this function cannot reveal a wrong format;
    // the format tests further down do that.
    auto text = [&](int y, int mo, int d, int h, int mi, int s) {
        return dateText(y, mo, d) + u' ' + locale.toString(QTime(h, mi, s), longTimeFormat(locale));
    };

    // Exactly local midnight: the date alone; one second later the time is
    // cut to the even second before, which is midnight again.
    QCOMPARE(dateTimeText(fileTimeToDateTime(localMoment(2021, 1, 15, 0, 0, 0))), dateText(2021, 1, 15));
    QCOMPARE(dateTimeText(fileTimeToDateTime(localMoment(2021, 1, 15, 0, 0, 1))), dateText(2021, 1, 15));
    // A July midnight beside the January one: where summer time is kept the two have different UTC
    // offsets, and using one fixed offset for both would miss midnight in one of them.
    QCOMPARE(dateTimeText(fileTimeToDateTime(localMoment(2021, 7, 15, 0, 0, 0))), dateText(2021, 7, 15));
    // The odd second 31 is cut to 30, and the even second 30 in the next check stays as it is.
    QCOMPARE(dateTimeText(fileTimeToDateTime(localMoment(2021, 7, 15, 13, 45, 31))), text(2021, 7, 15, 13, 45, 30));
    QCOMPARE(dateTimeText(fileTimeToDateTime(localMoment(2021, 7, 15, 13, 45, 30))), text(2021, 7, 15, 13, 45, 30));
    // Nanoseconds never round up.
    FileTime late = localMoment(1999, 12, 31, 23, 59, 59);
    // Rounding 59.999999999 seconds up would move the text to the first day of 2000. Cutting gives
    // 58, still on the last day of 1999.
    late.nanoseconds = 999999999;
    QCOMPARE(dateTimeText(fileTimeToDateTime(late)), text(1999, 12, 31, 23, 59, 58));
    // Beyond what the DOS form holds, shown the same way.
    QCOMPARE(dateTimeText(fileTimeToDateTime(localMoment(1970, 1, 2, 3, 4, 5))), text(1970, 1, 2, 3, 4, 4));
    QCOMPARE(dateTimeText(fileTimeToDateTime(localMoment(2200, 6, 1, 0, 0, 0))), dateText(2200, 6, 1));
    // No time zone in the text.
    QVERIFY(!dateTimeText(fileTimeToDateTime(localMoment(2021, 7, 15, 13, 45, 30))).contains("UTC"));
}

void TestFileFacts::timeFormatWithoutZone_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("after a blank") << "HH:mm:ss t"
                                   << "HH:mm:ss";
    // The comma that led to the zone goes with it, otherwise the time would end in a comma.
    QTest::newRow("after a comma") << "h:mm:ss AP, t"
                                   << "h:mm:ss AP";
    QTest::newRow("in brackets") << "H:mm:ss (t)"
                                 << "H:mm:ss";
    QTest::newRow("in square brackets") << "APh:mm:ss [t]"
                                        << "APh:mm:ss";
    QTest::newRow("in full-width brackets") << QString::fromUtf8("H:mm:ss\uFF08t\uFF09") << "H:mm:ss";
    QTest::newRow("in front") << "t HH:mm:ss"
                              << "HH:mm:ss";
    // The zone had a blank on each side, and exactly one of them must remain between the seconds
    // and AP.
    QTest::newRow("between fields") << "h:mm:ss t AP"
                                    << "h:mm:ss AP";
    QTest::newRow("bracketed between fields") << "h:mm:ss (t) AP"
                                              << "h:mm:ss AP";
    // Of the two commas around the zone one stays, since the seconds and AP still need a
    // separator.
    QTest::newRow("commas between fields") << "h:mm:ss, t, AP"
                                           << "h:mm:ss, AP";
    QTest::newRow("long zone name") << "HH:mm:ss tttt"
                                    << "HH:mm:ss";
    // B goes as well, because QTime::toString would print it as a letter. Without AP in the format
    // Qt's h counts from 0 to 23, so the hour stays unambiguous.
    QTest::newRow("day period Qt lacks") << "Bh:mm:ss [t]"
                                         << "h:mm:ss";
    QTest::newRow("date letters") << "HH:mm:ss d"
                                  << "HH:mm:ss";
    // Only the t outside the quotes is a zone. The one in 'at' is literal text, so the format
    // cannot be cleaned by a plain search for the letter.
    QTest::newRow("quoted t stays") << "HH 'h' mm 'at' ss t"
                                    << "HH 'h' mm 'at' ss";
    QTest::newRow("quoted brackets stay") << "HH:mm:ss '()' t"
                                          << "HH:mm:ss '()'";
    // A doubled quote inside quoted text stands for one quote character. Both must be kept, or the
    // rest of the format would swap between quoted and unquoted.
    QTest::newRow("doubled quote in quotes") << "HH 'o''clock' t"
                                             << "HH 'o''clock'";
    QTest::newRow("quoted text in front") << "'Klock' H.mm:ss (t)"
                                          << "'Klock' H.mm:ss";
    QTest::newRow("am/pm in both cases") << "h:mm ap"
                                         << "h:mm ap";
    QTest::newRow("no zone") << "HH.mm.ss"
                             << "HH.mm.ss";
    // With the zone gone nothing is left, and a fixed 24-hour format takes its place, since an
    // empty format would print no time at all.
    QTest::newRow("nothing but a zone") << "t"
                                        << "HH:mm:ss";
}

void TestFileFacts::timeFormatWithoutZone()
{
    QFETCH(QString, format);
    QFETCH(QString, expected);
    // Qualified for the same reason as findInList: the slot of this name hides the function.
    QCOMPARE(quillon::timeFormatWithoutZone(format), expected);
}

void TestFileFacts::timeTextsInEveryLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    const QList<QLocale> all =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // The list comes from Qt, and a nearly empty one would let the test pass while checking hardly
    // anything.
    QVERIFY(all.size() > 100);
    // The running number keeps the row names distinct even where two locales share a BCP 47 name.
    for (qsizetype k = 0; k < all.size(); ++k)
        QTest::addRow("%d %s", int(k), qPrintable(all[k].bcp47Name())) << all[k];
}

void TestFileFacts::timeTextsInEveryLocale()
{
    QFETCH(QLocale, locale);
    // The format shows no zone and no letter QTime::toString would print as
    // it stands.
    const QString format = longTimeFormat(locale);
    QString unquoted;
    // Each quote flips the state between 0 and 1 and is not copied itself. "HH 'h' mm" therefore
    // leaves "HH", two blanks and "mm", and a doubled quote flips twice and changes nothing.
    for (qsizetype i = 0, quoted = 0; i < format.size(); ++i) {
        if (format[i] == u'\'')
            quoted ^= 1;
        else if (!quoted)
            unquoted += format[i];
    }
    // Only ASCII letters are checked, as Qt's format fields are ASCII letters. The zone letter t
    // is missing from the permitted set, so a leftover zone fails here.
    for (QChar c : unquoted)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            QVERIFY2(QStringLiteral("hHmszAaPp").contains(c), qPrintable(format));

    // The text holds the minutes and seconds, and no debris: no empty
    // brackets, no blank or comma at either end.
    const QString time = locale.toString(QTime(13, 14, 16), format);
    // The numbers are printed through the locale because some locales use digits other than 0 to
    // 9. The hour is left out of the check, since 13 may appear as 1 with AM or PM.
    QVERIFY2(time.contains(locale.toString(14)) && time.contains(locale.toString(16)), qPrintable(time));
    // A zone removed from inside its brackets without the brackets would leave one of these pairs
    // behind.
    for (const char* empty : {"()", "[]", "{}", "\uFF08\uFF09"})
        QVERIFY2(!time.contains(QString::fromUtf8(empty)), qPrintable(time));
    // The test for an empty text must come first, because front() and back() may not be called on
    // an empty string.
    QVERIFY2(!time.isEmpty() && !time.front().isSpace() && !time.back().isSpace(), qPrintable(time));
    QVERIFY2(!time.startsWith(u',') && !time.endsWith(u','), qPrintable(time));
    QVERIFY2(!time.contains(QStringLiteral("UTC")), qPrintable(time));

    // The file facts show exactly that time after the date.
    const LocalDateTime moment{QDate(2021, 7, 15), QTime(13, 14, 16)};
    // The moment has an even second and is not midnight, so neither the cut nor the midnight rule
    // changes the time expected here.
    QCOMPARE(dateTimeText(moment, locale),
             locale.toString(moment.date, locale.dateFormat(QLocale::ShortFormat)) + u' ' + time);
}

void TestFileFacts::timeTextExamples_data()
{
    // These times are written out by hand, whereas the test over every locale takes its expected
    // time from longTimeFormat. A wrong format that still looks tidy is caught only here.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("time");
    QTest::newRow("US: am/pm kept") << "en_US"
                                    << "1:14:16 PM";
    QTest::newRow("German") << "de_DE"
                            << "13:14:16";
    QTest::newRow("Catalan: zone in brackets") << "ca_ES"
                                               << "13:14:16";
    QTest::newRow("Belarusian: zone after a comma") << "be_BY"
                                                    << "13:14:16";
    // The day period is dropped together with the zone, so the hour must read 13; a 1 would no
    // longer tell afternoon from night.
    QTest::newRow("Chinese (Taiwan): day period and zone in square brackets") << "zh_TW"
                                                                              << "13:14:16";
    // The escapes are the Burmese digits for 13:14:16, so the digits must follow the locale too,
    // not only the order of the fields.
    QTest::newRow("Burmese: zone in front") << "my_MM" << QString::fromUtf8("\u1041\u1043:\u1041\u1044:\u1041\u1046");
    QTest::newRow("Low German: quoted text, zone in brackets") << "nds_DE"
                                                               << "Klock 13.14:16";
    QTest::newRow("Bulgarian: quoted unit kept") << "bg_BG" << QString::fromUtf8("13:14:16 \u0447.");
}

void TestFileFacts::timeTextExamples()
{
    QFETCH(QString, locale);
    QFETCH(QString, time);
    const QLocale l(locale);
    // The date is taken from the locale, so a row fixes the time part alone.
    const QString date = l.toString(QDate(2021, 7, 15), l.dateFormat(QLocale::ShortFormat));
    QCOMPARE(dateTimeText(LocalDateTime{QDate(2021, 7, 15), QTime(13, 14, 16)}, l), date + u' ' + time);
}

void TestFileFacts::readsFactsOfOneFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Pkg.dpl");
    {
        // The inner block closes the file before anything else happens. Bytes still in the buffer
        // would be missing from the size, and writing them later would overwrite the modification
        // time set below.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1234, 'x'));
    }
    // A hard link gives the same file a second name, which raises its link count from 1 to 2.
    QCOMPARE(::link(path.toLocal8Bit().constData(), dir.filePath("Second.dpl").toLocal8Bit().constData()), 0);
    const FileTime modified = localMoment(2020, 2, 29, 12, 0, 7);
    const FileTime accessed = localMoment(2020, 3, 1, 0, 0, 0);
    // The times are set after the last write, which would otherwise replace the modification time
    // with the current one.
    setTimes(path, accessed, modified);

    const auto facts = readFileFacts(path.toStdString());
    QVERIFY(facts);
    QCOMPARE(facts->size, 1234u);
    QCOMPARE(facts->links, 2u);
    // The facts keep the odd second 7. Only the text made from them is cut to two seconds, as the
    // 06 at the end of this test shows.
    QCOMPARE(facts->modified.seconds, modified.seconds);
    QCOMPARE(facts->lastAccess.seconds, accessed.seconds);
    // The birth time, or the status-change time where there is none: now.
    QVERIFY(std::abs(facts->created.seconds - QDateTime::currentSecsSinceEpoch()) < 600);

    const FileFactTexts t = factTexts(*facts);
    QCOMPARE(t.size, QStringLiteral("1234"));
    QCOMPARE(t.links, QStringLiteral("2"));
    // The access time was set to exactly local midnight, so the midnight rule leaves the date
    // alone.
    QCOMPARE(t.lastAccess, dateText(2020, 3, 1));
    QVERIFY(t.modified.startsWith(dateText(2020, 2, 29) + u' '));
    // Where the seconds stand depends on the locale, so the check looks for them anywhere in the
    // text; the date, 29 February 2020, has no 06 of its own.
    QVERIFY(t.modified.contains(QLatin1String("06"))); // 12:00:06
}

void TestFileFacts::noFactsWithoutARegularFile()
{
    QTemporaryDir dir;
    QVERIFY(!readFileFacts(dir.filePath("missing").toStdString()));
    QVERIFY(!readFileFacts(dir.path().toStdString()));
    // A pipe nobody writes to: no facts, and no wait.
    const QString fifo = dir.filePath("pipe.dpl");
    // Opening a pipe for reading normally waits until a writer comes. If the reader did that, this
    // test would hang instead of failing.
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QVERIFY(!readFileFacts(fifo.toStdString()));
    // The device opens and reads like an empty file, so a successful open is not enough; the kind
    // of file has to be checked.
    QVERIFY(!readFileFacts("/dev/null"));
    // Root can open a file whatever its mode, so the refusal expected below would not occur.
    if (::geteuid() != 0) {
        const QString locked = dir.filePath("locked.dpl");
        QFile f(locked);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        ::chmod(locked.toLocal8Bit().constData(), 0);
        // With mode 0 the status of the file can still be queried, but it cannot be opened for
        // reading. Facts are thus given only for a file that can be read.
        QVERIFY(!readFileFacts(locked.toStdString()));
    }
}

void TestFileFacts::sizeBeyond32Bits()
{
    // 5 GB, sparse: shown whole and unsigned, not as its low 32 bits.
    QTemporaryDir dir;
    const QString path = dir.filePath("Huge.dpl");
    const int fd = ::open(path.toLocal8Bit().constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    // This sets the length without writing data. The low 32 bits of 5000000000 are 705032704, so a
    // narrowed size would show up clearly in the text.
    const bool sized = ::ftruncate(fd, 5000000000LL) == 0;
    ::close(fd);
    // QSKIP leaves the function at once, which is why the descriptor is closed before this point.
    if (!sized)
        QSKIP("the file system cannot hold a 5 GB sparse file");
    const auto facts = readFileFacts(path.toStdString());
    QVERIFY(facts);
    QCOMPARE(sizeText(facts->size), QStringLiteral("5000000000"));
    // The largest unsigned 32-bit value would read as -1 if the size passed through a signed
    // 32-bit number.
    QCOMPARE(sizeText(0xFFFFFFFFull), QStringLiteral("4294967295"));
}

void TestFileFacts::pathSplit_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("name");
    QTest::newRow("windows path") << "C:\\Windows\\System\\vcl30.dpl"
                                  << "C:\\Windows\\System\\"
                                  << "vcl30.dpl";
    QTest::newRow("no folder") << "vcl30.dpl"
                               << ""
                               << "vcl30.dpl";
    // The colon after a drive letter ends the location just as a backslash does, even with no
    // folder present.
    QTest::newRow("drive only") << "C:vcl30.dpl"
                                << "C:"
                                << "vcl30.dpl";
    // Only separators decide the split: the dot in the folder name is ignored, and a name without
    // an extension is still a name.
    QTest::newRow("dotted folder") << "C:\\My.Dir\\Pkg"
                                   << "C:\\My.Dir\\"
                                   << "Pkg";
    // A path that ends in a separator is all location, and the name is empty.
    QTest::newRow("trailing separator") << "C:\\Lib\\"
                                        << "C:\\Lib\\"
                                        << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("non-ASCII") << QString::fromUtf8("C:\\Bibliothèque\\Pakét.dpl")
                               << QString::fromUtf8("C:\\Bibliothèque\\") << QString::fromUtf8("Pakét.dpl");
}

void TestFileFacts::pathSplit()
{
    QFETCH(QString, path);
    QFETCH(QString, location);
    QFETCH(QString, name);
    QCOMPARE(pathLocation(path), location);
    QCOMPARE(pathName(path), name);
    // The location keeps its closing separator, so joining the two parts gives back the path
    // exactly, with nothing added or lost.
    QCOMPARE(pathLocation(path) + pathName(path), path);
}

QTEST_GUILESS_MAIN(TestFileFacts)
#include "tst_filefacts.moc"
