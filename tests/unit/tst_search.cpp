// The folder search core (order, mask, stop, folders that cannot be listed,
// link loops, callbacks that fail), the report's row texts and
// `quillon-cli find`, on folder trees generated per test.

#include "search/FileMask.h"
#include "search/FindReport.h"
#include "search/FolderSearch.h"
#include "support/PeBuilder.h"
#include "support/TempPrefix.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillon;
using quillon::test::TempPrefix;

namespace {

// Makes files and folders below root: "a/" is a folder, "a/x.dpl" a file
// (its folders made as needed), "l -> target" a symbolic link.
void makeTree(const QString& root, const QStringList& entries)
{
    for (const QString& e : entries) {
        const qsizetype arrow = e.indexOf(QStringLiteral(" -> "));
        if (arrow >= 0) {
            const QString link = root + '/' + e.left(arrow);
            QDir().mkpath(QFileInfo(link).path());
            if (::symlink(e.mid(arrow + 4).toUtf8().constData(), link.toUtf8().constData()) != 0)
                throw std::runtime_error("symlink failed");
            continue;
        }
        const QString path = root + '/' + e;
        if (e.endsWith('/')) {
            QDir().mkpath(path);
            continue;
        }
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + path.toStdString());
        f.write(e.toUtf8());
    }
}

// The entries of a folder in the order the file system lists them.
QStringList listed(const QString& folder)
{
    QStringList out;
    DIR* d = ::opendir(folder.toUtf8().constData());
    if (!d)
        return out;
    while (const dirent* e = ::readdir(d)) {
        const QString name = QString::fromUtf8(e->d_name);
        if (name != "." && name != "..")
            out << name;
    }
    ::closedir(d);
    return out;
}

struct Run {
    QStringList found; // paths below the root, relative
    int ended = 0;
    bool foundAfterEnd = false;
};

// Runs a search from root; onFound(search, relativePath) may act mid-search.
Run search(const QString& root, const QString& mask,
           const std::function<void(FolderSearch&, const QString&)>& onFound = {})
{
    Run run;
    FolderSearch* self = nullptr;
    FolderSearchEvents events;
    events.fileFound = [&](const std::string& path) {
        if (run.ended)
            run.foundAfterEnd = true;
        const QString p = QString::fromStdString(path);
        const QString top = root.endsWith('/') ? root : root + '/';
        const QString relative = p.startsWith(top) ? p.mid(top.size()) : p;
        run.found << relative;
        if (onFound)
            onFound(*self, relative);
    };
    events.searchEnded = [&] { ++run.ended; };
    FolderSearch s(events);
    self = &s;
    s.execute(root.toStdString(), mask.toStdString());
    return run;
}

QStringList matchingIn(const QString& folder, const QString& prefix, const QString& mask)
{
    QStringList out;
    for (const QString& name : listed(folder))
        if (QFileInfo(folder + '/' + name).isFile() && matchesMask(name.toStdString(), mask.toStdString()))
            out << prefix + name;
    return out;
}

} // namespace

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void maskRules_data();
    void maskRules();
    void breadthFirstInListingOrder();
    void startFolderForms_data();
    void startFolderForms();
    void stopEndsAtFolderBoundary();
    void stopFromIdleAndIdleDuringEmptyFolders();
    void folderThatCannotBeListed_data();
    void folderThatCannotBeListed();
    void linksAndLoops();
    void failingHandlerStillEnds();
    void rowTexts_data();
    void rowTexts();
    void sharedThroughPrefix();
    void systemFolder();
    void cliFind();
};

void TestSearch::maskRules_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<bool>("matches");
    QTest::newRow("extension, case ignored") << QByteArray("VCL30.DPL") << QByteArray("*.dpl") << true;
    QTest::newRow("mask in capitals") << QByteArray("vcl30.dpl") << QByteArray("*.DPL") << true;
    QTest::newRow("other extension") << QByteArray("vcl30.dpk") << QByteArray("*.dpl") << false;
    QTest::newRow("extension not at the end") << QByteArray("a.dpl.bak") << QByteArray("*.dpl") << false;
    QTest::newRow("star may be empty") << QByteArray(".dpl") << QByteArray("*.dpl") << true;
    QTest::newRow("dot is literal") << QByteArray("xdpl") << QByteArray("*.dpl") << false;
    QTest::newRow("question mark, one") << QByteArray("abc") << QByteArray("a?c") << true;
    QTest::newRow("question mark, not none") << QByteArray("ac") << QByteArray("a?c") << false;
    QTest::newRow("question mark, not two") << QByteArray("abbc") << QByteArray("a?c") << false;
    QTest::newRow("stars backtrack") << QByteArray("xaxbxab") << QByteArray("*a*b") << true;
    QTest::newRow("stars, no end match") << QByteArray("xaxbxa") << QByteArray("*a*b") << false;
    QTest::newRow("double star") << QByteArray("abc") << QByteArray("**") << true;
    QTest::newRow("star dot star needs a dot") << QByteArray("README") << QByteArray("*.*") << false;
    QTest::newRow("exact name ignoring case") << QByteArray("Vcl30.Dpl") << QByteArray("VCL30.DPL") << true;
    QTest::newRow("folder part never matches") << QByteArray("x.dpl") << QByteArray("sub/*.dpl") << false;
    QTest::newRow("empty mask") << QByteArray("x.dpl") << QByteArray("") << false;
    QTest::newRow("non-ASCII letters fold") << QByteArray("\xC3\x84pfel.dpl") << QByteArray("\xC3\xA4*.DPL") << true;
    QTest::newRow("question mark is one character, not one byte")
        << QByteArray("\xC3\xA9.dpl") << QByteArray("?.dpl") << true;
    QTest::newRow("Kelvin sign folds to k") << QByteArray("\xE2\x84\xAA.txt") << QByteArray("k.txt") << true;
    QTest::newRow("invalid byte matches itself") << QByteArray("\xFF.dpl") << QByteArray("\xFF.DPL") << true;
    QTest::newRow("invalid byte is one character") << QByteArray("\xFF\xFE.dpl") << QByteArray("?.dpl") << false;
    QTest::newRow("truncated sequence") << QByteArray("\xC3.dpl") << QByteArray("?.dpl") << true;
}

void TestSearch::maskRules()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, mask);
    QFETCH(bool, matches);
    QCOMPARE(matchesMask(name.toStdString(), mask.toStdString()), matches);
}

void TestSearch::breadthFirstInListingOrder()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    makeTree(root, {"r1.dpl", "R2.DPL", "r3.dcp", "r4.Dpl", "a/a.dpl", "a/a.pas", "a/a1/a1.dpl", "a/a2/a2.dpl",
                    "b/b.dpl", "b/b1/b1.dpl", "b/b1/deep/deep.dpl", ".hidden/h.dpl", "empty/"});
    // Two folders with a match each, so that the order of the top folder's
    // subfolders decides the order of the rest.
    const Run run = search(root, "*.dpl");
    QStringList expected = matchingIn(root, "", "*.dpl");
    QStringList level = {""};
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString& folder : level)
            for (const QString& name : listed(root + '/' + folder))
                if (QFileInfo(root + '/' + folder + name).isDir())
                    next << folder + name + '/';
        for (const QString& folder : next)
            expected << matchingIn(root + '/' + folder, folder, "*.dpl");
        level = next;
    }
    QCOMPARE(run.found.size(), 10);
    QCOMPARE(run.found, expected);
    // The top folder's own matches come first, in listing order.
    QCOMPARE(run.found.mid(0, 3), matchingIn(root, "", "*.dpl"));
    QCOMPARE(run.ended, 1);
}

void TestSearch::startFolderForms_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("without trailing slash") << "<root>" << QStringList{"x.dpl", "sub/y.dpl"};
    QTest::newRow("with trailing slash") << "<root>/" << QStringList{"x.dpl", "sub/y.dpl"};
    QTest::newRow("empty: nothing searched") << "" << QStringList{};
    QTest::newRow("missing folder") << "<root>/nothere" << QStringList{};
    QTest::newRow("a file, not a folder") << "<root>/x.dpl" << QStringList{};
}

void TestSearch::startFolderForms()
{
    QFETCH(QString, start);
    QFETCH(QStringList, found);
    QTemporaryDir dir;
    makeTree(dir.path(), {"x.dpl", "sub/y.dpl"});
    start.replace("<root>", dir.path());
    const Run run = search(start, "*.dpl");
    QCOMPARE(run.found, found);
    QCOMPARE(run.ended, 1);
}

void TestSearch::stopEndsAtFolderBoundary()
{
    QTemporaryDir dir;
    QStringList entries;
    for (int i = 0; i < 50; ++i)
        entries << QStringLiteral("p%1.dpl").arg(i);
    entries << "sub/s.dpl"
            << "sub/deeper/d.dpl";
    makeTree(dir.path(), entries);
    int stops = 0;
    const Run run = search(dir.path(), "*.dpl", [&](FolderSearch& s, const QString&) {
        ++stops;
        s.abort();
    });
    // Every match of the folder being reported still comes, nothing after.
    QCOMPARE(run.found, matchingIn(dir.path(), "", "*.dpl"));
    QCOMPARE(run.found.size(), 50);
    QCOMPARE(stops, 50);
    QCOMPARE(run.ended, 1);

    // A stop while the first subfolder is reported lets it finish; its
    // sibling is not listed.
    QTemporaryDir two;
    makeTree(two.path(), {"a/a1.dpl", "a/a2.dpl", "b/b1.dpl", "b/b2.dpl"});
    const Run second = search(two.path(), "*.dpl", [](FolderSearch& s, const QString&) { s.abort(); });
    QCOMPARE(second.found.size(), 2);
    QCOMPARE(QFileInfo(second.found[0]).path(), QFileInfo(second.found[1]).path());
    // The stop request does not outlive its search.
    QCOMPARE(search(two.path(), "*.dpl").found.size(), 4);
}

void TestSearch::stopFromIdleAndIdleDuringEmptyFolders()
{
    QTemporaryDir dir;
    QStringList entries;
    for (int i = 0; i < 30; ++i)
        entries << QStringLiteral("f%1/none.txt").arg(i);
    entries << "f0/late.dpl";
    makeTree(dir.path(), entries);

    // With a zero interval the idle callback runs at every folder taken.
    int idles = 0;
    QStringList found;
    FolderSearch counting({[&](const std::string& p) { found << QString::fromStdString(p); }, {}, [&] { ++idles; }},
                          std::chrono::milliseconds(0));
    counting.execute(dir.path().toStdString(), "*.dpl");
    QVERIFY2(idles >= 31, qPrintable(QString::number(idles)));
    QCOMPARE(found.size(), 1);

    // A stop asked for while messages run is honoured at that folder boundary.
    int ended = 0;
    found.clear();
    FolderSearch* self = nullptr;
    FolderSearch stopping(
        {[&](const std::string& p) { found << QString::fromStdString(p); }, [&] { ++ended; }, [&] { self->abort(); }},
        std::chrono::milliseconds(0));
    self = &stopping;
    stopping.execute(dir.path().toStdString(), "*.dpl");
    QVERIFY(found.isEmpty());
    QCOMPARE(ended, 1);
}

void TestSearch::folderThatCannotBeListed_data()
{
    QTest::addColumn<bool>("byPermissions");
    // Root reads every folder whatever its mode, so the case that works
    // for every user is a folder that vanishes after it was queued: the
    // handler of the first match removes it before it is listed.
    QTest::newRow("vanished after queueing") << false;
    QTest::newRow("permission refused (not as root)") << true;
}

void TestSearch::folderThatCannotBeListed()
{
    QFETCH(bool, byPermissions);
    if (byPermissions && ::geteuid() == 0)
        QSKIP("root may list every folder");
    QTemporaryDir dir;
    makeTree(dir.path(), {"top.dpl", "gone/g.dpl", "gone/inner/i.dpl", "kept/k.dpl"});
    const QString gone = dir.path() + "/gone";
    if (byPermissions)
        QVERIFY(::chmod(gone.toUtf8().constData(), 0) == 0);
    const Run run = search(dir.path(), "*.dpl", [&](FolderSearch&, const QString& relative) {
        if (relative == "top.dpl" && !byPermissions)
            QDir(gone).removeRecursively();
    });
    if (byPermissions)
        ::chmod(gone.toUtf8().constData(), 0700);
    QCOMPARE(run.found, (QStringList{"top.dpl", "kept/k.dpl"}));
    QCOMPARE(run.ended, 1);
}

void TestSearch::linksAndLoops()
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    makeTree(outside.path(), {"o.dpl"});
    makeTree(dir.path(),
             {"r.dpl", "a/x.dpl", "a/up -> ..", "self -> .", "a/b/back -> ../..", "out -> " + outside.path(),
              "twice -> " + outside.path(), "file.dpl -> r.dpl", "dead.dpl -> nowhere"});
    const Run run = search(dir.path(), "*.dpl");
    QCOMPARE(run.ended, 1);
    // Every real folder is walked once; the outside folder is reached
    // through one of its two links only. Links to files, and links to
    // nothing, are entries like files.
    QStringList outsideHits = run.found.filter("o.dpl");
    QCOMPARE(outsideHits.size(), 1);
    QVERIFY(outsideHits[0] == "out/o.dpl" || outsideHits[0] == "twice/o.dpl");
    QStringList rest = run.found;
    rest.removeAll(outsideHits[0]);
    rest.sort();
    QCOMPARE(rest, (QStringList{"a/x.dpl", "dead.dpl", "file.dpl", "r.dpl"}));
}

void TestSearch::failingHandlerStillEnds()
{
    QTemporaryDir dir;
    makeTree(dir.path(), {"a.dpl", "b.dpl", "sub/c.dpl"});
    int found = 0, ended = 0;
    bool runningAtEnd = true;
    bool nestedStarted = false;
    FolderSearch* self = nullptr;
    FolderSearch s({[&](const std::string&) {
                        ++found;
                        // A start from inside the search does nothing.
                        self->execute("/", "*");
                        nestedStarted = ended > 0;
                        throw std::runtime_error("handler failed");
                    },
                    [&] {
                        ++ended;
                        runningAtEnd = self->running();
                    },
                    {}});
    self = &s;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, s.execute(dir.path().toStdString(), "*.dpl"));
    QCOMPARE(found, 1);
    QCOMPARE(ended, 1);
    QVERIFY(!runningAtEnd);
    QVERIFY(!nestedStarted);
    QVERIFY(!s.running());
}

void TestSearch::rowTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("hasFacts");
    QTest::newRow("run-only package") << "Run.dpl"
                                      << "DPL-Run" << true;
    QTest::newRow("design and run") << "Both.DPL"
                                    << "DPL-Run/Dsgn" << true;
    QTest::newRow("neither flag") << "Plain.Dpl"
                                  << "DPL-Unk." << true;
    QTest::newRow("not a package") << "text.dpl"
                                   << "DPL-Unk." << true;
    QTest::newRow("package source, not probed") << "Pkg.dpk"
                                                << "DPK" << true;
    QTest::newRow("only a-z raised") << "n.p\xC3\xA5s"
                                     << "P\xC3\xA5S" << true;
    QTest::newRow("no extension") << "README"
                                  << "" << true;
    QTest::newRow("last dot counts") << "a.b.dcu"
                                     << "DCU" << true;
    QTest::newRow("dangling link: no facts") << "dead.dpl"
                                             << "DPL-Unk." << false;
    QTest::newRow("pipe: no facts, no wait") << "pipe.dpl"
                                             << "DPL-Unk." << false;
}

void TestSearch::rowTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(bool, hasFacts);
    QTemporaryDir dir;
    const QString path = dir.path() + '/' + name;
    using quillon::test::PeBuilder;
    if (name.startsWith("Run"))
        PeBuilder().packageExports().packageInfo({0x40000000 | 0x4, {}, {}}).build().writeTo(path.toStdString());
    else if (name.startsWith("Both"))
        PeBuilder().packageExports().packageInfo({0x40000000 | 0x6, {}, {}}).build().writeTo(path.toStdString());
    else if (name.startsWith("Plain"))
        PeBuilder().packageExports().packageInfo({0x40000000, {}, {}}).build().writeTo(path.toStdString());
    else if (name == "dead.dpl")
        QVERIFY(::symlink("nowhere", path.toUtf8().constData()) == 0);
    else if (name == "pipe.dpl")
        QVERIFY(::mkfifo(path.toUtf8().constData(), 0600) == 0);
    else
        makeTree(dir.path(), {name});

    const FileRowTexts row = findRowTexts(path.toStdString(), SharedFileList());
    QCOMPARE(row.name, name);
    QCOMPARE(row.location, dir.path() + '/');
    QCOMPARE(row.location + row.name, path);
    QCOMPARE(row.type, type);
    QCOMPARE(row.shared, QStringLiteral("No"));
    QCOMPARE(row.facts.has_value(), hasFacts);
    const QStringList cells = findRowCells(row);
    QCOMPARE(cells.size(), 9);
    QCOMPARE(cells[0], name);
    QCOMPARE(cells[3], type);
    if (hasFacts) {
        QCOMPARE(cells[2], QString::number(QFileInfo(path).size()));
        QCOMPARE(cells[8], QStringLiteral("1"));
        QVERIFY(!cells[5].isEmpty());
    } else {
        for (int c : {2, 5, 6, 7, 8})
            QVERIFY(cells[c].isEmpty());
    }
}

void TestSearch::sharedThroughPrefix()
{
    for (const auto arch : {WinePrefix::Arch::Win32, WinePrefix::Arch::Win64}) {
        TempPrefix p(arch);
        p.writeSystemReg("");
        const std::string system = systemSearchFolder(p.prefix());
        QVERIFY(!system.empty());
        p.writeFile(system.substr(p.folder().size() + 1) + "/vcl30.dpl", "x");
        p.writeFile("drive_c/Lib/Mine.dpl", "x");
        p.writeFile("drive_c/Lib/Other.dpl", "x");
        const QString libMine = QString::fromStdString(p.path("drive_c/Lib/Mine.dpl"));
        const WinePrefix prefix = p.prefix();
        const SharedFileList shared({"C:\\WINDOWS\\SYSTEM32\\VCL30.DPL", libMine.toUpper(), "C:\\Lib\\Gone.dpl"},
                                    &prefix);
        // The registry's Windows form reaches the file through the drives
        // (system32 of a 64-bit prefix is syswow64 for the 32-bit IDE).
        QCOMPARE(shared.sharedText(QString::fromStdString(system + "/vcl30.dpl")), QStringLiteral("Yes"));
        // A Unix path stored as it is, in other letter case.
        QCOMPARE(shared.sharedText(libMine), QStringLiteral("Yes"));
        QCOMPARE(shared.sharedText(QString::fromStdString(p.path("drive_c/Lib/Other.dpl"))), QStringLiteral("No"));
        // The stored form itself still counts.
        QCOMPARE(shared.sharedText("c:\\windows\\system32\\vcl30.dpl"), QStringLiteral("Yes"));
    }
    QCOMPARE(SharedFileList().sharedText("/x.dpl"), QStringLiteral("No"));
}

void TestSearch::systemFolder()
{
    TempPrefix p32(WinePrefix::Arch::Win32);
    TempPrefix p64(WinePrefix::Arch::Win64);
    p64.writeSystemReg("");
    QVERIFY(QString::fromStdString(systemSearchFolder(p32.prefix())).endsWith("/drive_c/windows/system32"));
    QVERIFY(QString::fromStdString(systemSearchFolder(p64.prefix())).endsWith("/drive_c/windows/syswow64"));
    QTemporaryDir none;
    QCOMPARE(systemSearchFolder(WinePrefix((none.path() + "/missing").toStdString())), std::string());
}

void TestSearch::cliFind()
{
    QTemporaryDir dir;
    makeTree(dir.path(), {"a.dpl", "b.txt", "sub/c.DPL", "dead.dpl -> nowhere"});
    TempPrefix prefix;
    prefix.writeFile("drive_c/windows/system32/vcl30.dpl", "x");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WINEPREFIX", QString::fromStdString(prefix.folder()));

    auto run = [&](const QStringList& args, int expectedCode) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUILLON_CLI), QStringList{"find"} + args);
        [&] { QVERIFY(p.waitForFinished(30000)); }();
        [&] { QCOMPARE(p.exitCode(), expectedCode); }();
        return QString::fromUtf8(p.readAllStandardOutput());
    };

    const QStringList lines = run({dir.path(), "*.dpl"}, 0).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QStringList names;
    for (const QString& line : lines) {
        const QStringList cells = line.split('\t');
        QCOMPARE(cells.size(), 9);
        names << cells[1] + cells[0];
        QCOMPARE(cells[4], QStringLiteral("No"));
    }
    // The top folder first, then the subfolder.
    QCOMPARE(names.last(), dir.path() + "/sub/c.DPL");
    const QStringList dead = lines.filter("dead.dpl").value(0).split('\t');
    QCOMPARE(dead.mid(2, 3), (QStringList{"", "DPL-Unk.", "No"}));

    const QJsonArray rows = QJsonDocument::fromJson(run({"--json", dir.path(), "*.dpl"}, 0).toUtf8()).array();
    QCOMPARE(rows.size(), 3);
    for (const char* field :
         {"name", "location", "size", "type", "shared", "modified", "created", "lastAccess", "links"})
        QVERIFY2(rows[0].toObject().contains(QLatin1String(field)), field);
    for (const auto& r : rows)
        if (r.toObject()["name"] == "dead.dpl")
            QVERIFY(r.toObject()["size"].isNull());

    // The system folder of the prefix in place of the folder.
    const QStringList system = run({"--system", "*.DPL"}, 0).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(system.size(), 1);
    QVERIFY(system[0].startsWith("vcl30.dpl\t" + QString::fromStdString(prefix.path("drive_c/windows/system32/"))));
    QCOMPARE(run({"--json", "--system", "/ignored", "*.nothing"}, 0).trimmed(), QStringLiteral("[]"));

    QCOMPARE(run({dir.path()}, 2), QString());
    QCOMPARE(run({dir.path() + "/missing", "*"}, 1), QString());
}

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
