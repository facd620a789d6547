// The package module's export view (names, ordinals, addresses) against
// healthy and damaged export directories from the in-test builder.

#include "package/PackageImage.h"
#include "package/PackageInfo.h"
#include "support/PackageTestKit.h"
#include "support/PeBuilder.h"
#include "util/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillon;
using namespace quillon::test;

using Damage = std::function<void(PeFile&)>;
// Test columns carry their values in a QVariant, so Qt's meta-type system has to know the function
// type that addColumn and QFETCH use.
Q_DECLARE_METATYPE(Damage)
// Something another program does to a file on disk.
using FileChange = std::function<void(const std::string& path)>;
Q_DECLARE_METATYPE(FileChange)

namespace {} // namespace

class TestExportView : public QObject {
    Q_OBJECT

private:
    // One directory serves the whole class and goes away with it. The rows of a test write to the
    // same file name in turn, so a row must not rely on what the one before left.
    QTemporaryDir m_tmp;
    std::string tmpPath(const char* name) const { return (m_tmp.path() + "/" + name).toStdString(); }

private slots:
    // Qt Test runs this before the tests and skips them when it fails, so no test writes below a
    // directory that was not made.
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    void exportView()
    {
        struct Row {
            const char* name;
            uint32_t ordinal;
            uint32_t address;
        };
        // In name-table order, as the linker sorted them (byte order).
        const Row expected[] = {
            {"@Demoedit@TDemoEdit@Create$qqrp18Classes@TComponent", 14, 0x101E},
            {"DemoEdit..TDemoEdit", 3, 0x2000},
            {"DemoEdit..TDemoEditList", 9, 0x2010},
            {"DemoEdit.TDemoEdit.Create@qqrp18Classes@TComponent", 4, 0x100E},
            {"DemoEdit.TDemoEdit.Destroy@qqrv", 5, 0x1010},
            {"DemoEdit.TDemoEdit.SetText@qqrx17System@AnsiString", 6, 0x1012},
            {"DemoEdit.TDemoEdit.Text.Get@qqrv", 7, 0x1014},
            {"DemoEdit.UpperText@qqrx17System@AnsiString", 8, 0x1016},
            {"DemoReg..TDemoEditor", 10, 0x2020},
            {"DemoReg.Register@qqrv", 13, 0x101C},
            {"DemoReg.TDemoEditor.Edit@qqrv", 11, 0x1018},
            {"DemoReg.TDemoEditor.GetVerbCount@qqrv", 12, 0x101A},
            {"Finalize", 2, 0x100D},
            {"Initialize", 1, 0x100C},
        };
        PackageImage m = openPackage(fixture("DemoPkg.dpl"));
        m.readExportDirectory();
        QCOMPARE(m.exportCount(), uint32_t(std::size(expected))); // "Hidden" has no name
        // The range check below is strict at the end, so at least one byte, the place of the NUL,
        // follows each name inside the file.
        const ByteView file = m.image().file();
        for (uint32_t i = 0; i < m.exportCount(); ++i) {
            const ExportEntry e = m.exportEntry(i);
            QCOMPARE(e.name, std::string_view(expected[i].name));
            QCOMPARE(m.exportName(i), e.name);
            QCOMPARE(e.ordinal, expected[i].ordinal);
            // This package counts its ordinals from 1, so the index into the address table is one
            // less. The next test uses a base of 3.
            QCOMPARE(e.ordinalIndex, expected[i].ordinal - 1);
            QCOMPARE(e.address, expected[i].address);
            QCOMPARE(e.nameState, ExportNameState::Ok);
            QVERIFY(e.addressOk);
            // Read in place in the loaded bytes, not copied.
            QVERIFY(reinterpret_cast<const uint8_t*>(e.name.data()) >= file.data() &&
                    reinterpret_cast<const uint8_t*>(e.name.data()) + e.name.size() < file.data() + file.size());
        }
        // An index equal to the count is one past the last entry and gives an empty name.
        QCOMPARE(m.exportEntry(m.exportCount()).name, std::string_view());
    }

    void exportViewOrdinalBase()
    {
        PackageImage m = openPackage(fixture("OrdBase.dpl"));
        m.readExportDirectory();
        QCOMPARE(m.ordinalBase(), 3u);
        QCOMPARE(m.imageBase(), 0x52000000u);
        QCOMPARE(m.exportCount(), 4u);
        // exportEntry takes the place in the name table, here 2, and not the ordinal. The
        // address-table index 5 plus the base 3 gives ordinal 8; Initialize has ordinal 3, which
        // is index 0.
        const ExportEntry fifth = m.exportEntry(2);
        QCOMPARE(fifth.name, std::string_view("OrdBase.Fifth@qqrv"));
        QCOMPARE(fifth.ordinalIndex, 5u);
        QCOMPARE(fifth.ordinal, 8u);
        QCOMPARE(fifth.address, 0x100Fu);
        const ExportEntry init = m.exportEntry(1);
        QCOMPARE(init.name, std::string_view("Initialize"));
        QCOMPARE(init.ordinal, 3u);
    }

    // Broken entries are reported as such, and nothing they point at is
    // followed. Initialize stays sound, so the module still opens.
    void exportViewDamaged_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<int>("entry"); // name-table index of the damaged entry
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("addressOk");
        // Name table: Alpha.Beta@qqrv, Finalize, Initialize, Zulu.Yankee@qqrv.
        QTest::newRow("name RVA outside the image")
            << Damage([](PeFile& f) { f.put32(f.layout.namePointerTable + 0, 0x7FFFFFF0); }) << 0
            << int(ExportNameState::OutsideImage) << QByteArray() << true;
        // Offset 4 is entry 1, Finalize. The RVA points behind the contents of the first section
        // but not into another one, so it has to be looked up in the sections and not just
        // compared with the image size.
        QTest::newRow("name RVA in a gap between sections")
            << Damage([](PeFile& f) { f.put32(f.layout.namePointerTable + 4, f.layout.sections[0].rva + 0x800); }) << 1
            << int(ExportNameState::OutsideImage) << QByteArray() << true;
        QTest::newRow("last name without NUL") << Damage([](PeFile& f) {
            // The export section ends right before the last name's NUL.
            const PeLayout::Section& ed = f.layout.sections[1];
            // This is the file offset of the NUL behind the last name. Less the section's file
            // offset it becomes a size that still holds the last letter but not the NUL.
            const size_t end = f.layout.nameOffsets.back() + f.layout.names.back().size();
            f.put32(ed.header + SectionField::VirtualSize, uint32_t(end - ed.fileOffset));
        }) << 3 << int(ExportNameState::Unterminated)
                                               << QByteArray("Zulu.Yankee@qqrv") << true;
        // Just the link to the address is broken. The name has its own pointer and stays readable,
        // so its state is Ok while addressOk is false.
        QTest::newRow("ordinal index outside the address table")
            << Damage([](PeFile& f) { f.put16(f.layout.ordinalTable + 0, 0xFFFF); }) << 0 << int(ExportNameState::Ok)
            << QByteArray("Alpha.Beta@qqrv") << false;
        // With one slot left, index 0 alone is inside the address table. The last name has a
        // higher index, so it loses its address and keeps its name.
        QTest::newRow("address table cut to one slot")
            << Damage([](PeFile& f) { f.put32(f.layout.exportDirectory + ExportDirField::NumberOfFunctions, 1); }) << 3
            << int(ExportNameState::Ok) << QByteArray("Zulu.Yankee@qqrv") << false;
    }
    void exportViewDamaged()
    {
        QFETCH(Damage, damage);
        QFETCH(int, entry);
        QFETCH(int, state);
        QFETCH(QByteArray, name);
        QFETCH(bool, addressOk);
        PeFile f = healthyPackage().build();
        damage(f);
        const std::string path = tmpPath("Damaged.dpl");
        f.writeTo(path);
        PackageImage m = openPackage(path);
        m.readExportDirectory();
        // A damaged entry still counts and keeps its place, so the indexes of the others do not
        // shift.
        QCOMPARE(m.exportCount(), 4u);
        const ExportEntry e = m.exportEntry(uint32_t(entry));
        QCOMPARE(int(e.nameState), state);
        // The name is copied by its length, because an unterminated one has no NUL to stop at.
        QCOMPARE(QByteArray::fromStdString(std::string(e.name)), name);
        QCOMPARE(m.exportName(uint32_t(entry)), e.name);
        QCOMPARE(e.addressOk, addressOk);
        if (!addressOk)
            QCOMPARE(e.address, 0u);
        QCOMPARE(m.exportEntry(2).name, std::string_view("Initialize"));
    }

    // A loaded module keeps the bytes it was opened with. Another program
    // shortening or rewriting the file (a rebuild, "cp new.dpl pkg.dpl")
    // changes nothing the module gives afterwards and cannot crash it.
    void fileChangedAfterOpen_data()
    {
        QTest::addColumn<FileChange>("change");
        // A check that fails inside the lambda returns from the lambda alone. The failure is
        // recorded, but the test that called it goes on.
        QTest::newRow("shortened to 100 bytes")
            << FileChange([](const std::string& path) { QCOMPARE(::truncate(path.c_str(), 100), 0); });
        QTest::newRow("emptied, then other bytes written") << FileChange([](const std::string& path) {
            QFile f(QString::fromStdString(path));
            QVERIFY(f.open(QIODevice::ReadWrite));
            // The size is read before resize(0) empties the file. The file ends up as long as
            // before with other bytes, so its length does not give the change away.
            const qint64 size = f.size();
            QVERIFY(f.resize(0));
            QCOMPARE(f.write(QByteArray(size, 'x')), size);
        });
        QTest::newRow("overwritten in place with zeros") << FileChange([](const std::string& path) {
            // O_WRONLY without O_TRUNC keeps the file and its length, and pwrite replaces the
            // bytes from offset 0.
            const int fd = ::open(path.c_str(), O_WRONLY);
            QVERIFY(fd >= 0);
            struct stat st {};
            QCOMPARE(::fstat(fd, &st), 0);
            const QByteArray zeros(qsizetype(st.st_size), '\0');
            QCOMPARE(::pwrite(fd, zeros.constData(), size_t(zeros.size()), 0), ssize_t(zeros.size()));
            ::close(fd);
        });
        QTest::newRow("removed") << FileChange(
            [](const std::string& path) { QVERIFY(QFile::remove(QString::fromStdString(path))); });
    }
    void fileChangedAfterOpen()
    {
        QFETCH(FileChange, change);
        // Big enough that the export names lie pages away from the headers.
        BigPackageOptions options;
        options.units = 40;
        options.classesPerUnit = 2;
        options.containedUnits = 20;
        const PeFile file = makeBigPackage(options).file;
        QVERIFY2(file.bytes.size() > 16 * 4096, std::to_string(file.bytes.size()).c_str());
        const std::string path = tmpPath("Changing.dpl");
        const std::string untouched = tmpPath("Untouched.dpl");
        // The row before may have left a changed file or none at all, so a leftover is removed
        // first and the result is not checked.
        QFile::remove(QString::fromStdString(path));
        file.writeTo(path);
        file.writeTo(untouched);

        PackageImage m = openPackage(path);
        // The change falls between opening and reading the export directory, so a module that went
        // back to the file for its names would get the changed bytes.
        change(path);
        m.readExportDirectory();

        // Both paths received the same bytes, so the module opened from the untouched copy
        // supplies the answers the first one must still give.
        PackageImage expected = openPackage(untouched);
        expected.readExportDirectory();
        QCOMPARE(walk(m), walk(expected));
        QCOMPARE(m.exportCount(), expected.exportCount());
        for (uint32_t i = 0; i < m.exportCount(); ++i) {
            const ExportEntry got = m.exportEntry(i);
            const ExportEntry want = expected.exportEntry(i);
            QCOMPARE(got.name, want.name);
            QCOMPARE(got.ordinal, want.ordinal);
            QCOMPARE(got.address, want.address);
        }
    }

    // Counts that promise more than the file holds are cut to what it holds.
    void exportCountsClamped()
    {
        PeFile f = healthyPackage().build();
        f.put32(f.layout.exportDirectory + ExportDirField::NumberOfNames, 0xFFFFFFFF);
        f.put32(f.layout.exportDirectory + ExportDirField::NumberOfFunctions, 0xFFFFFFFF);
        const std::string path = tmpPath("Counts.dpl");
        f.writeTo(path);
        PackageImage m = openPackage(path);
        m.readExportDirectory();
        const PeLayout::Section& ed = f.layout.sections[1];
        const uint32_t end = ed.fileOffset + ed.size;
        // A name needs a 4-byte pointer and a 2-byte ordinal, so the count is the smaller of what
        // fits from either table to the end of the section. With 400 bytes behind the pointers and
        // 180 behind the ordinals it would be min(100, 90) = 90.
        QCOMPARE(m.exportCount(), std::min((end - uint32_t(f.layout.namePointerTable)) / 4,
                                           (end - uint32_t(f.layout.ordinalTable)) / 2));
        // Beyond the four real names the entries are made of whatever bytes follow the tables. The
        // results are not looked at; each call just has to return.
        for (uint32_t i = 0; i < m.exportCount(); ++i)
            m.exportEntry(i);
        QCOMPARE(m.exportEntry(2).name, std::string_view("Initialize"));
    }

    void openWithoutExportDirectory()
    {
        const std::string path = tmpPath("Bare.dll");
        PeBuilder().packageInfo({0x40000000, {}, {}}).build().writeTo(path);
        QCOMPARE(openStatusText(path), "Invalid package file '" + path + "'");
        // The probe needs no Initialize.
        QCOMPARE(int(packageTypeOf(path)), 4 + 16 + 128);
    }

    void openExportDirectoryOutside_data()
    {
        QTest::addColumn<Damage>("damage");
        // The first data directory of a PE file is the export directory, and its first field is
        // the RVA overwritten here.
        QTest::newRow("directory outside") << Damage([](PeFile& f) { f.put32(f.layout.dataDirectories, 0x00F00000); });
        QTest::newRow("name table outside") << Damage(
            [](PeFile& f) { f.put32(f.layout.exportDirectory + ExportDirField::AddressOfNames, 0x00F00000); });
        QTest::newRow("ordinal table outside") << Damage(
            [](PeFile& f) { f.put32(f.layout.exportDirectory + ExportDirField::AddressOfNameOrdinals, 0xFFFFFFFF); });
        // A table of zero names offers no Initialize to find, so it is refused with the same text
        // as a table out of reach.
        QTest::newRow("no names") << Damage(
            [](PeFile& f) { f.put32(f.layout.exportDirectory + ExportDirField::NumberOfNames, 0); });
    }
    void openExportDirectoryOutside()
    {
        QFETCH(Damage, damage);
        PeFile f = healthyPackage().build();
        damage(f);
        const std::string path = tmpPath("Outside.dpl");
        f.writeTo(path);
        QCOMPARE(openStatusText(path), "Invalid package file '" + path + "'");
        // The probe still answers for a file that cannot be opened, as it does without an export
        // directory. The sum is 149 here against 148 there.
        QCOMPARE(int(packageTypeOf(path)), 1 + 4 + 16 + 128); // 0x40000002
    }

    // Unsorted name tables (which no linker writes) still find Initialize.
    void unsortedNameTable()
    {
        const std::string path = tmpPath("Unsorted.dpl");
        PeBuilder()
            .keepNameOrder()
            .addExport("Zulu", 1)
            .addExport("Initialize", 2)
            .addExport("Alpha", 3)
            .addExport("Finalize", 4)
            .build()
            .writeTo(path);
        // Opening needs Initialize, so this line is already a check: the name stands at place 1,
        // while sorted it would be at 2.
        PackageImage m = openPackage(path);
        m.readExportDirectory();
        // Names come back in the order the file stores them; sorted, entry 0 would be Alpha.
        QCOMPARE(m.exportName(0), std::string_view("Zulu"));
    }
};

QTEST_GUILESS_MAIN(TestExportView)
#include "tst_exportview.moc"
