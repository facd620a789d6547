#pragma once
// The General Info page: choosing a package file, and the loaded package's
// description, flags, units and requirements, as the window's snapshot
// holds them; the three package source commands.

#include "package/LoadedPackage.h"
#include "platform/WinePrefix.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QGroupBox;
class QHBoxLayout;
class QListWidget;
class QLineEdit;
class QPushButton;

namespace quillon::gui {

class SortedListBox;
class Dialogs;
class PackageSession;
class RecentPackages;
struct SourceCommands;

// The compiler line: compiler (or "compiler unknown"), platform, and the
// package's own name when it has one, parted by middle dots.
QString compilerLineText(const LoadedPackage& package);

class GeneralInfoPage : public QWidget {
    Q_OBJECT
public:
    GeneralInfoPage(PackageSession& session, Dialogs& dialogs, const WinePrefix& prefix, QWidget* parent);
    ~GeneralInfoPage() override;

    // The page's part of a reset: lists and flags cleared, "Undefined"
    // checked, "Find Required" disabled; name and description kept.
    void reset();
    // A load's steps on the page, in its order.
    void showFileName(const std::string& bytes);
    void showDescription(const LoadedPackage& package);
    void showPackageInfo(const LoadedPackage& package);
    void enableSourceCommands();
    // The steps of a load, as far as it got: the file name once it opened,
    // the description and the package information when they were read.
    void showLoad(const LoadedPackage* package, std::optional<LoadedPackage::Step> failedStep);
    // The compiled package that the next "Extract from DCP" proposes in
    // its open dialog, instead of one named after the loaded module; that
    // button gets the focus.
    void proposeDcp(const std::string& bytes);
    // Called once the page is laid out at the window's opening size: what
    // keeps its size when the window grows is fixed at that size (the flag
    // groups, the unit flags, the required packages' column, the source
    // buttons), so the contained units' list takes the room.
    void keepFixedSizes();

    // A file handed to the page from outside (the command line, a drop):
    // its name goes into the file name box and loads as typed there and
    // Enter do.
    void openFileName(const QString& fileName);
    // The packages loaded last, which the file name box offers.
    RecentPackages& recentPackages() const { return *m_recent; }

    void chooseAndLoad();
    void handleFileNameKey(int key);
    void showUnitFlags();
    void updateFindRequired();
    void findRequired();
    void viewSource();
    void extractFromPackage();
    void extractFromDcp();

    QLineEdit* FileNameEdit = nullptr;
    QPushButton* LoadBtn = nullptr;
    QLineEdit* DescriptionEdit = nullptr;
    // Beside the flags heading, the flag bits the boxes do not show:
    // "by Delphi for compatibility" and "no dup. check, other $00300000".
    QLabel* ProducerLabel = nullptr;
    QLabel* FlagBitsLabel = nullptr;
    // In the source group's title row: "Delphi XE2 · Win32 · package DemoNet".
    QLineEdit* CompilerEdit = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* DesignCheck = nullptr;
    QCheckBox* RunTimeCheck = nullptr;
    QGroupBox* BuildGroup = nullptr;
    QCheckBox* RebAlwaysCheck = nullptr;
    QCheckBox* RebNeverCheck = nullptr;
    QGroupBox* ModTypeGroup = nullptr;
    QCheckBox* ModTypeUndefinedCheck = nullptr;
    QCheckBox* ModTypeEXECheck = nullptr;
    QCheckBox* ModTypePackageCheck = nullptr;
    QCheckBox* ModTypeLibraryCheck = nullptr;
    QListWidget* ContainListBox = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* MainUnitCheck = nullptr;
    QCheckBox* PackageUnitCheck = nullptr;
    QCheckBox* WeakUnitCheck = nullptr;
    QCheckBox* OrgWeakUnitCheck = nullptr;
    QCheckBox* ImplicitUnitCheck = nullptr;
    QCheckBox* WeakPackageUnitCheck = nullptr;
    SortedListBox* RequireListBox = nullptr;
    QPushButton* FindReqDPLBtn = nullptr;
    QGroupBox* GroupBox6 = nullptr;
    QPushButton* DPKViewBtn = nullptr;
    QPushButton* DPKFromDPLBtn = nullptr;
    QPushButton* DPKFromDCPBtn = nullptr;

signals:
    // A file is to be loaded (chosen, or typed and Enter pressed).
    void loadRequested(const QString& fileName);
    // SmartFind is to be prepared to search for a required package.
    void searchRequested(const QString& fileName);
    // The listing pass is to run now if it has not (before a package
    // source is made from the loaded package).
    void listingRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeCompilerEdit();

    PackageSession& m_session;
    Dialogs& m_dialogs;
    WinePrefix m_prefix; // where required packages are looked up for a package source
    QHBoxLayout* m_flagGroupsRow = nullptr;
    QHBoxLayout* m_lowerRow = nullptr;
    QHBoxLayout* m_sourceRow = nullptr;
    std::string m_dcpProposal;
    // The name the last load put into FileNameEdit, as shown and as the
    // file's own bytes (which the shown text may not give back).
    QString m_fileNameShown;
    std::string m_fileNameBytes;
    // The package source commands, made at their first use.
    std::shared_ptr<SourceCommands> m_source;
    RecentPackages* m_recent = nullptr;
};

} // namespace quillon::gui
