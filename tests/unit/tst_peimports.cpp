// The import directory reader: names, ordinals and the address table slot of
// every import, with and without lookup tables, in 32- and 64-bit images, and
// a refusal with the RVA for every table that leaves the file.

#include "platform/PeImage.h"
#include "support/PeBuilder.h"

#include <QTest>

using namespace quillon;
using namespace quillon::test;

namespace {

// Builds PE images in memory from one table of modules and checks the import reader against that
// same table. importImage turns the table into section bytes and a whole image; the tests parse it
// and compare names, numbers and slots. The damage test overwrites one 32-bit field of such an
// image and expects a refusal that names the bad address.
constexpr uint32_t kImportRva = 0x100000;

// With an empty name the number is the ordinal, otherwise it is the hint: 42 is an ordinal, while
// 7, 0 and 3 are hints.
const std::vector<ImportedModule> kModules = {
    {"rtl70.bpl", {{"@Classes@TComponent@", 7}, {"", 42}, {"@System@TObject@", 0}}},
    {"vcl70.bpl", {{"@Controls@TControl@", 3}}},
};

PeFile importImage(bool pe32Plus, bool lookupTables, ImportSection* section = nullptr)
{
    // The tables inside hold RVAs, so the section has to be built for the same address it is
    // mapped at below.
    const ImportSection idata = importSection(kImportRva, kModules, pe32Plus, lookupTables);
    if (section)
        *section = idata;
    return PeBuilder()
        .pe32Plus(pe32Plus)
        .packageExports()
        .addSection(".idata", kImportRva, idata.bytes)
        .directoryAt(PeImage::DirImport, kImportRva, idata.directorySize)
        .build();
}

// Adds the distance into the section to the section's place in the file. An RVA that no section
// covers gives 0.
size_t sectionOffset(const PeFile& f, uint32_t rva)
{
    for (const PeLayout::Section& s : f.layout.sections)
        if (rva >= s.rva && rva < s.rva + s.size)
            return s.fileOffset + (rva - s.rva);
    return 0;
}

} // namespace

class TestPeImports : public QObject {
    Q_OBJECT
private slots:
    void readsEveryImport_data();
    void readsEveryImport();
    void noImportDirectory();
    void damaged_data();
    void damaged();
};

void TestPeImports::readsEveryImport_data()
{
    QTest::addColumn<bool>("pe32Plus");
    QTest::addColumn<bool>("lookupTables");
    QTest::newRow("Win32, address table only") << false << false;
    QTest::newRow("Win32, lookup tables") << false << true;
    QTest::newRow("Win64, address table only") << true << false;
    QTest::newRow("Win64, lookup tables") << true << true;
}

void TestPeImports::readsEveryImport()
{
    QFETCH(bool, pe32Plus);
    QFETCH(bool, lookupTables);
    ImportSection idata;
    const PeFile f = importImage(pe32Plus, lookupTables, &idata);
    const auto image = PeImage::parse(ByteView(f.bytes.data(), f.bytes.size()));
    QVERIFY(image);
    const auto modules = image->importDirectory();
    QVERIFY2(modules, modules ? "" : modules.error().c_str());
    // A failed QCOMPARE leaves the test, so the loops can index both lists only after their counts
    // are known to match.
    QCOMPARE(modules->size(), kModules.size());
    for (size_t m = 0; m < kModules.size(); ++m) {
        const PeImportedModule& got = (*modules)[m];
        QCOMPARE(std::string(got.name), kModules[m].name);
        QCOMPARE(got.imports.size(), kModules[m].symbols.size());
        for (size_t i = 0; i < got.imports.size(); ++i) {
            const ImportedSymbol& want = kModules[m].symbols[i];
            QCOMPARE(std::string(got.imports[i].name), want.name);
            QCOMPARE(got.imports[i].ordinal.has_value(), want.name.empty());
            QCOMPARE(got.imports[i].ordinal ? *got.imports[i].ordinal : got.imports[i].hint, want.ordinal);
            QCOMPARE(got.imports[i].slotRva, idata.slotRva(m, i));
        }
    }
}

void TestPeImports::noImportDirectory()
{
    const PeFile f = PeBuilder().packageExports().build();
    const auto image = PeImage::parse(ByteView(f.bytes.data(), f.bytes.size()));
    QVERIFY(image);
    const auto modules = image->importDirectory();
    QVERIFY(modules);
    // An image without the directory is a success with an empty list, not an error.
    QVERIFY(modules->empty());
}

void TestPeImports::damaged_data()
{
    // Which u32 of the import section to overwrite (an offset into the
    // section), with what, and the RVA the failure names.
    QTest::addColumn<uint32_t>("at");
    QTest::addColumn<uint32_t>("value");
    QTest::addColumn<uint32_t>("failureRva");
    QTest::addColumn<QString>("text");
    // Offsets 12 and 16 are Name and FirstThunk of the first import descriptor. Two modules and
    // the closing zero descriptor take 3 * 20 = 60 bytes, so 0x3C is the first address table
    // entry. The top bit of 0x7FFF0000 is clear, so that entry still reads as a name RVA and not
    // as an ordinal.
    QTest::newRow("module name outside") << 12u << 0x7FFF0000u << 0x7FFF0000u << "name of imported module 1";
    QTest::newRow("address table outside") << 16u << 0x7FFF0000u << 0x7FFF0000u << "import table of rtl70.bpl";
    QTest::newRow("hint/name outside") << 0x3Cu << 0x7FFF0000u << 0x7FFF0000u << "import name of rtl70.bpl";
}

void TestPeImports::damaged()
{
    QFETCH(uint32_t, at);
    QFETCH(uint32_t, value);
    QFETCH(uint32_t, failureRva);
    QFETCH(QString, text);
    // The offsets in the rows fit only this form, 32-bit and without lookup tables.
    PeFile f = importImage(false, false);
    f.put32(sectionOffset(f, kImportRva) + at, value);
    const auto image = PeImage::parse(ByteView(f.bytes.data(), f.bytes.size()));
    // Parsing still succeeds; the damage shows only when the import directory is read.
    QVERIFY(image);
    const auto modules = image->importDirectory();
    QVERIFY(!modules);
    QCOMPARE(modules.kind(), ErrorKind::Malformed);
    QVERIFY2(QString::fromStdString(modules.error()).contains(text), modules.error().c_str());
    QCOMPARE(modules.failure().offset, std::optional<uint64_t>(failureRva));
}

QTEST_GUILESS_MAIN(TestPeImports)
#include "tst_peimports.moc"
