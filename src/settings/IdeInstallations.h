#pragma once
// Every Delphi and C++Builder IDE whose keys a Wine prefix's registry holds,
// each one's registered packages and library settings, read without
// writing; and the switches that change a registration.
//
// Where the IDEs live, below HKEY_CURRENT_USER\Software (the user's
// settings, user.reg) and HKEY_LOCAL_MACHINE\Software (the installation,
// system.reg; in a 64-bit prefix the 32-bit installers' Wow6432Node first):
//   Borland\Delphi\N.0       Delphi 2 to 7
//   Borland\C++Builder\N.0   C++Builder 1 to 6
//   Borland\BDS\N.0          1.0 C#Builder, 2.0 Delphi 8, 3.0 Delphi 2005,
//                            4.0 Delphi 2006, 5.0 Delphi 2007
//   CodeGear\BDS\N.0         6.0 Delphi 2009, 7.0 Delphi 2010
//   Embarcadero\BDS\N.0      8.0 XE ... 12.0 XE5, 14.0 XE6 ... 23.0 12 Athens,
//                            37.0 13 Florence (13.0 was never used)
// The version's products are named by the compilers' table
// (package/CompilerVersion.h); a BDS key's "Personalities" values say
// whether it is Delphi (Delphi.*), C++Builder (BCB) or RAD Studio (both).
// An IDE is installed when its HKLM key has "RootDir"; its user settings
// exist when the HKCU key exists. Before the IDE's first start only HKLM
// holds its lists: they are shown then, as the defaults.
//
// The registrations below the IDE key, in the order the IDE loads them:
//   Known IDE Packages, Known Packages      value name = package path,
//                                           data = description
//   Experts                                 value name = description,
//                                           data = DLL path
//   from 23.0 the 64-bit IDE's "... x64" lists of the same three
// A package is disabled when its value name is in "Disabled Packages" (the
// x64 lists: "Disabled Packages x64"); Delphi 2007 also leaves a package
// whose description begins with "_" unloaded. Under Wine the values of a
// key are kept sorted ignoring case (compareRegistryNames), so each list is
// in that order, whatever order the file has.
//
// Paths hold macros: $(DELPHI), $(BCB), $(BDS) (the root), $(BDSBIN),
// $(BDSLIB), $(BDSCOMMONDIR), $(BDSUSERDIR), $(Platform) and the user's own
// under "Environment Variables", which win over the others. They are
// resolved, and the Windows path mapped into the prefix.

#include "platform/WinePrefix.h"
#include "platform/WineRegistry.h"
#include "util/Result.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace quillon {

struct IdeInstallation {
    QString vendor;  // "Borland", "CodeGear", "Embarcadero" (as the file spells it)
    QString family;  // "Delphi", "C++Builder", "BDS"
    QString version; // "7.0"
    int major = 0;   // 7
    QString product; // "Delphi 7", "RAD Studio 12 Athens"; empty for a key of no known version
    // The package version number of its compiler (70; 100 for Delphi 2006
    // and 2007); 0 when its packages have none.
    int packageNumber = 0;
    QStringList personalities;           // the "Personalities" value names
    QString root;                        // RootDir as Windows text; empty when there is none
    std::optional<std::string> rootPath; // in the prefix
    bool installed = false;              // the HKLM key has RootDir
    bool userSettings = false;           // the HKCU key exists
    QString machineKeyPath;              // the HKLM key's path in system.reg (Wow6432Node included); empty when none
    // What is wrong with the IDE's keys, for the user, one line each.
    std::vector<std::string> problems;

    // "Borland\Delphi\7.0", and its tail "Delphi\7.0".
    QString key() const { return vendor + u'\\' + family + u'\\' + version; }
    QString tail() const { return family + u'\\' + version; }
    bool isBds() const { return family.compare(u"BDS", Qt::CaseInsensitive) == 0; }
    bool isDelphi3() const;
    // The 64-bit IDE's lists: from 23.0.
    bool hasX64Lists() const { return isBds() && major >= 23; }
    // One library key per platform: from XE2 (BDS 9.0).
    bool libraryPerPlatform() const { return isBds() && major >= 9; }
    // Delphi 2007's "_" rule.
    bool underscoreRule() const { return isBds() && version == u"5.0"; }
    // What the user calls it: the product, else the key.
    QString displayName() const { return product.isEmpty() ? key() : product; }
};

// Every IDE of the prefix: Delphi 3 first, then by version (the package
// number, then the key). Reads user.reg and system.reg once; writes nothing.
// A key named like a version that is not one of the table's (BDS\13.0, a
// vendor that never used that number) is listed with a problem and no
// product.
std::vector<IdeInstallation> findIdes(const WinePrefix& prefix);

// The IDE named by text: the key or its tail ("Delphi\7.0", "BDS\5.0") or
// the product ("Delphi 7"), ignoring case. Fails naming the IDEs found, or
// the candidates when more than one fits.
Result<IdeInstallation> findIde(const std::vector<IdeInstallation>& ides, const QString& text);

enum class IdeList : uint8_t { KnownIde, Known, Experts, KnownIdeX64, KnownX64, ExpertsX64 };
// "Known IDE Packages", ... "Experts x64": the key names.
QString ideListName(IdeList list);
bool isX64List(IdeList list);
// The list whose value names disable its packages: "Disabled Packages" or
// "Disabled Packages x64"; empty for the experts' lists.
QString disabledListOf(IdeList list);

enum class DisabledBy : uint8_t { None, DisabledPackages, Underscore };

struct IdeRegistration {
    IdeList list = IdeList::Known;
    QString name;                    // the value name as stored
    QString stored;                  // the path as stored (the name; an expert's data)
    QString file;                    // the path with its macros resolved (Windows text)
    std::optional<std::string> path; // in the prefix; nullopt when it cannot be mapped
    QString description;             // the data (an expert's: its name)
    DisabledBy disabledBy = DisabledBy::None;
    bool enabled() const { return disabledBy == DisabledBy::None; }
    // The file name of the path, for the look-ups by file name.
    QString fileName() const;
};

// One group of library settings: "" for the Library key itself, else the
// platform's subkey ("Win32", "Win64").
struct IdeLibrary {
    QString platform;
    std::vector<std::pair<QString, QString>> values; // name, text as stored
};

struct IdePackages {
    std::vector<IdeRegistration> registrations; // in load order
    std::vector<IdeLibrary> library;
    bool defaults = false; // read from HKLM: the IDE has no user settings yet
    // Values that cannot be read (not text), and the like.
    std::vector<std::string> problems;
    // Where the IDE's loader looks after the package's own folder, for the
    // 32-bit and the 64-bit lists (Unix paths, each once): first its bin
    // folder (bin64) and the package output folder, then (after the
    // prefix's system folder, which is the caller's) the PATH of
    // "Environment Variables".
    std::vector<std::string> ideFolders32, ideFolders64;
    std::vector<std::string> pathFolders32, pathFolders64;
};

// The registrations and library settings of ide. Writes nothing.
IdePackages readIdePackages(const WinePrefix& prefix, const IdeInstallation& ide);

// What the file of a registration is: whether it exists, and for a package
// the compiler that built it and whether it is for design, run time or
// both (read as the window loads a package; nothing when that fails).
struct IdePackageFacts {
    bool found = false;
    std::optional<std::string> compiler; // "Delphi 7"
    std::optional<std::string> usage;    // "design", "run-time", "both"
};
IdePackageFacts readIdePackageFacts(const IdeRegistration& registration);

// The text with the IDE's macros resolved ($(Platform) as given).
QString resolveIdeMacros(const WinePrefix& prefix, const IdeInstallation& ide, const QString& text,
                         const QString& platform = QStringLiteral("Win32"));

// The registrations that PACKAGE names: the stored name or its file name,
// ignoring case; an exact stored name wins over file names. Fails naming
// the candidates when more than one fits, or when none does.
Result<IdeRegistration> findRegistration(const IdePackages& packages, const QString& package);

// The switches, on the HKCU key only, through the registry writer (lock,
// atomic replace). Refused while a wineserver runs for the prefix, and for
// an IDE without user settings.
//   disable: adds the name to the list's disabled list (data: the
//            description); refused for experts.
//   enable:  removes it from there; a Delphi 2007 description that begins
//            with "_" loses the "_".
//   remove:  removes the registration from its list and from the disabled
//            list.
Status disableIdePackage(const WinePrefix& prefix, const IdeInstallation& ide, const IdeRegistration& registration);
Status enableIdePackage(const WinePrefix& prefix, const IdeInstallation& ide, const IdeRegistration& registration);
Status removeIdePackage(const WinePrefix& prefix, const IdeInstallation& ide, const IdeRegistration& registration);

} // namespace quillon
