// quillon-cli resources, form, strings and the version information of
// info: the listing in both forms, a form written to a file byte for byte
// and to the terminal, looked up by resource or class name; an unknown
// name and a damaged stream end with a message and write nothing.

#include "resources/FormText.h"
#include "support/CliRun.h"
#include "support/ResourceFixtures.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quillon;
using namespace quillon::test;

namespace {

using Run = quillon::test::CliRun;

// Passes a fixed code page in the environment, so that the results do not depend on the setting of
// the machine that runs the tests.
Run runCli(const QStringList& args)
{
    return quillon::test::runCliWith(args, {{QStringLiteral("QUILLON_CODEPAGE"), QStringLiteral("CP1252")}});
}

// Converts the stream in this process, for comparison with what the program writes. A stream that
// fails gives a marker text, so the comparison fails visibly instead of reading a result that is
// not there.
QByteArray expectedFormText(const std::vector<uint8_t>& stream)
{
    const auto text = formTextOf(ByteView(stream.data(), stream.size()));
    return text ? QByteArray::fromStdString(*text) : QByteArray("<damaged>");
}

} // namespace

// initTestCase writes two packages into a temporary directory, and the tests then run the program
// on them and check its exit code, output and error text. The packages are not changed afterwards,
// so the tests do not depend on each other's order. Tests that write a form remove their output
// file first.
class TestResourcesCli : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before the first test, and a failure here keeps the others from running
    // on packages that do not exist.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_package = m_dir.filePath("Res.bpl");
        resourcePackage().writeTo(m_package.toStdString());
        // A form whose stream breaks off.
        std::vector<uint8_t> cut = loginDialogForm();
        // Drops the last 3 bytes of the stream. The package around it is still well formed, so it
        // is the reading of the form that fails, not the opening of the file.
        cut.resize(cut.size() - 3);
        m_damaged = m_dir.filePath("Damaged.bpl");
        packageWithResources({{ResId::of(RT_RCDATA), ResId::named(u"TBROKEN"), 0, cut}})
            .writeTo(m_damaged.toStdString());
    }

    void listsResources()
    {
        const Run text = runCli({"resources", m_package});
        QCOMPARE(text.exitCode, 0);
        const QList<QByteArray> lines = text.out.split('\n');
        QCOMPARE(lines.size(), 13); // 12 resources and the empty rest after the last line end
        // The text listing has the language as four hex digits, where the JSON below has it as a
        // plain number: $0409 is 1033.
        QVERIFY(lines[1].startsWith("RCDATA\tTMAINFORM\t$0000\t"));
        QVERIFY(lines[1].endsWith("\tform"));
        QVERIFY(lines[3].startsWith("VERSION\t1\t$0409\t"));
        QCOMPARE(lines[11], QByteArray("CUSTOM\t7\t$0000\t11"));

        const Run json = runCli({"resources", "--json", m_package});
        QCOMPARE(json.exitCode, 0);
        const QJsonArray list = QJsonDocument::fromJson(json.out).array();
        QCOMPARE(list.size(), 12);
        // Whole objects are compared, so an added or missing key fails as well as a wrong value.
        QCOMPARE(list[1].toObject(), QJsonObject({{"type", 10},
                                                  {"typeName", "RCDATA"},
                                                  {"name", "TMAINFORM"},
                                                  {"language", 0},
                                                  {"size", int(everyValueForm().size())},
                                                  {"form", true}}));
        // A numbered resource has a JSON number as its name, a named one a string. The same goes
        // for the type, where a type without a standard name has null as its typeName.
        QCOMPARE(list[3].toObject().value("name"), QJsonValue(1));
        QCOMPARE(list[3].toObject().value("language"), QJsonValue(1033));
        QCOMPARE(list[3].toObject().value("form"), QJsonValue(false));
        QCOMPARE(list[11].toObject().value("type"), QJsonValue("CUSTOM"));
        QCOMPARE(list[11].toObject().value("typeName"), QJsonValue(QJsonValue::Null));
    }

    void formToFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("everyValue");
        QTest::newRow("resource name") << "TMAINFORM" << true;
        QTest::newRow("class name, other case") << "tmainform" << true;
        QTest::newRow("class name that is not the resource name") << "TLoginDialog" << false;
    }
    void formToFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, everyValue);
        const QString out = m_dir.filePath("out.dfm");
        // Removes the file of an earlier row, so that a run which writes nothing cannot pass on
        // old contents.
        QFile::remove(out);
        const Run run = runCli({"form", "-o", out, m_package, name});
        QCOMPARE(run.exitCode, 0);
        // With -o the form goes to the file alone and the terminal output stays empty.
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(readAll(out), expectedFormText(everyValue ? everyValueForm() : loginDialogForm()));
    }

    void formToTerminal()
    {
        const Run run = runCli({"form", m_package, "TMAINFORM"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.startsWith("object MainForm: TMainForm\r\n  Left = 10\r\n"));
        QVERIFY(run.out.endsWith("  end\r\nend\r\n"));
        // The same text as the file, as UTF-8 (none of this form's 8-bit text is above 127).
        QCOMPARE(run.out, expectedFormText(everyValueForm()));
    }

    void formFailures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("unknown name") << "Res.bpl"
                                      << "TNOSUCH" << QByteArray("No form named 'TNOSUCH' in package 'Res.bpl'\n");
        // A resource that exists but holds no form gets the same message as an unknown name.
        QTest::newRow("not a form") << "Res.bpl"
                                    << "PACKAGEINFO"
                                    << QByteArray("No form named 'PACKAGEINFO' in package 'Res.bpl'\n");
        QTest::newRow("damaged stream") << "Damaged.bpl"
                                        << "TBROKEN" << QByteArray("The form stream is damaged at offset ");
    }
    // Runs the command twice, with -o and without, since a failure must leave neither a file, not
    // even an empty one, nor part of a form on the terminal.
    void formFailures()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(QByteArray, error);
        const QString out = m_dir.filePath("failed.dfm");
        QFile::remove(out);
        const Run run = runCli({"form", "-o", out, m_dir.filePath(file), name});
        // Exit code 1 is for a command that was understood but failed; wrong arguments end with 2,
        // as checked in usage.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith(error), run.err.constData());
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(!QFile::exists(out));
        QCOMPARE(runCli({"form", m_dir.filePath(file), name}).out, QByteArray());
    }

    void strings()
    {
        const Run text = runCli({"strings", m_package});
        QCOMPARE(text.exitCode, 0);
        // The columns are number, language and text, separated by tabs. Number 1 is empty in the
        // package and has no line.
        QCOMPARE(QString::fromUtf8(text.out),
                 QString::fromUtf8("0\t$0409\tHello\n2\t$0409\tW\xC3\xB6rld\n65535\t$0409\tLast one\n"));
        const Run json = runCli({"strings", "--json", m_package});
        const QJsonArray list = QJsonDocument::fromJson(json.out).array();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[2].toObject(), QJsonObject({{"id", 65535}, {"language", 1033}, {"text", "Last one"}}));
    }

    void infoVersion()
    {
        const Run json = runCli({"info", "--json", m_package});
        QCOMPARE(json.exitCode, 0);
        const QJsonArray versions = QJsonDocument::fromJson(json.out).object().value("versionInfo").toArray();
        QCOMPARE(versions.size(), 2);
        const QJsonObject english = versions[0].toObject();
        QCOMPARE(english.value("language"), QJsonValue(1033));
        QCOMPARE(english.value("fileVersion"), QJsonValue("7.0.8.1"));
        QCOMPARE(english.value("productVersion"), QJsonValue("7.0.0.0"));
        QCOMPARE(english.value("fileFlags"), QJsonValue(0));
        const QJsonObject table = english.value("strings").toArray().at(0).toObject();
        QCOMPARE(table.value("table"), QJsonValue("040904E4"));
        QCOMPARE(table.value("values").toObject().value("CompanyName"), QJsonValue("Quillon Test Corp"));
        // The JSON fileVersion is the fixed number alone. The text output below also shows the
        // differing FileVersion string in parentheses.
        QCOMPARE(versions[1].toObject().value("fileVersion"), QJsonValue("1.1.0.0"));

        const Run text = runCli({"info", m_package});
        QVERIFY(text.out.contains("Version:     7.0.8.1 [language $0409]\n"
                                  "Version:     1.1.0.0 (FileVersion 1.0) [language $0407]\n"));
        // A package without version resources: an empty list, no line.
        const Run none = runCli({"info", "--json", m_damaged});
        // A missing key would read as undefined, which is not equal to an empty array, so this
        // also checks that the key is present.
        QCOMPARE(QJsonDocument::fromJson(none.out).object().value("versionInfo"), QJsonValue(QJsonArray()));
        QVERIFY(!runCli({"info", m_damaged}).out.contains("Version:"));
    }

    // x.bpl is not created by these tests: the arguments have to be refused before the file
    // matters.
    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("resources: no file") << QStringList{"resources"} << QByteArray("no file given");
        QTest::newRow("form: no name") << QStringList{"form", "x.bpl"} << QByteArray("no form name given");
        QTest::newRow("form: -o without a file")
            << QStringList{"form", "x.bpl", "T", "-o"} << QByteArray("-o needs a file name");
        QTest::newRow("strings: unknown option")
            << QStringList{"strings", "--dot", "x.bpl"} << QByteArray("unknown option '--dot'");
    }
    void usage()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, error);
        const Run run = runCli(args);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(error), run.err.constData());
    }

private:
    // Deletes the directory and what the tests wrote there when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_package;
    // Has no version resources either, so infoVersion uses it for the empty case.
    QString m_damaged;
};

QTEST_GUILESS_MAIN(TestResourcesCli)
#include "tst_resourcescli.moc"
