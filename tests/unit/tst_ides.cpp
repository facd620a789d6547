// The IDEs of a Wine prefix: finding them, their lists in load order, the
// check of their packages, the switches through the real file, and
// quillon-cli ide.

#include "deps/IdeCheck.h"
#include "settings/IdeInstallations.h"
#include "support/CliRun.h"
#include "support/IdeFixture.h"
#include "support/TempPrefix.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

using namespace quillon;
using quillon::test::ServerLock;
using quillon::test::TempPrefix;

namespace {

// QVERIFY expands to a plain return, so a helper that returns a value cannot use it. A name that
// fits no IDE ends the whole test program through qFatal instead, and callers use the result
// unchecked.
IdeInstallation ideOf(const WinePrefix& prefix, const QString& name)
{
    auto ide = findIde(findIdes(prefix), name);
    if (!ide)
        qFatal("%s", ide.error().c_str());
    return *ide;
}

// "list|name|disabledBy" of each registration, in order.
QStringList registrationsOf(const IdePackages& packages)
{
    // The state is written as the number of its enumerator, so expected lists have to build that
    // number from DisabledBy, as listsInLoadOrder does.
    QStringList out;
    for (const IdeRegistration& r : packages.registrations)
        out << ideListName(r.list) + u'|' + r.name + u'|' + QString::number(static_cast<int>(r.disabledBy));
    return out;
}

// "kind|package|details" of each problem, in order.
QStringList problemsOf(const IdeCheckReport& report)
{
    QStringList out;
    for (const IdeProblem& p : report.problems) {
        // Empty details are left out without a placeholder, so a line shows the values but not
        // which field held each. "missing file|gone70.bpl" has none, "duplicate
        // unit|dupb70.bpl|Shared|..." has two, and p.other comes last when it is set.
        QString line = QString::fromLatin1(ideProblemKindText(p.kind)) + u'|' + p.package;
        for (const std::string& detail : {p.required, p.compiler, p.unit, p.import})
            if (!detail.empty())
                line += u'|' + QString::fromStdString(detail);
        if (!p.other.isEmpty())
            line += u'|' + p.other;
        out << line;
    }
    return out;
}

// A server listening on the prefix's server socket, as a running wineserver
// does; closed (the socket file left behind, as a killed server leaves it)
// by stop().
class ServerSocket {
public:
    // Leaves a listening socket behind, or ends the test program: a constructor has no result to
    // report, and a test that went on without a server would fail for a misleading reason.
    explicit ServerSocket(const WinePrefix& prefix)
    {
        // back() needs serverFolders() to return at least one folder; the last one is used.
        const std::string folder = prefix.serverFolders().back();
        std::filesystem::create_directories(folder);
        // bind fails when the name already exists, so a file left at this path has to be unlinked
        // before the socket is bound.
        m_path = folder + "/socket";
        ::unlink(m_path.c_str());
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a small fixed array; snprintf stays within it and ends the text with a zero.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_path.c_str());
        // A client's connect completes once the socket listens, as long as the backlog has room,
        // so nothing here has to accept connections.
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 4) != 0)
            qFatal("cannot listen on %s", m_path.c_str());
        m_folder = folder;
    }
    // Closing the descriptor does not remove the socket's name from the file system. The file
    // stays, and a connect to it is refused, which is the state a killed server leaves.
    void stop()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // The destructor calls stop() again; without the reset it would close a descriptor number
        // that may belong to something else by then.
        m_fd = -1;
    }
    ~ServerSocket()
    {
        stop();
        // The error_code overload reports a failed removal instead of throwing, since an exception
        // that leaves a destructor ends the program.
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

private:
    int m_fd = -1;
    std::string m_path;
    std::string m_folder;
};

} // namespace

// Each test makes its own prefix and fills it with writeIdeFixture, so a test that switches
// packages cannot disturb another. The indexes, counts and names expected below all depend on that
// fixture: a package added to it changes the load order, the check's problems and the CLI's output
// together.
class TestIdes : public QObject {
    Q_OBJECT

private slots:
    void findsEveryIde();
    void listsInLoadOrder();
    void resolvesMacrosAndLibrary();
    void checkFindsEachProblemWhereItIs_data();
    void checkFindsEachProblemWhereItIs();
    void switchesRoundTripThroughTheFile();
    void switchesRefusedWhileServerRuns();
    void cliListsChecksAndSwitches();
};

void TestIdes::findsEveryIde()
{
    TempPrefix p(WinePrefix::Arch::Win64);
    quillon::test::writeIdeFixture(p);
    // Both registry files are kept as one text, so a change to either shows in the comparison at
    // the end.
    const std::string before = p.readFile("user.reg") + p.readFile("system.reg");
    const std::vector<IdeInstallation> ides = findIdes(p.prefix());
    QStringList seen;
    // One entry is "key=product=flags": u for user settings, i for installed, and - in the place
    // of a flag that is not set. "CodeGear\BDS\7.0=Delphi 2010=-i" is installed but has no user
    // settings.
    for (const IdeInstallation& ide : ides)
        seen << ide.key() + u'=' + ide.product + u'=' + (ide.userSettings ? u'u' : u'-') +
                    (ide.installed ? u'i' : u'-');
    // Version 9.0 comes before 23.0, which sorting the keys as text would reverse, and 13.0, the
    // one without a product name, comes last. The indexes further down rely on this order: 1 is
    // Delphi 7 and 5 is RAD Studio 12 Athens.
    QCOMPARE(seen, QStringList({"Borland\\Delphi\\3.0=Delphi 3=u-", "Borland\\Delphi\\7.0=Delphi 7=ui",
                                "Borland\\BDS\\5.0=Delphi 2007=ui", "CodeGear\\BDS\\7.0=Delphi 2010=-i",
                                "Embarcadero\\BDS\\9.0=RAD Studio XE2=ui",
                                "Embarcadero\\BDS\\23.0=RAD Studio 12 Athens=ui", "Embarcadero\\BDS\\13.0==u-"}));
    // Only the foreign key has a problem.
    for (const IdeInstallation& ide : ides)
        QCOMPARE(ide.problems.size(), size_t(ide.version == u"13.0" ? 1 : 0));
    QCOMPARE(ides[1].root, QStringLiteral("C:\\D7"));
    // rootPath is empty when there is no folder; value_or turns that into a failed comparison
    // instead of an exception.
    QCOMPARE(QString::fromStdString(ides[1].rootPath.value_or("")), QString::fromStdString(p.path("drive_c/D7")));
    QCOMPARE(ides[5].personalities, QStringList({"BCB.Win32", "Delphi.Win32", "Delphi.Win64"}));

    // The names a user gives.
    for (const char* name : {"delphi\\7.0", "Borland\\Delphi\\7.0", "DELPHI 7", "Delphi/7.0"})
        QCOMPARE(findIde(ides, QString::fromLatin1(name))->version, QStringLiteral("7.0"));
    const auto none = findIde(ides, "Delphi 9");
    QVERIFY(!none);
    // The refusal has to list the IDEs that are there, so a user can pick a name that works.
    QVERIFY2(none.error().find("Delphi\\7.0 (Delphi 7)") != std::string::npos, none.error().c_str());
    // Reading never writes.
    for (const IdeInstallation& ide : ides)
        readIdePackages(p.prefix(), ide);
    QCOMPARE(p.readFile("user.reg") + p.readFile("system.reg"), before);
}

void TestIdes::listsInLoadOrder()
{
    TempPrefix p(WinePrefix::Arch::Win64);
    quillon::test::writeIdeFixture(p);
    // The codes come from the enumerators, so renumbering DisabledBy does not break the expected
    // lists.
    const int none = static_cast<int>(DisabledBy::None);
    const QString off = QString::number(static_cast<int>(DisabledBy::DisabledPackages));
    const QString under = QString::number(static_cast<int>(DisabledBy::Underscore));
    const QString on = QString::number(none);

    // Wine's order, whatever the file's: "$" before "C", case ignored.
    const IdePackages d7 = readIdePackages(p.prefix(), ideOf(p.prefix(), "Delphi 7"));
    // Names appear as they are stored, with macros unresolved and their own case:
    // "c:\pkgs\dupb70.bpl" sorts between dupa70 and gone70 all the same. The disabled off70.bpl
    // keeps its place among the enabled ones.
    QCOMPARE(registrationsOf(d7),
             QStringList({"Known Packages|$(DELPHI)\\Bin\\good70.bpl|" + on,
                          "Known Packages|C:\\Other\\good70.bpl|" + on, "Known Packages|C:\\Pkgs\\dupa70.bpl|" + on,
                          "Known Packages|c:\\pkgs\\dupb70.bpl|" + on, "Known Packages|C:\\Pkgs\\gone70.bpl|" + on,
                          "Known Packages|C:\\Pkgs\\off70.bpl|" + off, "Known Packages|C:\\Pkgs\\old60.bpl|" + on,
                          "Known Packages|C:\\Pkgs\\stale70.bpl|" + on, "Known Packages|C:\\Pkgs\\text.bpl|" + on}));
    QVERIFY(!d7.defaults);
    QVERIFY(d7.problems.empty());

    // Delphi 2007's "_" rule, and a damaged list said as a problem.
    const IdePackages d2007 = readIdePackages(p.prefix(), ideOf(p.prefix(), "BDS\\5.0"));
    // Both registrations are still read although the IDE's Disabled Packages list is damaged, and
    // fine100.bpl counts as enabled.
    QCOMPARE(registrationsOf(d2007), QStringList({"Known Packages|$(BDS)\\bin\\fine100.bpl|" + on,
                                                  "Known Packages|$(BDS)\\bin\\hidden100.bpl|" + under}));
    QCOMPARE(d2007.problems.size(), size_t(1));
    QVERIFY2(QString::fromStdString(d2007.problems[0]).contains("Disabled Packages"), d2007.problems[0].c_str());

    // The IDE packages first, the experts reversed, then the 64-bit lists.
    const IdePackages athens = readIdePackages(p.prefix(), ideOf(p.prefix(), "BDS\\23.0"));
    // both290.bpl stands once in the 32-bit list and once in the x64 list; the two are separate
    // registrations and neither replaces the other.
    QCOMPARE(registrationsOf(athens),
             QStringList({"Known IDE Packages|$(BDS)\\bin\\ide290.bpl|" + on,
                          "Known Packages|$(BDS)\\bin\\both290.bpl|" + on, "Experts|My expert|" + on,
                          "Known Packages x64|$(BDS)\\bin64\\both290.bpl|" + on,
                          "Known Packages x64|$(BDS)\\bin64\\wrong290.bpl|" + on}));
    // An expert is known by a label rather than by a file: name and description both give "My
    // expert", and the path of the DLL is in stored.
    QCOMPARE(athens.registrations[2].stored, QStringLiteral("$(BDS)\\bin\\expert.dll"));
    QCOMPARE(athens.registrations[2].description, QStringLiteral("My expert"));

    // Before the first start: the installation's lists, as defaults.
    const IdePackages d2010 = readIdePackages(p.prefix(), ideOf(p.prefix(), "Delphi 2010"));
    QVERIFY(d2010.defaults);
    QCOMPARE(registrationsOf(d2010), QStringList({"Known Packages|$(BDS)\\bin\\dflt140.bpl|" + on}));
}

void TestIdes::resolvesMacrosAndLibrary()
{
    TempPrefix p(WinePrefix::Arch::Win64);
    quillon::test::writeIdeFixture(p);
    const IdePackages d7 = readIdePackages(p.prefix(), ideOf(p.prefix(), "Delphi 7"));
    // $(DELPHI) becomes the IDE's root C:\D7. file is the resolved Windows path, while path is the
    // same file in the Unix file system, under the prefix's drive_c.
    QCOMPARE(d7.registrations[0].file, QStringLiteral("C:\\D7\\Bin\\good70.bpl"));
    QCOMPARE(QString::fromStdString(d7.registrations[0].path.value_or("")),
             QString::fromStdString(p.path("drive_c/D7/Bin/good70.bpl")));
    // Delphi 7 has a single library entry; XE2 below has one for each platform, Win32 before
    // Win64.
    QCOMPARE(d7.library.size(), size_t(1));
    QCOMPARE(d7.library[0].values.size(), size_t(2));

    const IdeInstallation xe2 = ideOf(p.prefix(), "RAD Studio XE2");
    const IdePackages x = readIdePackages(p.prefix(), xe2);
    // This package lies under the Public Documents folder and not under the installation root
    // C:\XE2.
    QCOMPARE(x.registrations[0].file,
             QStringLiteral("C:\\users\\Public\\Documents\\RAD Studio\\9.0\\Bpl\\xcomp160.bpl"));
    QVERIFY(x.registrations[0].path && std::filesystem::exists(*x.registrations[0].path));
    QCOMPARE(x.library.size(), size_t(2));
    QCOMPARE(x.library[0].platform, QStringLiteral("Win32"));
    QCOMPARE(x.library[1].platform, QStringLiteral("Win64"));
    // $(Platform) takes the platform given as the last argument: $(BDSLIB) gives C:\XE2\lib, then
    // Win64 and release follow.
    QCOMPARE(resolveIdeMacros(p.prefix(), xe2, "$(BDSLIB)\\$(Platform)\\release", "Win64"),
             QStringLiteral("C:\\XE2\\lib\\Win64\\release"));
    // The common folder depends on the version: "RAD Studio\9.0" in the XE2 package path above,
    // "Embarcadero\Studio\23.0" here.
    QCOMPARE(resolveIdeMacros(p.prefix(), ideOf(p.prefix(), "BDS\\23.0"), "$(BDSCOMMONDIR)"),
             QStringLiteral("C:\\users\\Public\\Documents\\Embarcadero\\Studio\\23.0"));
    // The package output folder of the platform is searched.
    QCOMPARE(QString::fromStdString(x.ideFolders32.back()), QString::fromStdString(p.path("drive_c/XE2Out/Win32")));
}

void TestIdes::checkFindsEachProblemWhereItIs_data()
{
    // ide is a name as a user gives it, and problems holds the lines problemsOf makes, in the
    // order the check reports them.
    QTest::addColumn<QString>("ide");
    QTest::addColumn<QStringList>("problems");
    QTest::newRow("Delphi 3") << "Delphi 3" << QStringList({"missing file|vcl30.dpl"});
    // For "registered twice" and "duplicate unit" the last part is the registration that loads
    // earlier. One package can have several problems, as old60.bpl does, and the disabled
    // off70.bpl has none.
    QTest::newRow("Delphi 7") << "Delphi 7"
                              << QStringList({"registered twice|good70.bpl|$(DELPHI)\\Bin\\good70.bpl",
                                              "duplicate unit|dupb70.bpl|Shared|C:\\Pkgs\\dupa70.bpl",
                                              "missing file|gone70.bpl", "other compiler|old60.bpl|Delphi 6",
                                              "missing package|old60.bpl|rtl60.bpl",
                                              "missing export|stale70.bpl|rtl70.bpl|@Classes@TList@Add$qqrpv",
                                              "not a package|text.bpl"});
    // The damaged Disabled Packages list belongs to the reading of the packages, so it adds
    // nothing to the check's report.
    QTest::newRow("Delphi 2007") << "Delphi 2007" << QStringList();
    QTest::newRow("XE2, the output folder searched") << "BDS\\9.0" << QStringList();
    // both290.bpl is not "registered twice" here, because its two registrations are for different
    // platforms. wrong290.bpl is a Win32 package in the x64 list.
    QTest::newRow("12 Athens, the lists of each platform apart")
        << "RAD Studio 12 Athens" << QStringList({"other compiler|wrong290.bpl|Win32"});
}

void TestIdes::checkFindsEachProblemWhereItIs()
{
    QFETCH(QString, ide);
    QFETCH(QStringList, problems);
    TempPrefix p(WinePrefix::Arch::Win64);
    quillon::test::writeIdeFixture(p);
    const IdeInstallation found = ideOf(p.prefix(), ide);
    const IdePackages packages = readIdePackages(p.prefix(), found);
    // Holds the last count given to the progress callback. It starts at 0, so a check that finds
    // files but reports no progress fails the comparison with report.checked.
    size_t last = 0;
    const IdeCheckReport report =
        checkIde(p.prefix(), found, packages, {[&](size_t done, size_t) { last = done; }, {}});
    QCOMPARE(problemsOf(report), problems);
    QCOMPARE(last, report.checked);
    for (const IdeProblem& problem : report.problems) {
        // startsWith also accepts "Known Packages x64", which the Athens row needs.
        QVERIFY(QString::fromStdString(problem.text).startsWith(found.displayName() + ", Known Packages"));
        // registration is an index into the packages passed to checkIde, so it is valid only with
        // that same list. Disabled packages are not checked, hence none may be named.
        QVERIFY(packages.registrations[problem.registration].enabled());
    }
}

void TestIdes::switchesRoundTripThroughTheFile()
{
    TempPrefix p(WinePrefix::Arch::Win64);
    quillon::test::writeIdeFixture(p);
    const WinePrefix prefix = p.prefix();
    const IdeInstallation d7 = ideOf(prefix, "Delphi 7");
    // Reads the registry again on every call, so the checks below see what reached the file and
    // not a registration held from before the switch.
    auto registration = [&](const QString& name) {
        auto r = findRegistration(readIdePackages(prefix, d7), name);
        if (!r)
            qFatal("%s", r.error().c_str());
        return *r;
    };

    // A second writer adds values to another key all the while.
    constexpr int kValues = 60;
    // The second writer is a process of its own, so nothing in this program's memory can keep the
    // two in step. Updates lost between them show in the count of values further down.
    const pid_t writer = ::fork();
    QVERIFY(writer >= 0);
    if (writer == 0) {
        // A new RegistryContext for each value makes the child open the file again and again
        // between the parent's switches. It leaves through _exit, which skips the parent's
        // cleanup, including the removal of objects such as p; code 3 reports a failed write.
        for (int i = 0; i < kValues; ++i) {
            RegistryContext c(prefix, RegistryRoot::CurrentUser);
            if (!c.openKey("Software\\Borland\\Delphi\\Locales") || !c.setStringValue(QString::number(i), "v"))
                ::_exit(3);
        }
        ::_exit(0);
    }

    // By file name, ignoring case; a name that fits twice is refused with
    // both candidates.
    QVERIFY(disableIdePackage(prefix, d7, registration("STALE70.BPL")));
    QCOMPARE(registration("stale70.bpl").disabledBy, DisabledBy::DisabledPackages);
    const auto twice = findRegistration(readIdePackages(prefix, d7), "good70.bpl");
    QVERIFY(!twice);
    QVERIFY2(twice.error().find("C:\\Other\\good70.bpl") != std::string::npos, twice.error().c_str());
    // The full stored path picks one registration even where a bare file name would fit several.
    QVERIFY(enableIdePackage(prefix, d7, registration("C:\\Pkgs\\off70.bpl")));
    QVERIFY(registration("off70.bpl").enabled());
    QVERIFY(enableIdePackage(prefix, d7, registration("stale70.bpl")));
    QVERIFY(registration("stale70.bpl").enabled());
    QVERIFY(removeIdePackage(prefix, d7, registration("text.bpl")));
    QVERIFY(!findRegistration(readIdePackages(prefix, d7), "text.bpl"));

    // The values can be counted only after the child has ended; before that some would still be on
    // their way.
    int status = 0;
    ::waitpid(writer, &status, 0);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    RegistryContext c(prefix, RegistryRoot::CurrentUser);
    QVERIFY(c.openKey("Software\\Borland\\Delphi\\Locales"));
    // The writer's 60 values and the one the key held before make 61; a smaller count means that
    // one writer overwrote the other.
    QCOMPARE(c.valueNames().size(), kValues + 1);
    // Nine registrations less the removed text.bpl. Disabling and enabling stale70.bpl and
    // off70.bpl leaves their registrations in the list.
    QCOMPARE(readIdePackages(prefix, d7).registrations.size(), size_t(8));

    // Delphi 2007's "_" goes when the package is enabled; a Delphi 2007
    // package disabled with the list comes back on.
    const IdeInstallation d2007 = ideOf(prefix, "Delphi 2007");
    // The result is used unchecked, so the name has to fit exactly one registration.
    auto in2007 = [&](const QString& name) { return *findRegistration(readIdePackages(prefix, d2007), name); };
    QVERIFY(enableIdePackage(prefix, d2007, in2007("hidden100.bpl")));
    // The underscore that marks the package as disabled is part of its description; enabling
    // leaves the plain "Hidden".
    QCOMPARE(in2007("hidden100.bpl").description, QStringLiteral("Hidden"));
    QVERIFY(in2007("hidden100.bpl").enabled());

    // The installation's defaults are never written; experts have no
    // disabled list.
    const IdeInstallation d2010 = ideOf(prefix, "Delphi 2010");
    const Status refused = disableIdePackage(prefix, d2010, readIdePackages(prefix, d2010).registrations[0]);
    QVERIFY(!refused);
    QVERIFY2(refused.failure().cause.find("no user settings") != std::string::npos, refused.failure().cause.c_str());
    const IdeInstallation athens = ideOf(prefix, "BDS\\23.0");
    QVERIFY(!disableIdePackage(prefix, athens, *findRegistration(readIdePackages(prefix, athens), "My expert")));
    // In the x64 lists, the x64 disabled list.
    const auto wrong = findRegistration(readIdePackages(prefix, athens), "wrong290.bpl");
    QVERIFY(disableIdePackage(prefix, athens, *wrong));
    c.closeKey();
    RegistryContext x64(prefix, RegistryRoot::CurrentUser);
    QVERIFY(x64.openKey("Software\\Embarcadero\\BDS\\23.0\\Disabled Packages x64"));
    // The value's name is the path as stored, with $(BDS) unresolved, just as in the list of known
    // packages.
    QCOMPARE(x64.valueNames(), QStringList({"$(BDS)\\bin64\\wrong290.bpl"}));
}

void TestIdes::switchesRefusedWhileServerRuns()
{
    TempPrefix p(WinePrefix::Arch::Win64);
    quillon::test::writeIdeFixture(p);
    const WinePrefix prefix = p.prefix();
    const IdeInstallation d7 = ideOf(prefix, "Delphi 7");
    // Read before the server starts and used for every attempt, so the outcome depends on the
    // server's state alone.
    const IdeRegistration good = readIdePackages(prefix, d7).registrations[0];
    const std::string before = p.readFile("user.reg");
    {
        ServerSocket server(prefix);
        QVERIFY(prefix.serverRunning());
        // Both calls run while the list is built, before the first check, so the comparison of the
        // file below covers the two together.
        for (const Status& s : {disableIdePackage(prefix, d7, good), removeIdePackage(prefix, d7, good)}) {
            QVERIFY(!s);
            QVERIFY2(s.failure().cause.find("wineserver") != std::string::npos, s.failure().cause.c_str());
        }
        QCOMPARE(p.readFile("user.reg"), before);
        // A socket left behind by a server that is gone stops nothing.
        server.stop();
        QVERIFY(!prefix.serverRunning());
    }
    {
        // There is no socket this time: the lock alone has to be enough to refuse the switch.
        ServerLock lock(prefix, false, true);
        QVERIFY(!disableIdePackage(prefix, d7, good));
        QCOMPARE(p.readFile("user.reg"), before);
    }
    // The same call succeeds once the lock is gone, which shows that the refusals came from the
    // server and not from the registration.
    QVERIFY(disableIdePackage(prefix, d7, good));
}

void TestIdes::cliListsChecksAndSwitches()
{
    TempPrefix p(WinePrefix::Arch::Win64);
    quillon::test::writeIdeFixture(p);
    const std::vector<std::pair<QString, QString>> env{{"WINEPREFIX", QString::fromStdString(p.folder())}};

    auto ides = quillon::test::runCliWith({"ide", "--json"}, env);
    QCOMPARE(ides.exitCode, 0);
    const QJsonArray list = QJsonDocument::fromJson(ides.out).array();
    // The order is that of findsEveryIde: 0 is Delphi 3, which is not installed and so has a null
    // rootPath, and 3 is Delphi 2010, which has no user settings.
    QCOMPARE(list.size(), 7);
    QCOMPARE(list[1].toObject()["key"].toString(), QStringLiteral("Borland\\Delphi\\7.0"));
    QCOMPARE(list[1].toObject()["rootPath"].toString(), QString::fromStdString(p.path("drive_c/D7")));
    QVERIFY(list[0].toObject()["rootPath"].isNull());
    QCOMPARE(list[3].toObject()["userSettings"].toBool(), false);

    auto packages = quillon::test::runCliWith({"ide", "packages", "--json", "delphi\\7.0"}, env);
    QCOMPARE(packages.exitCode, 0);
    const QJsonArray regs = QJsonDocument::fromJson(packages.out).object()["packages"].toArray();
    // The indexes follow the load order: 0 is the good70.bpl under $(DELPHI), 4 is gone70.bpl, 5
    // is off70.bpl and 8 is text.bpl.
    QCOMPARE(regs.size(), 9);
    const QJsonObject good = regs[0].toObject();
    QCOMPARE(good["found"].toBool(), true);
    QCOMPARE(good["compiler"].toString(), QStringLiteral("Delphi 7"));
    QCOMPARE(good["usage"].toString(), QStringLiteral("run-time"));
    QVERIFY(good["disabledBy"].isNull());
    QCOMPARE(regs[5].toObject()["disabledBy"].toString(), QStringLiteral("Disabled Packages"));
    QCOMPARE(regs[8].toObject()["found"].toBool(), true); // the text file
    QVERIFY(regs[8].toObject()["compiler"].isNull());
    // gone70.bpl is missing on disk, yet its mapped path is still given, so a user can see where
    // it was looked for.
    QVERIFY(regs[4].toObject()["path"].isString());

    auto check = quillon::test::runCliWith({"ide", "check", "--json", "Delphi 7"}, env);
    // The exit code tells three outcomes apart: 2 when the check finds problems, 0 when it finds
    // none, and 1 when the command itself fails, as with the unknown "Delphi 99".
    QCOMPARE(check.exitCode, 2);
    const QJsonArray problems = QJsonDocument::fromJson(check.out).object()["problems"].toArray();
    QCOMPARE(problems.size(), 7);
    QCOMPARE(problems[1].toObject()["kind"].toString(), QStringLiteral("duplicate unit"));
    QCOMPARE(problems[1].toObject()["unit"].toString(), QStringLiteral("Shared"));
    QCOMPARE(quillon::test::runCliWith({"ide", "check", "Delphi 2007"}, env).exitCode, 0);
    QCOMPARE(quillon::test::runCliWith({"ide", "check", "Delphi 99"}, env).exitCode, 1);

    auto ambiguous = quillon::test::runCliWith({"ide", "disable", "Delphi 7", "GOOD70.BPL"}, env);
    QCOMPARE(ambiguous.exitCode, 1);
    QVERIFY2(ambiguous.err.contains("C:\\Other\\good70.bpl"), ambiguous.err.constData());
    auto disable = quillon::test::runCliWith({"ide", "disable", "Delphi\\7.0", "C:\\Other\\good70.bpl"}, env);
    QCOMPARE(disable.exitCode, 0);
    // gone70.bpl is already enabled and its file is missing; neither makes the command fail.
    auto enable = quillon::test::runCliWith({"ide", "enable", "Delphi 7", "gone70.bpl"}, env);
    QCOMPARE(enable.exitCode, 0);
    auto remove = quillon::test::runCliWith({"ide", "remove", "Delphi 7", "old60.bpl"}, env);
    QCOMPARE(remove.exitCode, 0);
    const QString after = QString::fromStdString(p.readFile("user.reg"));
    QVERIFY(!after.contains("old60"));
    // The section name has doubled backslashes in user.reg, and each of them is doubled once more
    // in the C++ literal.
    QVERIFY(after.contains("[Software\\\\Borland\\\\Delphi\\\\7.0\\\\Disabled Packages]"));
    // Two packages are off now: off70.bpl from the fixture and C:\Other\good70.bpl from the
    // command above.
    QCOMPARE(quillon::test::runCliWith({"ide", "packages", "Delphi 7"}, env).out.count("no (Disabled Packages)"), 2);
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc file is included
// after the class because Q_OBJECT stands in a .cpp file.
QTEST_GUILESS_MAIN(TestIdes)
#include "tst_ides.moc"
