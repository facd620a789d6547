// What the window remembers between runs: the settings file (read, written,
// damaged, from a later version, removed by --reset-settings), and the
// window that restores its size, page, folders and recent packages from it.
// Every settings file lives in a temporary folder.

#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/RecentPackages.h"
#include "gui/WindowState.h"
#include "gui/pages/DependenciesPage.h"
#include "gui/pages/GeneralInfoPage.h"
#include "gui/pages/SmartFindPage.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowPages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;

namespace {

const QString kFixtures = QStringLiteral(QUILLON_FIXTURES_DIR);

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString currentPage(const MainWindow& w)
{
    return pageControlOf(w)->currentWidget()->objectName();
}

// The geometry of every named control of the page in front, relative to
// the page: what the window's layout made of its size.
QMap<QString, QRect> controlPlaces(const MainWindow& w)
{
    QWidget* page = pageControlOf(w)->currentWidget();
    QMap<QString, QRect> out;
    for (QWidget* c : page->findChildren<QWidget*>())
        if (!c->objectName().isEmpty() && !c->objectName().startsWith(QLatin1String("qt_")))
            out.insert(c->objectName(), QRect(c->mapTo(page, QPoint(0, 0)), c->size()));
    return out;
}

} // namespace

class TestWindowState : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;

    // A window as the program makes it: its settings from m_file.
    std::unique_ptr<MainWindow> openWindow(std::shared_ptr<ScriptedDialogs> dialogs = nullptr, Status* read = nullptr)
    {
        auto w = std::make_unique<MainWindow>(dialogs ? dialogs : std::make_shared<ScriptedDialogs>());
        const Status status = w->useSettings(SettingsFile(m_file));
        if (read)
            *read = status;
        return w;
    }

    // The size of a window made without settings, shown.
    static QSize openingSize()
    {
        MainWindow w(std::make_shared<ScriptedDialogs>());
        w.show();
        return w.size();
    }

    // A copy of a fixture package in the temporary folder.
    QString packageCopy(const QString& fixture, const QString& name)
    {
        const QString path = m_dir->filePath(name);
        QFile::remove(path);
        if (!QFile::copy(kFixtures + "/" + fixture, path))
            qFatal("cannot copy %s", qPrintable(fixture));
        return path;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_file = m_dir->filePath(QStringLiteral("config/Quillon/Quillon.conf"));
    }
    void cleanup() { m_dir.reset(); }

    // What is written is read back as it was, folder names with commas,
    // spaces and quotes among them.
    void fileKeepsState()
    {
        WindowState state;
        state.geometry = QByteArray("\x01\xd9\xd0\xcb\x00\x03", 6);
        state.page = QStringLiteral("DependenciesTabSheet");
        state.folders = {{QStringLiteral("PackageOpenDialog"), QStringLiteral("/a, b/c")},
                         {QStringLiteral("SmartFind"), QStringLiteral("/x \"y\"")}};
        state.searchFolders = {QStringLiteral("/one"), QStringLiteral("/two,three")};
        state.recentPackages = {QStringLiteral("/p/b.bpl"), QStringLiteral("/p/a \u00e9.dpl")};
        const SettingsFile file(m_file);
        QVERIFY(file.write(state));
        const Result<WindowState> read = file.read();
        QVERIFY(read);
        QCOMPARE(*read, state);
        // A file that is not there is the first start.
        QVERIFY(file.remove());
        QVERIFY(!QFile::exists(m_file));
        QVERIFY(file.remove());
        QVERIFY(file.read());
        QCOMPARE(*file.read(), WindowState{});
    }

    // A settings file that cannot be used starts the window exactly as a
    // first start does; a damaged one is replaced at close, a later
    // version's is kept.
    void unusableFileStartsWithDefaults_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("folder");      // a folder where the file belongs
        QTest::addColumn<bool>("readFails");   // the read reports a failure
        QTest::addColumn<bool>("keptAtClose"); // the file is left as it was
        QTest::newRow("binary garbage") << QByteArray("\x00\x01\xff[[[\n====\n\xfe\xff\x00", 15) << false << false
                                        << false;
        QTest::newRow("values of the wrong form")
            << QByteArray("[General]\nversion=x\n[Window]\ngeometry=12\npage=@ByteArray(GenInfoTabSheet)\n"
                          "[Recent]\npackages\\size=2000000000\npackages\\1\\path=@Variant(\\0\\0\\0\\x7f)\n"
                          "[Dependencies]\nsearchFolders\\size=-5\n")
            << false << false << false;
        QTest::newRow("a geometry Qt does not take")
            << QByteArray("[Window]\ngeometry=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3\\0\\0)\n") << false << false
            << false;
        QTest::newRow("a page that is not there")
            << QByteArray("[Window]\npage=NoSuchTabSheet\n") << false << false << false;
        QTest::newRow("a later version") << QByteArray("[General]\nversion=7\n[Window]\npage=GenInfoTabSheet\n")
                                         << false << true << true;
        QTest::newRow("a folder in its place") << QByteArray() << true << true << true;
    }
    void unusableFileStartsWithDefaults()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, folder);
        QFETCH(bool, readFails);
        QFETCH(bool, keptAtClose);
        if (folder)
            QVERIFY(QDir().mkpath(m_file));
        else
            writeFile(m_file, contents);
        const QSize opening = openingSize();

        Status read;
        auto w = openWindow(nullptr, &read);
        QCOMPARE(!read, readFails);
        w->show();
        QCOMPARE(w->size(), opening);
        QCOMPARE(currentPage(*w), QStringLiteral("AboutTabSheet"));
        QVERIFY(w->recentPackages().files().isEmpty());
        QCOMPARE(pageOf<DependenciesPage>(*w)->SearchFolderList->count(), 0);
        w->close();
        if (folder) {
            QVERIFY(QFileInfo(m_file).isDir());
        } else if (keptAtClose) {
            QCOMPARE(readFile(m_file), contents);
        } else {
            const Result<WindowState> again = SettingsFile(m_file).read();
            QVERIFY(again);
            QCOMPARE(again->page, QStringLiteral("AboutTabSheet"));
        }
    }

    // The window is enlarged, its page switched, a folder added and a
    // package loaded; closed and made again, it opens as it was left, laid
    // out as a window enlarged by hand is. A file named on the command line
    // still opens on General Info.
    void windowReopensAsLeft()
    {
        const QString package = packageCopy(QStringLiteral("DemoPkg.dpl"), QStringLiteral("DemoPkg.dpl"));
        QSize enlarged;
        QMap<QString, QRect> places;
        {
            auto w = openWindow();
            QVERIFY(!QFile::exists(m_file));
            w->show();
            enlarged = w->size() + QSize(120, 90);
            w->resize(enlarged);
            w->loadPackageFile(package);
            pageOf<DependenciesPage>(*w)->SearchFolderList->addItem(m_dir->path());
            pageOf<SmartFindPage>(*w)->showFolder(m_dir->path());
            pageControlOf(*w)->setCurrentWidget(pageOf<GeneralInfoPage>(*w));
            QCoreApplication::processEvents();
            places = controlPlaces(*w);
            pageControlOf(*w)->setCurrentWidget(pageOf<DependenciesPage>(*w));
            w->close();
        }
        QVERIFY(QFile::exists(m_file));

        auto again = openWindow();
        QCOMPARE(currentPage(*again), QStringLiteral("DependenciesTabSheet"));
        again->show();
        QCOMPARE(again->size(), enlarged);
        QCOMPARE(pageOf<DependenciesPage>(*again)->SearchFolderList->count(), 1);
        QCOMPARE(pageOf<DependenciesPage>(*again)->SearchFolderList->item(0)->text(), m_dir->path());
        QCOMPARE(pageOf<SmartFindPage>(*again)->folder(), m_dir->path());
        QVERIFY(pageOf<SmartFindPage>(*again)->FindPackStartStopBTN->isEnabled());
        QCOMPARE(again->recentPackages().files(), QStringList{package});
        pageControlOf(*again)->setCurrentWidget(pageOf<GeneralInfoPage>(*again));
        QCoreApplication::processEvents();
        QCOMPARE(controlPlaces(*again), places);
        again->close();

        auto withFile = openWindow();
        withFile->openAtStart(package);
        withFile->show();
        QCOMPARE(currentPage(*withFile), QStringLiteral("GenInfoTabSheet"));
        QTRY_VERIFY(withFile->session().package());
        QCOMPARE(withFile->windowTitle(), QString::fromUtf8("Quillon \u2014 DemoPkg.dpl"));
    }

    // A maximised window opens maximised again.
    void maximisedWindowReopensMaximised()
    {
        {
            auto w = openWindow();
            w->showMaximized();
            QTRY_VERIFY(w->isMaximized());
            w->close();
        }
        auto again = openWindow();
        again->show();
        QTRY_VERIFY(again->isMaximized());
    }

    // Each file dialog starts, in the next run, in the folder of its last
    // choice, unless that folder is gone; a dialog of this run's own
    // choosing keeps its folder.
    void dialogsStartInRememberedFolder_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("answer"); // the file chosen, below the temporary folder
        QTest::addColumn<QString>("key");
        QTest::newRow("package") << "LoadBtn"
                                 << "packages/DemoPkg.dpl"
                                 << "PackageOpenDialog";
        QTest::newRow("compiled package") << "DPKFromDCPBtn"
                                          << "dcp/DemoPkg.dcp"
                                          << "DCPOpenDialog";
        // The file is there: the overwrite question is not answered, and
        // the dialog is cancelled then.
        QTest::newRow("package source") << "DPKFromDPLBtn"
                                        << "source/DemoPkg.dpk"
                                        << "DPKSaveDialog";
    }
    void dialogsStartInRememberedFolder()
    {
        QFETCH(QString, button);
        QFETCH(QString, answer);
        QFETCH(QString, key);
        const QString chosen = m_dir->filePath(answer);
        const QString folder = QFileInfo(chosen).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(kFixtures + "/DemoPkg.dpl", chosen));
        {
            auto dialogs = std::make_shared<ScriptedDialogs>();
            auto w = openWindow(dialogs);
            w->loadPackageFile(kFixtures + "/DemoPkg.dpl");
            dialogs->fileAnswers = {chosen, std::nullopt};
            QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
            QVERIFY(!dialogs->fileRequests.empty());
            QVERIFY(dialogs->fileRequests[0].initialDir.isEmpty());
            QCOMPARE(dialogs->fileRequests[0].folderKey, key);
            w->close();
        }
        auto dialogs = std::make_shared<ScriptedDialogs>();
        auto w = openWindow(dialogs);
        w->loadPackageFile(kFixtures + "/DemoPkg.dpl");
        QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
        QCOMPARE(dialogs->fileRequests.size(), size_t(1));
        QCOMPARE(dialogs->fileRequests[0].initialDir, folder);
        w->close();

        // Gone: the dialog starts where it would on a first start.
        QVERIFY(QDir(folder).removeRecursively());
        dialogs = std::make_shared<ScriptedDialogs>();
        w = openWindow(dialogs);
        w->loadPackageFile(kFixtures + "/DemoPkg.dpl");
        QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
        QCOMPARE(dialogs->fileRequests.size(), size_t(1));
        QVERIFY(dialogs->fileRequests[0].initialDir.isEmpty());
    }

    // The last ten packages loaded, most recent first and each once, are
    // offered by the file name box; one whose file is gone is dropped as
    // the box offers the list, and Enter on an offered name loads it.
    void recentPackagesOffered()
    {
        auto dialogs = std::make_shared<ScriptedDialogs>();
        auto w = openWindow(dialogs);
        QStringList loaded;
        for (int i = 0; i < 12; ++i) {
            loaded.prepend(packageCopy(QStringLiteral("DemoPkg.dpl"), QStringLiteral("Pkg%1.dpl").arg(i)));
            w->loadPackageFile(loaded.front());
        }
        w->loadPackageFile(loaded[3]);
        loaded.move(3, 0);
        QCOMPARE(w->recentPackages().files(), loaded.mid(0, 10));

        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QLineEdit* edit = pageOf<GeneralInfoPage>(*w)->FileNameEdit;
        w->setActivePage(pageOf<GeneralInfoPage>(*w));
        QVERIFY(QFile::remove(loaded[1]));
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("pkg1"));
        QCompleter* completer = edit->completer();
        QVERIFY(completer);
        QTRY_VERIFY(completer->popup()->isVisible());
        QStringList offered;
        for (int i = 0; i < completer->completionCount(); ++i) {
            completer->setCurrentRow(i);
            offered << completer->currentCompletion();
        }
        // Pkg11's file is gone, and Pkg1 was pushed out by newer ones.
        QVERIFY(!loaded.mid(0, 10).contains(m_dir->filePath("Pkg1.dpl")));
        QCOMPARE(offered, (QStringList{m_dir->filePath("Pkg10.dpl")}));
        QVERIFY(!w->recentPackages().files().contains(loaded[1]));

        QTest::keyClick(completer->popup(), Qt::Key_Down);
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        QVERIFY2(dialogs->errors.isEmpty(), qPrintable(dialogs->errors.join('|')));
        QCOMPARE(w->session().fileName(), m_dir->filePath("Pkg10.dpl").toStdString());
        QCOMPARE(w->recentPackages().files().front(), m_dir->filePath("Pkg10.dpl"));
    }

    // --reset-settings removes the file and ends, without a display.
    void resetSettingsRemovesFile()
    {
        writeFile(m_file, "[Window]\npage=GenInfoTabSheet\n");
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
        program.setProcessEnvironment(env);
        for (int run = 0; run < 2; ++run) { // the second finds nothing to remove
            program.start(QStringLiteral(QUILLON_GUI), {QStringLiteral("--reset-settings")});
            QVERIFY(program.waitForFinished(30000));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
            QVERIFY(!QFile::exists(m_file));
        }
    }
};

QTEST_MAIN(TestWindowState)
#include "tst_windowstate.moc"
