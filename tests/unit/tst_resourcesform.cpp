// Forms: the binary form stream read into a tree and written as the text a
// Delphi IDE writes, checked line by line: every value type, the object
// flags, quoting, the 64-character splits, binary lines of 32 bytes,
// collections with and without order values, numbers in the IDE's form;
// the 16-bit resource header of .dfm files; damaged streams fail with the
// offset and never read past the data.

#include "resources/FormStream.h"
#include "resources/FormText.h"
#include "support/ResourceFixtures.h"

#include <QTest>

using namespace quillon;
using namespace quillon::test;

namespace {

// Splits the text at CRLF and adds a marker line where the line ends are wrong, so that a
// comparison with the expected lines fails and shows why. For "a" CRLF "b" the result is "a" and
// the marker for the missing end.
QStringList linesOf(const std::string& text)
{
    // Every line ends in CRLF; a bare LF or CR anywhere else is an error.
    QStringList lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines << "<no CRLF at the end>";
            break;
        }
        const std::string line = text.substr(start, end - start);
        // The search above stops at the first CRLF, so a CR or LF still inside the line stands
        // alone.
        if (line.find_first_of("\r\n") != std::string::npos)
            lines << "<bare line break>";
        // Latin-1 turns each byte into one character, which keeps bytes above 127 comparable one
        // by one.
        lines << QString::fromLatin1(line.data(), qsizetype(line.size()));
        start = end + 2;
    }
    return lines;
}

// A failure comes back as a line of text with its own CRLF, so that linesOf accepts it and the
// failed comparison shows the reader's error.
std::string textOf(const std::vector<uint8_t>& stream)
{
    const auto text = formTextOf(ByteView(stream.data(), stream.size()));
    if (!text)
        return "<" + text.error() + ">\r\n";
    return *text;
}

// A one-property form with the value the writer adds.
template <class F>
std::vector<uint8_t> oneProperty(F&& value)
{
    // The property name is written first and the callback must then write exactly one value, since
    // the reader takes the next byte as that value's type.
    FormStreamWriter f;
    f.object("TForm1", "Form1").prop("S");
    value(f);
    // The first end closes the form's properties, the second its list of child objects.
    f.end().end();
    return f.bytes();
}

} // namespace

// The tests build form streams with FormStreamWriter or from literal bytes, then compare either
// the tree from readForm or the text from formTextOf. Most go through textOf and linesOf, which
// also checks the line ends. They share no state, and a stream must stay alive while a tree read
// from it is used.
class TestResourcesForm : public QObject {
    Q_OBJECT
private slots:
    void everyValueType()
    {
        // Scale is a single-precision 0.1 shown with 15 digits, so its rounding error is visible.
        // The 40 bytes of Picture.Data split into lines of 32 and 8, and the 70 characters of
        // LongText into 64 and 6. An object without a name shows its class alone.
        const QStringList expected = {
            "object MainForm: TMainForm",
            "  Left = 10",
            "  Top = -300",
            "  Width = 100000",
            "  Tag = 5000000000",
            "  Ratio = 1.5",
            "  Small = 1.5E-5",
            "  Scale = 0.100000001490116s",
            "  Price = 12345c",
            "  Stamp = 36526.25d",
            "  Big = 1E20",
            "  Caption = 'it'#39's'",
            "  Hint = ''",
            "  Memo = #13#10'line'",
            "  Color = clBtnFace",
            "  Visible = False",
            "  Enabled = True",
            "  PopupMenu = nil",
            "  Value = Null",
            "  Anchors = [akLeft, akTop]",
            "  Options = []",
            "  WideText = 'Gr'#252#223'e'",
            "  Utf8Text = 'Caf'#233",
            "  Data = {0102FF}",
            "  Items.Strings = (",
            "    'one'",
            "    'two')",
            "  Empty.Strings = ()",
            "  Picture.Data = {",
            "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
            "    2021222324252627}",
            "  LongText = ",
            "    '" + QString(64, 'A') + "' +",
            "    'AAAAAA'",
            "  Columns = <",
            "    item",
            "      Width = 1",
            "    end",
            "    item [2]",
            "      Title = 'x'",
            "    end>",
            "  NoColumns = <>",
            "  object Button1: TButton",
            "    Caption = 'OK'",
            "  end",
            "  inherited Panel1: TPanel [3]",
            "  end",
            "  inline Frame1: TFrame",
            "  end",
            "  object TLabel",
            "  end",
            "end",
        };
        const QStringList lines = linesOf(textOf(everyValueForm()));
        // Comparing line by line names the first line that differs; the counts come last so that a
        // missing or extra line does not hide it. The smaller size keeps the index inside both
        // lists.
        for (qsizetype i = 0; i < std::min(lines.size(), expected.size()); ++i)
            QCOMPARE(lines[i], expected[i]);
        QCOMPARE(lines.size(), expected.size());
    }

    void strings_data()
    {
        QTest::addColumn<int>("kind"); // 0 8-bit, 1 long 8-bit, 2 wide, 3 UTF-8
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("lines");
        const QString a64(64, 'A');
        QTest::newRow("64 characters stay on the line") << 0 << a64 << QStringList{"  S = '" + a64 + "'"};
        // A text of more than 64 characters leaves the property's line empty after the equals sign
        // and starts on the next line, one level deeper.
        QTest::newRow("65 characters start on the next line")
            << 1 << a64 + "B" << QStringList{"  S = ", "    '" + a64 + "' +", "    'B'"};
        QTest::newRow("128 characters: no split after the last")
            << 1 << a64 + a64 << QStringList{"  S = ", "    '" + a64 + "' +", "    '" + a64 + "'"};
        // The apostrophe is the 64th character and counts as one, although #39 takes three in the
        // text. The split follows it and the line needs no closing quote of its own.
        QTest::newRow("an apostrophe at the split")
            << 1 << QString(63, 'A') + "'BB"
            << QStringList{"  S = ", "    '" + QString(63, 'A') + "'#39 +", "    'BB'"};
        QTest::newRow("control characters only") << 0 << QString("\t\x01") << QStringList{"  S = #9#1"};
        QTest::newRow("8-bit keeps bytes above 127")
            << 0 << QString::fromLatin1("\xE9t\xE9") << QStringList{QString::fromLatin1("  S = '\xE9t\xE9'")};
        // In wide text characters above 127 are written as the decimal number of their UTF-16
        // unit: E9 is 233 and 20AC is 8364. In 8-bit text they stay as they are.
        QTest::newRow("wide: #n above 127") << 2 << QString("\u00E9t\u20AC") << QStringList{"  S = #233't'#8364"};
        QTest::newRow("wide: a surrogate pair is two units")
            << 2 << QString::fromUtf8("x\xF0\x9F\x98\x80") << QStringList{"  S = 'x'#55357#56832"};
        QTest::newRow("UTF-8: #n of the UTF-16 unit") << 3 << QString("\u00C4pfel") << QStringList{"  S = #196'pfel'"};
        // The limit counts UTF-16 units of the value, not characters of output: 63 letters and one
        // accented letter fill the first line.
        QTest::newRow("wide and long") << 2 << QString(63, 'x') + QString("\u00E9\u00E9")
                                       << QStringList{"  S = ", "    '" + QString(63, 'x') + "'#233 +", "    #233"};
    }
    void strings()
    {
        QFETCH(int, kind);
        QFETCH(QString, value);
        QFETCH(QStringList, lines);
        // The kind chooses the writer call and so the value type in the stream. Kinds 0 and 1 pass
        // the value as Latin-1 bytes, one per character.
        const auto stream = oneProperty([&](FormStreamWriter& f) {
            switch (kind) {
            case 0:
                f.string(value.toLatin1().toStdString());
                break;
            case 1:
                f.lstring(value.toLatin1().toStdString());
                break;
            case 2:
                f.wstring(value.toStdU16String());
                break;
            case 3:
                f.utf8(value.toStdString());
                break;
            }
        });
        QStringList expected = {"object Form1: TForm1"};
        expected << lines << "end";
        QCOMPARE(linesOf(textOf(stream)), expected);
    }

    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative") << -2.5 << "-2.5";
        QTest::newRow("fraction") << 0.001 << "0.001";
        // The exponent has no plus sign and no leading zeros. 0.001 still stays in fixed form.
        QTest::newRow("small: exponent") << 0.00001 << "1E-5";
        QTest::newRow("15 digits stay fixed") << 123456789012345.0 << "123456789012345";
        // With 16 digits before the point the number no longer fits the 15 that are kept, so it is
        // rounded to 1.23456789012346 and gets an exponent.
        QTest::newRow("16 digits: exponent") << 1234567890123456.0 << "1.23456789012346E15";
        QTest::newRow("rounded to 15 digits") << 1.0 / 3.0 << "0.333333333333333";
        QTest::newRow("large whole") << 1e10 << "10000000000";
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(formFloatText(value)), text);
    }

    void binaryLines_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << 0 << QStringList{"  S = {}"};
        QTest::newRow("31 bytes on the line") << 31 << QStringList{"  S = {" + QString("AB").repeated(31) + "}"};
        // The limit works differently from that of strings: 64 characters stay on the property's
        // line, but exactly 32 bytes already move to a line of their own.
        QTest::newRow("32 bytes on a line of their own")
            << 32 << QStringList{"  S = {", "    " + QString("AB").repeated(32) + "}"};
        // The closing brace follows the last byte even when the last line is full, so no empty
        // line appears.
        QTest::newRow("64 bytes") << 64
                                  << QStringList{"  S = {", "    " + QString("AB").repeated(32),
                                                 "    " + QString("AB").repeated(32) + "}"};
    }
    void binaryLines()
    {
        QFETCH(int, size);
        QFETCH(QStringList, lines);
        const auto stream =
            oneProperty([&](FormStreamWriter& f) { f.binary(std::vector<uint8_t>(size_t(size), 0xAB)); });
        QStringList expected = {"object Form1: TForm1"};
        expected << lines << "end";
        QCOMPARE(linesOf(textOf(stream)), expected);
    }

    void nestedValues()
    {
        // A list in a list, a collection inside an item, a string that splits
        // inside a list: every level two spaces deeper.
        FormStreamWriter f;
        f.object("TForm1", "Form1");
        f.prop("L").list().int8(1).list().string("x").end().string(std::string(70, 'y')).end();
        // The three ends close the inner item, the inner collection and the outer item. The outer
        // collection, the properties and the child list are closed on the next line, so the number
        // of ends has to match the nesting.
        f.prop("C").collection().item(int32_t(-1)).prop("Sub").collection().item().prop("N").int8(5).end().end().end();
        f.end().end().end();
        // The line of four spaces is the start of the 70-character string: its indentation is
        // written before the text moves to the next line. An item's order value can be negative,
        // as in [-1].
        const QStringList expected = {
            "object Form1: TForm1",
            "  L = (",
            "    1",
            "    (",
            "      'x')",
            "    ",
            "      '" + QString(64, 'y') + "' +",
            "      'yyyyyy')",
            "  C = <",
            "    item [-1]",
            "      Sub = <",
            "        item",
            "          N = 5",
            "        end>",
            "    end>",
            "end",
        };
        QCOMPARE(linesOf(textOf(f.bytes())), expected);
    }

    // Checks the tree itself, whose details the text does not fully show. The second child,
    // Panel1, carries two flags and position 3, and the fourth property, 5000000000, is too large
    // for 32 bits and so has type Int64.
    void readsTheTree()
    {
        const std::vector<uint8_t> stream = everyValueForm();
        const auto form = readForm(ByteView(stream.data(), stream.size()));
        QVERIFY(form.ok());
        QCOMPARE(form->className, std::string_view("TMainForm"));
        QCOMPARE(form->children.size(), size_t(4));
        QCOMPARE(form->children[1].flags, uint8_t(FormObject::Inherited | FormObject::ChildPosition));
        QCOMPARE(form->children[1].position, std::optional<int64_t>(3));
        QCOMPARE(form->properties[3].value.type, FormValueType::Int64);
        QCOMPARE(formClassName(ByteView(stream.data(), stream.size())), std::optional<std::string_view>("TMainForm"));
    }

    void dfmResourceHeader_data()
    {
        QTest::addColumn<QByteArray>("header");
        // $FF $0A $00, the name, flags $1030, the size (here one byte short).
        QTest::newRow("named") << QByteArray("\xFF\x0A\x00TFORM1\x00\x30\x10\x00\x00\x00\x00", 16);
        // In place of a name, $FF is followed by a 16-bit number, here 1, which makes this header
        // 12 bytes long against 16.
        QTest::newRow("numbered") << QByteArray("\xFF\x0A\x00\xFF\x01\x00\x30\x10\x00\x00\x00\x00", 12);
    }
    void dfmResourceHeader()
    {
        QFETCH(QByteArray, header);
        const std::vector<uint8_t> plain = loginDialogForm();
        std::vector<uint8_t> wrapped(header.begin(), header.end());
        wrapped.insert(wrapped.end(), plain.begin(), plain.end());
        // Both headers state a size of zero, so equal text shows that the length of the stream is
        // not taken from that field.
        QCOMPARE(textOf(wrapped), textOf(plain));
    }

    // Every cut of a valid stream fails as damaged, with an offset inside it.
    void truncatedStreams()
    {
        const std::vector<uint8_t> stream = everyValueForm();
        for (size_t n = 0; n < stream.size(); ++n) {
            // The copy has exactly n bytes, so a read past the cut leaves the allocation and a
            // sanitizer build can report it. In the full stream the next bytes would still be
            // there and the read would go unseen.
            const std::vector<uint8_t> cut(stream.begin(), stream.begin() + long(n));
            const auto form = readForm(ByteView(cut.data(), cut.size()));
            QVERIFY2(!form.ok(), qPrintable(QString::number(n)));
            QCOMPARE(form.kind(), ErrorKind::Malformed);
            QVERIFY(form.failure().offset.has_value());
            // An offset equal to n is allowed, as it means that the data ended where more was
            // needed.
            QVERIFY(*form.failure().offset <= n);
        }
    }

    void damagedStreams_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // The literal is split before "Form1" because F is a hex digit and would be taken into the
        // \x05 escape. The explicit lengths are needed for the zero bytes.
        QTest::newRow("no signature") << QByteArray("TPF1\x06TForm1\x05"
                                                    "Form1\x00\x00",
                                                    19)
                                      << "The data holds no form stream (no TPF0 signature)";
        // The signature takes 4 bytes, the class name 7, the object name 6 and the property name
        // 2, so the value type 0x63, which is 99, stands at offset 19.
        QTest::newRow("unknown value type") << QByteArray("TPF0\x06TForm1\x05"
                                                          "Form1\x01S\x63",
                                                          20)
                                            << "The form stream holds an unknown value type 99 at offset 19";
        // The value type at 19 is accepted; the failure names offset 20, where the length of
        // 0xFFFFFFFF begins.
        QTest::newRow("binary length past the end") << QByteArray("TPF0\x06TForm1\x05"
                                                                  "Form1\x01S\x0A\xFF\xFF\xFF\xFF\x00",
                                                                  25)
                                                    << "The form stream is damaged at offset 20";
        // After an empty name and two bytes of flags one byte is left, where the size needs four.
        QTest::newRow(".dfm resource header past the end")
            << QByteArray("\xFF\x0A\x00\x00\x00\x00\x74", 7) << "The form's resource header is damaged";
        // The prefix byte $F2 promises a child position, but a string value follows. The value is
        // read in full, through offset 7, before its type is refused, so the failure names offset
        // 8.
        QTest::newRow("child position that is no integer") << QByteArray("TPF0\xF2\x06\x01x\x06TForm1\x05"
                                                                         "Form1\x00\x00",
                                                                         23)
                                                           << "The form stream is damaged at offset 8";
    }
    void damagedStreams()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const auto form = readForm(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), uint64_t(bytes.size())));
        QVERIFY(!form.ok());
        QCOMPARE(QString::fromStdString(form.error()), error);
    }

    // The reader has to stop at a fixed depth, because nesting taken from the data would otherwise
    // decide how much stack it uses.
    void deepNestingIsRefused()
    {
        // Lists nested far deeper than any form: refused, not a stack overflow.
        FormStreamWriter f;
        f.object("TForm1", "Form1").prop("L");
        // A byte of 1 opens a list, so these bytes open 100000 lists, one inside the other, and
        // close none.
        f.raw(std::vector<uint8_t>(100000, 1));
        const auto form = readForm(ByteView(f.bytes().data(), f.bytes().size()));
        QVERIFY(!form.ok());
        QVERIFY(QString::fromStdString(form.error()).startsWith("The form stream nests deeper than 200 levels"));
        // Objects too.
        FormStreamWriter o;
        // The one end closes the properties, so the next object becomes a child of this one and
        // the depth grows by one per turn.
        for (int i = 0; i < 1000; ++i)
            o.object("T", "x").end();
        const auto objects = readForm(ByteView(o.bytes().data(), o.bytes().size()));
        QVERIFY(!objects.ok());
    }
};

// Starts the tests without a GUI application.
QTEST_GUILESS_MAIN(TestResourcesForm)
#include "tst_resourcesform.moc"
