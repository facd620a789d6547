// quillon-cli class: the declaration of a class's published part and every
// fact as JSON, with the ancestors found beside the package or in --path
// folders; names matched ignoring case; unknown classes and usage errors.

#include "support/ClassFamilyFixture.h"
#include "support/CliRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quillon::test;

// Lets a QVariant carry this type, as addColumn and QFETCH need. It has to stand outside any
// namespace and before its first use in a test table.
Q_DECLARE_METATYPE(FamilyStyle)

namespace {

using Run = quillon::test::CliRun;

// The tool with an empty Wine prefix, so that only the package's folder and
// --path folders are searched.
Run runCli(const QStringList& args, const QString& prefix)
{
    // With the user's own prefix, a package installed there could complete an ancestor chain that
    // the tests expect to break off.
    return quillon::test::runCliWith(args, {{QStringLiteral("WINEPREFIX"), prefix}});
}

} // namespace

class TestCliClass : public QObject {
    Q_OBJECT
private slots:
    void jsonForEveryStyle_data();
    void jsonForEveryStyle();
    void textAndPathFolders();
    void errors_data();
    void errors();

private:
    // Nothing is ever written to this folder. It lasts as long as the test object, so all runs
    // share the same empty prefix.
    QTemporaryDir m_prefix;
};

void TestCliClass::jsonForEveryStyle_data()
{
    // The style is the only column: the expected values are the same for every compiler
    // generation, so the test has no branch on it.
    QTest::addColumn<FamilyStyle>("style");
    QTest::newRow("Delphi 3") << FamilyStyle::Delphi3;
    QTest::newRow("Delphi 7") << FamilyStyle::Delphi7;
    QTest::newRow("Delphi 2010") << FamilyStyle::Delphi2010;
}

void TestCliClass::jsonForEveryStyle()
{
    QFETCH(FamilyStyle, style);
    QTemporaryDir dir;
    const ClassFamilyFiles files = writeClassFamily(dir.path().toStdString(), style);
    // The full path is what the tool is given, while the bare file name kept in basePkg is what
    // the JSON reports as the package.
    const QString base = dir.filePath(QString::fromStdString(files.base));
    const QString rtl = QString::fromStdString(files.rtl);
    const QString basePkg = QString::fromStdString(files.base);

    // Unit and class ignoring case.
    const Run run = runCli({"class", "--json", base, "BASE", "tbase"}, m_prefix.path());
    // On failure this prints the tool's error output, which says more than two unequal numbers
    // would.
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QJsonParseError error;
    const QJsonObject c = QJsonDocument::fromJson(run.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(c["name"].toString(), QStringLiteral("TBase"));
    QCOMPARE(c["unit"].toString(), QStringLiteral("Base"));
    // The expected address comes from what the fixture recorded while writing the file, so it
    // holds for each style's layout. Entry 1 of its classes is TBase.
    QCOMPARE(c["vmt"].toInteger(), qint64(files.baseImage.classes.at(1).vmt));
    QCOMPARE(c["instanceSize"].toInt(), 160);
    QCOMPARE(c["parent"].toObject(), (QJsonObject{{"name", "TRoot"}, {"unit", "Base"}, {"package", basePkg}}));
    const QJsonArray ancestors = c["ancestors"].toArray();
    // The class itself is not counted: TBase descends from TRoot, and TRoot from TObject, which
    // makes two. The second lies in another package, so the tool had to open that file beside the
    // first.
    QCOMPARE(ancestors.size(), 2);
    QCOMPARE(ancestors[1].toObject(), (QJsonObject{{"name", "TObject"}, {"unit", "System"}, {"package", rtl}}));
    QCOMPARE(c["propertyCount"].toInt(), 5);

    const QJsonArray properties = c["properties"].toArray();
    QCOMPARE(properties.size(), 5);
    const QJsonObject caption = properties[0].toObject();
    QCOMPARE(caption["name"].toString(), QStringLiteral("Caption"));
    QCOMPARE(caption["type"].toString(), QStringLiteral("String"));
    // Comparing whole objects also rules out extra keys. JSON has no hexadecimal, so the offset
    // 0x64 appears there as 100.
    QCOMPARE(caption["read"].toObject(), (QJsonObject{{"kind", "field"}, {"offset", 0x64}}));
    const QJsonObject write = caption["write"].toObject();
    QCOMPARE(write["kind"].toString(), QStringLiteral("method"));
    // The export name is decorated, so only the part that names the method is checked. The address
    // below ties it to the right method.
    QVERIFY(write["export"].toString().contains("SetCaption"));
    QCOMPARE(write["address"].toInteger(), qint64(files.baseImage.methodRvas.at(1).second));
    // The stored value takes one of two forms: plain true or false when it is constant, as here,
    // or an object that says where to ask, as for Anchors below.
    QCOMPARE(caption["stored"], QJsonValue(true));
    // A default QJsonValue is null, and a missing key would read as undefined. The key must
    // therefore be present even when the property has no index.
    QCOMPARE(caption["index"], QJsonValue());
    QCOMPARE(caption["default"], QJsonValue());
    const QJsonObject align = properties[1].toObject();
    QCOMPARE(align["write"].toObject(), (QJsonObject{{"kind", "virtual"}, {"slot", 0x30}}));
    // An enumeration's default is given twice, as the stored number 2 and as the name of that
    // value.
    QCOMPARE(align["default"].toInt(), 2);
    QCOMPARE(align["defaultName"].toString(), QStringLiteral("alBottom"));
    const QJsonObject anchors = properties[2].toObject();
    QCOMPARE(anchors["write"].toObject()["export"], QJsonValue()); // a method without an export
    QCOMPARE(anchors["stored"].toObject()["kind"].toString(), QStringLiteral("method"));
    QCOMPARE(properties[4].toObject()["index"].toInt(), 7);
    QCOMPARE(properties[4].toObject()["stored"], QJsonValue(false));

    const QJsonArray methods = c["methods"].toArray();
    QCOMPARE(methods.size(), 1);
    QCOMPARE(methods[0].toObject()["name"].toString(), QStringLiteral("Click"));
    QVERIFY(methods[0].toObject()["export"].toString().contains("Click"));
    QCOMPARE(c["fields"].toArray(), (QJsonArray{QJsonObject{{"name", "Owner"}, {"offset", 0x40}, {"class", "TRoot"}}}));
    QCOMPARE(c["interfaces"].toArray(), QJsonArray());
}

void TestCliClass::textAndPathFolders()
{
    // The required packages lie in another folder, given with --path.
    QTemporaryDir dir, other;
    const ClassFamilyFiles files = writeClassFamily(dir.path().toStdString(), FamilyStyle::Delphi7);
    // Only the app package stays in its folder. The base and rtl packages move away, so the first
    // run cannot find them and the second can, through --path.
    for (const std::string& f : {files.base, files.rtl})
        QVERIFY(QFile::rename(dir.filePath(QString::fromStdString(f)), other.filePath(QString::fromStdString(f))));
    const QString app = dir.filePath(QString::fromStdString(files.app));

    // A missing ancestor package is no error: the status stays 0 and the chain ends with a note.
    // TBase is still named, because the app package itself refers to it. The last, empty entry
    // comes from splitting after the final line feed.
    Run run = runCli({"class", app, "App", "TChild"}, m_prefix.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(
        QString::fromUtf8(run.out).split('\n'),
        (QStringList{"TChild = class(TThing)  { App, app70.bpl, 180 bytes }", "  { TChild < TThing (App, app70.bpl)",
                     "           < TBase (Base, base70.bpl)", "           < ... base70.bpl not found }", "end;", ""}));

    run = runCli({"class", "--path", other.path(), app, "App", "TChild"}, m_prefix.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(
        QString::fromUtf8(run.out).split('\n').mid(1, 5),
        (QStringList{"  { TChild < TThing (App, app70.bpl)", "           < TBase (Base, base70.bpl)",
                     "           < TRoot (Base, base70.bpl)", "           < TObject (System, rtl70.bpl) }", "end;"}));
}

// Status 1 stands for a proper request that finds nothing, status 2 for wrong arguments.
void TestCliClass::errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown class") << QStringList{"App", "TNothing"} << 1
                                   << "Class 'TNothing' has no virtual method table in unit 'App' of package "
                                      "'app70.bpl'\n";
    // TThing does exist, but in unit App. The row shows that the unit given is obeyed and the
    // class is not looked up across the package.
    QTest::newRow("unknown unit") << QStringList{"Base", "TThing"} << 1
                                  << "Class 'TThing' has no virtual method table in unit 'Base' of package "
                                     "'app70.bpl'\n";
    QTest::newRow("no class") << QStringList{"App"} << 2 << "quillon-cli class: no class given\n";
    QTest::newRow("unknown option") << QStringList{"--xml", "App", "TThing"} << 2
                                    << "quillon-cli class: unknown option '--xml'\n";
}

void TestCliClass::errors()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const ClassFamilyFiles files = writeClassFamily(dir.path().toStdString(), FamilyStyle::Delphi7);
    const QString app = dir.filePath(QString::fromStdString(files.app));
    // The package path is known only now, so it is put in here. A row of three arguments begins
    // with an option, and the path goes behind it: --xml, path, App, TThing. In the others it goes
    // first: path, App, TNothing.
    args.insert(args.size() == 3 ? 1 : 0, app);
    const Run run = runCli(QStringList{"class"} + args, m_prefix.path());
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(run.out.isEmpty());
    // Only the start is compared, since further text such as the usage may follow the message.
    QVERIFY2(QString::fromUtf8(run.err).startsWith(message), run.err.constData());
}

QTEST_GUILESS_MAIN(TestCliClass)
#include "tst_cliclass.moc"
