// A package's resources: the whole directory (types, names or numbers,
// languages, sizes, data), a directory that loops or lies outside the file,
// version information under each length convention and in two languages,
// string tables, and bitmaps and icon groups turned into image files.

#include "platform/PeImage.h"
#include "resources/ResourceDirectory.h"
#include "resources/ResourceImages.h"
#include "resources/StringTable.h"
#include "resources/VersionInfo.h"
#include "support/ResourceFixtures.h"

#include <QTest>

using namespace quillon;
using namespace quillon::test;

namespace {

// Builds the parsed image that the tests read from. The ByteView does not own the bytes, so the
// PeFile passed in has to stay alive as long as the image or data listed from it is used; the
// callers here keep it in a named local for that reason.
PeImage imageOf(const PeFile& file)
{
    auto image = PeImage::parse(ByteView(file.bytes.data(), file.bytes.size()));
    // A test package that does not parse is an error in the fixture, so the whole run ends.
    // QVERIFY cannot stand here: on failure it returns without a value, which a function returning
    // PeImage does not allow.
    if (!image)
        qFatal("test image does not parse: %s", image.error().c_str());
    return std::move(*image);
}

// Gives one line per resource, "type name language size" with the language in decimal and " form"
// added for form data, such as "CUSTOM 7 0 11". An entry can be listed without data, so e.data is
// tested before it is dereferenced.
QString rowText(const ResourceEntry& e)
{
    return QString::fromStdString(resourceTypeText(e.type) + " " + e.name.text() + " " + std::to_string(e.language) +
                                  " " + std::to_string(e.size) + (e.data && isFormData(*e.data) ? " form" : ""));
}

// Reads four bytes, lowest first, by shifting them in from the highest down: 36 00 00 00 in hex
// gives 54. The caller must make sure that off + 4 does not pass the end of the string.
uint32_t le32(const std::string& s, size_t off)
{
    // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
    // otherwise widen to a negative int and set all the bits above it.
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[off + size_t(i)]);
    return v;
}

} // namespace

// Each test builds its own package or resource bytes in memory, reads them with the library and
// compares the result, so the tests share no state and can run in any order. Tests that take their
// input from resourcePackage depend on its exact contents and order; the damage tests patch single
// bytes of a valid input so that one field at a time is wrong.
class TestResources : public QObject {
    Q_OBJECT
private slots:
    // Compares the whole listing in order. The sizes mostly come from the same builders that fill
    // the package, so a fixture can change its contents without an edit here.
    void listsEveryResource()
    {
        const PeFile file = resourcePackage();
        const PeImage image = imageOf(file);
        const auto list = readResources(image);
        // The message may be evaluated even when the check passes, so the conditional keeps
        // error() from being called on a successful result.
        QVERIFY2(list.ok(), list.ok() ? "" : list.error().c_str());
        QStringList rows;
        for (const ResourceEntry& e : *list) {
            rows << rowText(e);
            QVERIFY(e.data.has_value());
            QCOMPARE(e.data->size(), uint64_t(e.size));
        }
        // The two VERSION rows take their size from the list itself, so they check type, name and
        // language. The icon group's 34 is a header of 6 bytes and two entries of 14. The last
        // string block holds 16 length words, 32 bytes, and the 8 UTF-16 units of its one text.
        const QStringList expected = {
            "RCDATA PACKAGEINFO 0 " + QString::number(packageInfoBytes({}).size()),
            "RCDATA TMAINFORM 0 " + QString::number(everyValueForm().size()) + " form",
            "RCDATA TLOGINDIALOG 0 " + QString::number(loginDialogForm().size()) + " form",
            "VERSION 1 1033 " + QString::number((*list)[3].size),
            "VERSION 1 1031 " + QString::number((*list)[4].size),
            "BITMAP LOGO 0 " + QString::number(bitmapResource(4, 2, 0).size()),
            "ICON 1 0 " + QString::number(iconImage(16, 0).size()),
            "ICON 2 0 " + QString::number(iconImage(32, 0).size()),
            "GROUP_ICON MAINICON 0 34",
            "STRING 1 1033 " + QString::number(stringBlock({u"Hello", u"", u"W\u00F6rld"}).size()),
            "STRING 4096 1033 " + QString::number(32 + 2 * 8),
            "CUSTOM 7 0 11",
        };
        QCOMPARE(rows, expected);
        // A type can be a name as well as a number, and a number without a standard name gives an
        // empty string instead of an error.
        QVERIFY((*list)[11].type.isNamed());
        QVERIFY(resourceTypeName(99).empty());
    }

    // A package without resources is a normal case: the read succeeds with nothing in the list, so
    // a caller need not tell it apart from a failure.
    void noResourceDirectoryIsAnEmptyList()
    {
        const PeFile file = PeBuilder().packageExports().build();
        const auto list = readResources(imageOf(file));
        QVERIFY(list.ok());
        QVERIFY(list->empty());
    }

    // Damage at one field of the tree: a failure naming the offset, or (data
    // outside the file) the entry listed without data.
    void damagedDirectory_data()
    {
        // The number selects the case of the switch in damagedDirectory, so rows and cases have to
        // be kept in step. An empty error text means that the read is expected to succeed.
        QTest::addColumn<int>("what");
        QTest::addColumn<QString>("error");
        QTest::newRow("type directory points back at the root") << 0 << "The resource directory loops at offset 0x0";
        QTest::newRow("entry count past the end") << 1 << "The resource directory is damaged at offset 0x0";
        // The offset in this text is replaced in case 2, where it is computed from the tree as
        // built.
        QTest::newRow("name offset past the end") << 2 << "The resource directory is damaged at offset 0x18";
        QTest::newRow("data outside the file") << 3 << "";
        QTest::newRow("language level holds a directory") << 4 << "The resource directory is damaged at offset ";
    }
    // Patches one field of a valid tree and reads it again. A directory is a header of 16 bytes
    // followed by entries of 8: name or number first, then the child. The first entry's child is
    // therefore at 16 + 4 = 20, and its high bit, masked off below, marks a subdirectory.
    void damagedDirectory()
    {
        QFETCH(int, what);
        QFETCH(QString, error);
        ResourceSectionLayout layout;
        PeFile file = packageWithResources({{ResId::of(2), ResId::named(u"LOGO"), 0, bitmapResource(2, 2, 0)},
                                            {ResId::of(RT_RCDATA), ResId::named(u"TFORM1"), 0, loginDialogForm()}},
                                           {}, &layout);
        // Offsets inside the tree count from the root directory, so each one goes through
        // resourceFileOffset before the file's bytes are patched.
        const size_t root = resourceFileOffset(file, 0);
        switch (what) {
        case 0: { // the first type's name directory: make its first name entry's child the root
            const uint32_t typeDir = file.get32(root + 20) & 0x7FFFFFFF;
            // The high bit with offset 0 means "subdirectory at the root", which closes the loop.
            file.put32(resourceFileOffset(file, typeDir) + 20, 0x80000000);
            break;
        }
        case 1:
            // Offset 14 holds the count of numbered entries; 65535 entries of 8 bytes would need
            // 524280 bytes.
            file.put16(root + 14, 0xFFFF);
            break;
        case 2: {
            const uint32_t typeDir = file.get32(root + 20) & 0x7FFFFFFF;
            // The high bit says that the entry has a text name, and the rest, 0x0FFFFFF0, is where
            // that name should be. The failure names the entry that holds the bad offset, at
            // typeDir + 16, not the offset itself.
            file.put32(resourceFileOffset(file, typeDir) + 16, 0x8FFFFFF0);
            error = "The resource directory is damaged at offset 0x" + QString::number(typeDir + 16, 16).toUpper();
            break;
        }
        case 3:
            // A data entry begins with the address of its data. The tree stays intact, so the
            // listing succeeds. dataEntries[0] belongs to LOGO, the first resource passed in,
            // although LOGO comes last in the list.
            file.put32(resourceFileOffset(file, layout.dataEntries[0]), 0x7FFFFF00);
            break;
        case 4: {
            const uint32_t typeDir = file.get32(root + 20) & 0x7FFFFFFF;
            const uint32_t nameDir = file.get32(resourceFileOffset(file, typeDir) + 20) & 0x7FFFFFFF;
            // Follows type and name directory down to the language entry and turns its child into
            // a directory. That directory is also an ancestor, yet the expected text is "damaged"
            // and not "loops": at this level a directory is refused whatever it points to.
            file.put32(resourceFileOffset(file, nameDir) + 20, 0x80000000 | typeDir);
            break;
        }
        }
        const auto list = readResources(imageOf(file));
        if (error.isEmpty()) {
            QVERIFY(list.ok());
            // Two resources were passed in and three are listed, as the fixture adds one of its
            // own.
            QCOMPARE(list->size(), size_t(3));
            QVERIFY(!(*list)[2].data.has_value());
            QCOMPARE((*list)[2].name.text(), std::string("LOGO"));
            return;
        }
        QVERIFY(!list.ok());
        QCOMPARE(list.kind(), ErrorKind::Malformed);
        QVERIFY2(QString::fromStdString(list.error()).startsWith(error), list.error().c_str());
    }

    void versionInfo_data()
    {
        QTest::addColumn<int>("lengths");
        QTest::newRow("characters") << int(VersionLengths::Characters);
        QTest::newRow("bytes (Delphi 3)") << int(VersionLengths::Bytes);
        QTest::newRow("one too many (Delphi 7)") << int(VersionLengths::OneTooMany);
    }
    // The same plan is written under each length convention and must read back with the same
    // values.
    void versionInfo()
    {
        QFETCH(int, lengths);
        VersionPlan plan;
        plan.lengths = VersionLengths(lengths);
        plan.fileFlags = 0x20;
        // A table key is language then code page in hex, while a translation value has the code
        // page in the high half: "040904E4" goes with 0x04E40409. The empty Comments value must be
        // found as an empty string, not reported as missing.
        plan.tables = {{"040904E4", {{u"CompanyName", u"Borland Software Corporation"}, {u"FileVersion", u"7.0.8.1"}}},
                       {"000004B0", {{u"Comments", u""}, {u"X", u"\u00C4"}}}};
        plan.translations = {0x04E40409, 0x04B00000};
        const std::vector<uint8_t> data = versionResource(plan);
        const auto info = readVersionInfo(ByteView(data.data(), data.size()));
        QVERIFY(info.ok());
        QVERIFY(info->fixed.has_value());
        QCOMPARE(info->fixed->fileVersion(), std::string("7.0.8.1"));
        QCOMPARE(info->fixed->productVersion(), std::string("7.0.0.0"));
        QCOMPARE(info->fixed->fileFlags, 0x20u);
        QCOMPARE(info->tables.size(), size_t(2));
        QCOMPARE(info->tables[0].key, std::string("040904E4"));
        QCOMPARE(info->tables[0].strings.size(), size_t(2));
        QCOMPARE(*info->tables[0].find("CompanyName"), std::string("Borland Software Corporation"));
        QCOMPARE(*info->tables[0].find("FileVersion"), std::string("7.0.8.1"));
        QCOMPARE(*info->tables[1].find("Comments"), std::string());
        QCOMPARE(*info->tables[1].find("X"), std::string("\xC3\x84"));
        QCOMPARE(info->translations, (std::vector<uint32_t>{0x04E40409, 0x04B00000}));
        // The fixed version and the FileVersion string agree here, so the summary states the
        // version once; where they differ the string follows in parentheses.
        QCOMPARE(fileVersionSummary(*info), std::string("7.0.8.1"));
    }

    void twoLanguagesAndDisagreeingVersions()
    {
        const PeFile file = resourcePackage();
        const PeImage image = imageOf(file);
        const auto list = readResources(image);
        const std::vector<VersionResource> versions = readVersionResources(*list);
        QCOMPARE(versions.size(), size_t(2));
        QCOMPARE(versions[0].entry->language, uint16_t(0x0409));
        QCOMPARE(versions[1].entry->language, uint16_t(0x0407));
        QVERIFY(versions[1].info.ok());
        QCOMPARE(fileVersionSummary(*versions[1].info), std::string("1.1.0.0 (FileVersion 1.0)"));
        // The versions of both languages are joined with "; " in the order of the resource list.
        QCOMPARE(moduleFileVersionText(image), std::string("7.0.8.1; 1.1.0.0 (FileVersion 1.0)"));
    }

    void damagedVersionInfo()
    {
        VersionPlan plan;
        plan.tables = {{"040904E4", {{u"FileVersion", u"7.0.8.1"}, {u"ProductName", u"P"}}}};
        const std::vector<uint8_t> good = versionResource(plan);
        // Every cut of the data reads without a read past it; a cut root fails.
        for (size_t n = 0; n < good.size(); ++n) {
            const auto info = readVersionInfo(ByteView(good.data(), n));
            // The root node needs its header of 6 bytes and the 15 characters of VS_VERSION_INFO,
            // 30 bytes. From 36 bytes on a cut may read or fail, but a failure has to be
            // Malformed.
            if (n < 6 + 30)
                QVERIFY(!info.ok());
            if (!info.ok())
                QCOMPARE(info.kind(), ErrorKind::Malformed);
        }
        // A string node stating a length past its table is cut to the table.
        std::vector<uint8_t> bad = good;
        bad[0] = 0xFF;
        bad[1] = 0xFF; // the root claims more than there is
        const auto info = readVersionInfo(ByteView(bad.data(), bad.size()));
        QVERIFY(info.ok());
        // ProductName is the last string of the plan, so finding it shows that the tree was read
        // to its end despite the root's length of 65535.
        QCOMPARE(*info->tables.at(0).find("ProductName"), std::string("P"));
        // Not version information at all.
        const std::vector<uint8_t> other{40, 0, 0, 0, 0, 0, 'X', 0, 0, 0};
        QVERIFY(!readVersionInfo(ByteView(other.data(), other.size())).ok());
        // A node of length zero ends the children instead of looping.
        std::vector<uint8_t> zero = good;
        // The header of 6 bytes, the key's 30 and its terminator's 2 make 38, padded to 40; the
        // fixed part takes 52, so the first child begins at 92 with its length word.
        const size_t child = 40 + 52; // the root's header and key, padded, then the fixed part
        zero[child] = 0;
        zero[child + 1] = 0;
        const auto empty = readVersionInfo(ByteView(zero.data(), zero.size()));
        QVERIFY(empty.ok());
        QVERIFY(empty->tables.empty());
    }

    // A string's number is (block - 1) * 16 + its place in the block: the third string of block 1
    // is 2, and the last of block 4096 is 65535. The empty string at number 1 is left out.
    void stringTables()
    {
        const PeFile file = resourcePackage();
        const auto list = readResources(imageOf(file));
        const auto strings = readStringTables(*list);
        QVERIFY(strings.ok());
        QCOMPARE(strings->size(), size_t(3));
        QCOMPARE((*strings)[0].id, 0u);
        QCOMPARE((*strings)[0].text, std::string("Hello"));
        QCOMPARE((*strings)[1].id, 2u);
        QCOMPARE((*strings)[1].text, std::string("W\xC3\xB6rld"));
        QCOMPARE((*strings)[2].id, 65535u);
        QCOMPARE((*strings)[2].language, uint16_t(0x0409));
        QCOMPARE((*strings)[2].text, std::string("Last one"));

        std::vector<uint8_t> block = stringBlock({u"Hello"});
        // The first length word now claims 200 UTF-16 units, 400 bytes, which the block does not
        // have.
        block[0] = 200; // a count past the data
        const auto damaged = readStringBlock(ByteView(block.data(), block.size()), 3, 0);
        QVERIFY(!damaged.ok());
        QCOMPARE(damaged.error(), std::string("The string table block 3 is damaged at offset 0"));
    }

    void bitmapFile()
    {
        const std::vector<uint8_t> dib = bitmapResource(4, 2, 0xFF0000);
        const auto bmp = bitmapFileBytes(ByteView(dib.data(), dib.size()));
        QVERIFY(bmp.ok());
        QCOMPARE(bmp->substr(0, 2), std::string("BM"));
        QCOMPARE(le32(*bmp, 2), uint32_t(dib.size() + 14));
        // The pixels follow the file header of 14 bytes and the bitmap header of 40; this bitmap
        // has no colour table.
        QCOMPARE(le32(*bmp, 10), 54u);
        QCOMPARE(bmp->substr(14), std::string(dib.begin(), dib.end()));
        // An 8-bit bitmap's colour table lies between header and pixels.
        std::vector<uint8_t> paletted = dib;
        // Offset 14 of the bitmap header is the bits per pixel. At 8 bits the table has 256
        // colours of 4 bytes, and 4 x 2 pixels take 8 bytes.
        paletted[14] = 8;
        paletted.resize(40 + 256 * 4 + 8, 0);
        QCOMPARE(le32(*bitmapFileBytes(ByteView(paletted.data(), paletted.size())), 10), uint32_t(14 + 40 + 1024));
        // A colour table promised past the data.
        paletted.resize(40 + 100);
        QVERIFY(!bitmapFileBytes(ByteView(paletted.data(), paletted.size())).ok());
        QVERIFY(!bitmapFileBytes(ByteView(dib.data(), 3)).ok());
    }

    void iconFile()
    {
        const PeFile file = resourcePackage();
        const auto list = readResources(imageOf(file));
        const ResourceEntry* group = nullptr;
        for (const ResourceEntry& e : *list)
            if (e.isType(ResourceGroupIcon))
                group = &e;
        QVERIFY(group);
        const auto ico = iconFileBytes(*group, *list);
        QVERIFY(ico.ok());
        // The colour of the small icon must match the one in resourcePackage, because its bytes
        // are compared below; of the big one just the size is used.
        const std::vector<uint8_t> small = iconImage(16, 0xFF0000FF);
        const std::vector<uint8_t> big = iconImage(32, 0xFF00FF00);
        // A file entry takes 16 bytes against 14 in the group, since a 4-byte file offset replaces
        // the 2-byte icon number. The first image thus starts at 6 + 2 * 16 = 38.
        QCOMPARE(ico->size(), 6 + 2 * 16 + small.size() + big.size());
        QCOMPARE(ico->substr(0, 6), std::string("\0\0\1\0\2\0", 6));
        QCOMPARE(static_cast<unsigned char>((*ico)[6]), 16u); // the first entry's width
        QCOMPARE(le32(*ico, 6 + 8), uint32_t(small.size()));
        QCOMPARE(le32(*ico, 6 + 12), uint32_t(6 + 32));
        QCOMPARE(le32(*ico, 6 + 16 + 12), uint32_t(6 + 32 + small.size()));
        QCOMPARE(ico->substr(6 + 32, small.size()), std::string(small.begin(), small.end()));

        // A group that names a missing image, and one whose count runs past it.
        ResourceEntry broken = *group;
        std::vector<uint8_t> missing = iconGroup({{9, 16}}, {small});
        broken.data = ByteView(missing.data(), missing.size());
        QCOMPARE(iconFileBytes(broken, *list).kind(), ErrorKind::NotFound);
        // broken.data is a view of this vector, so the new count is seen without setting it again.
        // Fifty entries do not fit, and Malformed instead of NotFound shows that the count is
        // checked before the images are looked up.
        missing[4] = 50;
        QCOMPARE(iconFileBytes(broken, *list).kind(), ErrorKind::Malformed);
    }

    void cursorFile()
    {
        // A cursor image starts with its hot spot, which goes into the file's
        // entry; the group states twice the height (the mask's rows too).
        std::vector<uint8_t> cursor{3, 0, 5, 0};
        const std::vector<uint8_t> dib = iconImage(16, 0xFF000000);
        cursor.insert(cursor.end(), dib.begin(), dib.end());
        const std::vector<uint8_t> group{
            0, 0, 2, 0, 1, 0, 16, 0, 32, 0, 1, 0, 1, 0, uint8_t(cursor.size() & 0xFF), uint8_t(cursor.size() >> 8),
            0, 0, 4, 0};
        const PeFile file = packageWithResources({{ResId::of(ResourceCursor), ResId::of(4), 0, cursor},
                                                  {ResId::of(ResourceGroupCursor), ResId::named(u"ARROW"), 0, group}});
        const auto list = readResources(imageOf(file));
        QVERIFY(list.ok());
        const auto cur = iconFileBytes(list->back(), *list);
        QVERIFY(cur.ok());
        QCOMPARE(cur->substr(0, 6), std::string("\0\0\2\0\1\0", 6));
        // Width 16 and height 16, halved from the group's 32, then two zero bytes and the hot spot
        // 3, 5. The explicit length is needed because the literal contains zero bytes.
        QCOMPARE(cur->substr(6, 8), std::string("\x10\x10\0\0\3\0\5\0", 8));
        // The size leaves out the 4 bytes of the hot spot, which are not copied in front of the
        // image.
        QCOMPARE(le32(*cur, 14), uint32_t(dib.size()));
        QCOMPARE(le32(*cur, 18), 22u);
        QCOMPARE(cur->substr(22), std::string(dib.begin(), dib.end()));
    }
};

// Runs without a GUI application, so no display is needed. The .moc include has to follow the
// class, as Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
