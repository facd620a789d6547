// A class's ancestors across the packages it requires, its defaults named by
// their enumeration and set types, and its declaration as the Classes page
// and `quillon-cli class` show it, on a family of three packages in the
// layouts of Delphi 3, Delphi 7 and Delphi 2010.

#include "classes/AncestorChain.h"
#include "classes/ClassDeclaration.h"
#include "support/ClassFamilyFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quillon;
using namespace quillon::test;

// Needed at global scope so that the style can be a column of the test tables and be taken out
// with QFETCH.
Q_DECLARE_METATYPE(FamilyStyle)

namespace {

// The package files of one test, with two of them opened. Members are destroyed in reverse order:
// the readers, then the images they were built on, then the folder. finder() captures this
// object's address, so a Family must stay where it was created; makeFamily therefore hands it out
// by pointer.
struct Family {
    QTemporaryDir dir;
    ClassFamilyFiles files;
    std::optional<PackageImage> app, base;
    std::unique_ptr<ClassReader> appReader, baseReader;

    std::string path(const std::string& file) const { return dir.filePath(QString::fromStdString(file)).toStdString(); }
    // Looks in the temporary folder only, so a package left out by the test counts as not found
    // even if the machine has one of that name. The function returned must not outlive the Family.
    PackageFinder finder() const
    {
        return [this](const std::string& file) -> std::optional<std::string> {
            if (QFile::exists(QString::fromStdString(path(file))))
                return path(file);
            return std::nullopt;
        };
    }
};

// leaveOut names one file that is not written; empty means that all are. A package that does not
// open leaves its image and reader empty, so callers check the reader before using it.
std::unique_ptr<Family> makeFamily(FamilyStyle style, const std::string& leaveOut = {})
{
    auto f = std::make_unique<Family>();
    f->files = writeClassFamily(f->dir.path().toStdString(), style, leaveOut);
    auto open = [&](const std::string& file, std::optional<PackageImage>& image, std::unique_ptr<ClassReader>& reader) {
        auto opened = PackageImage::open(f->path(file));
        if (!opened)
            return;
        // The image is moved into the Family first, since the reader is built on the object at its
        // final place. The exports are read before that because the classes are found through
        // their exported names.
        image.emplace(std::move(*opened));
        image->readExportDirectory();
        reader = std::make_unique<ClassReader>(*image);
    };
    // Only the app and base packages are opened here. The third one, files.rtl, is reached through
    // finder() alone, when an ancestor walk needs it.
    open(f->files.app, f->app, f->appReader);
    open(f->files.base, f->base, f->baseReader);
    return f;
}

// One line per ancestor, such as "TObject System rtl70.bpl", and a last "end: ..." line only if
// the walk stopped early. A complete chain has no such line, so comparing the lists also checks
// that nothing was missing.
QStringList chainText(const AncestorChain& chain)
{
    QStringList out;
    for (const ClassName& c : chain.ancestors)
        out << QString::fromStdString(c.name + " " + c.unit + " " + c.package);
    if (!chain.end.empty())
        out << QString::fromStdString("end: " + chain.end);
    return out;
}

// Upper-case digits without prefix or padding; the expected declaration lines put the $ in front
// themselves.
QString hex(uint64_t v)
{
    return QString::number(v, 16).toUpper();
}

QStringList lines(const std::vector<std::string>& v)
{
    QStringList out;
    for (const std::string& s : v)
        out << QString::fromStdString(s);
    return out;
}

void addStyles()
{
    QTest::addColumn<FamilyStyle>("style");
    QTest::newRow("Delphi 3") << FamilyStyle::Delphi3;
    QTest::newRow("Delphi 7") << FamilyStyle::Delphi7;
    QTest::newRow("Delphi 2010") << FamilyStyle::Delphi2010;
}

} // namespace

class TestClassFamily : public QObject {
    Q_OBJECT
private slots:
    void walksAncestorsAcrossPackages_data();
    void walksAncestorsAcrossPackages();
    void namesDefaultsAndWritesTheDeclaration_data() { addStyles(); }
    void namesDefaultsAndWritesTheDeclaration();
};

void TestClassFamily::walksAncestorsAcrossPackages_data()
{
    QTest::addColumn<FamilyStyle>("style");
    QTest::addColumn<QString>("leaveOut"); // the file not written
    QTest::addColumn<QStringList>("chain");
    // The nearest ancestor comes first and TObject last; the class itself is not in the chain. The
    // rows are written for TThing, and the test adds the extra step for TChild.
    QTest::newRow("Delphi 3, all found") << FamilyStyle::Delphi3 << QString()
                                         << QStringList{"TBase Base DemoBase30.dpl", "TRoot Base DemoBase30.dpl",
                                                        "TObject System DemoRtl30.dpl"};
    QTest::newRow("Delphi 7, all found") << FamilyStyle::Delphi7 << QString()
                                         << QStringList{"TBase Base base70.bpl", "TRoot Base base70.bpl",
                                                        "TObject System rtl70.bpl"};
    QTest::newRow("Delphi 2010, all found")
        << FamilyStyle::Delphi2010 << QString()
        << QStringList{"TBase Base base140.bpl", "TRoot Base base140.bpl", "TObject System rtl140.bpl"};
    // The import names the class in the package that is missing; the walk
    // ends there.
    QTest::newRow("Delphi 7, rtl missing") << FamilyStyle::Delphi7 << "rtl70.bpl"
                                           << QStringList{"TBase Base base70.bpl", "TRoot Base base70.bpl",
                                                          "TObject System rtl70.bpl", "end: rtl70.bpl not found"};
    // TBase is still named because the app package imports it, but its parent is recorded only in
    // the missing file, so TRoot cannot appear.
    QTest::newRow("Delphi 7, base missing")
        << FamilyStyle::Delphi7 << "base70.bpl" << QStringList{"TBase Base base70.bpl", "end: base70.bpl not found"};
}

void TestClassFamily::walksAncestorsAcrossPackages()
{
    QFETCH(FamilyStyle, style);
    QFETCH(QString, leaveOut);
    QFETCH(QStringList, chain);
    auto f = makeFamily(style, leaveOut.toStdString());
    QVERIFY(f->appReader);
    const ClassReader& reader = *f->appReader;
    ClassFamily family(reader, f->finder());
    for (const char* name : {"TThing", "TChild"}) {
        // The unit is asked for as "app" while the chain shows it as "App", so this also checks
        // that the lookup ignores case in unit names.
        const ClassRef* ref = reader.find("app", name);
        QVERIFY(ref);
        const auto anatomy = reader.read(*ref);
        QVERIFY2(anatomy, anatomy ? "" : anatomy.error().c_str());
        QStringList expected = chain;
        // TChild's parent is TThing in the app package itself, so its chain is TThing's chain with
        // one more step in front, taken without leaving the package.
        if (QByteArray(name) == "TChild")
            expected.prepend(QString::fromStdString("TThing App " + f->files.app));
        QCOMPARE(chainText(family.ancestorsOf(*anatomy)), expected);
    }
}

void TestClassFamily::namesDefaultsAndWritesTheDeclaration()
{
    QFETCH(FamilyStyle, style);
    auto f = makeFamily(style);
    QVERIFY(f->baseReader);
    const ClassReader& reader = *f->baseReader;
    const auto base = reader.read(*reader.find("Base", "TBase"));
    QVERIFY2(base, base ? "" : base.error().c_str());
    QStringList defaults;
    for (const PublishedProperty& p : base->properties)
        defaults << QString::fromStdString(p.defaultName);
    // In property order: Caption, Align, Anchors, Visible, Tag. An enumeration value gives one
    // name, a set gives its members in brackets and a Boolean gives True; the empty texts are the
    // properties without a default.
    QCOMPARE(defaults, (QStringList{"", "alBottom", "[akLeft, akTop]", "True", ""}));

    ClassFamily family(reader, f->finder());
    const std::string pkg = f->files.base;
    const std::string rtl = f->files.rtl;
    // Click and the write method of Anchors are shown by RVA, which differs between styles, so
    // those numbers come from the anatomy just read. SetCaption has an export name and is shown by
    // it. Fields appear as +$ offsets and virtual accessors as slot offsets, and a stored clause
    // is written only when it is not the plain True.
    const QStringList expected{QString::fromStdString("TBase = class(TRoot)  { Base, " + pkg + ", 160 bytes }"),
                               QString::fromStdString("  { TBase < TRoot (Base, " + pkg + ")"),
                               QString::fromStdString("          < TObject (System, " + rtl + ") }"),
                               "published  { 5 properties with the inherited ones }",
                               "  Owner: TRoot;  { +$40 }",
                               "  procedure Click;  { $" + hex(base->methods.at(0).rva) + " }",
                               "  property Caption: String read +$64 write SetCaption;",
                               "  property Align: TAlign read +$68 write virtual +$30 default alBottom;",
                               "  property Anchors: TAnchors read +$6C write $" +
                                   hex(base->properties.at(2).write->value) +
                                   " stored IsAnchorsStored default [akLeft, akTop];",
                               "  property Visible: Boolean read +$70 write +$70 default True;",
                               "  property Tag: Integer index 7 read +$74 write +$74 stored False;",
                               "end;"};
    QCOMPARE(lines(classDeclarationLines(*base, family.ancestorsOf(*base), pkg)), expected);
}

// Runs without a GUI application: the declaration is checked as lines of text, not as the page
// that shows it.
QTEST_GUILESS_MAIN(TestClassFamily)
#include "tst_classfamily.moc"
