#pragma once
// The System page: the IDE's known packages and package settings, read from
// and written to the Wine prefix's registry (settings/IdeSettings.h,
// settings/IdeSettingsSnapshot.h).

#include "deps/IdeCheck.h"
#include "platform/WinePrefix.h"
#include "settings/IdeInstallations.h"
#include "settings/IdeSettings.h"

#include <QWidget>

#include <array>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillon::gui {

class PathEdit;
class Dialogs;
class PackageSession;

class SystemPage : public QWidget {
    Q_OBJECT
public:
    SystemPage(Dialogs& dialogs, const WinePrefix& prefix, QWidget* parent);

    void fillFromRegistry();
    // Called once the page is laid out at the window's opening size: the
    // default package's box keeps its width at the right, the list and
    // the compiler paths take the room the window gains.
    void keepFixedSizes();
    void selectKnownPackage();
    void loadKnownPackage();
    void addKnownPackage();
    void handleKnownPackageKey(int key);
    // Stores the setting's control's text or check mark.
    void storeSetting(IdeSetting setting);
    // Whether w (a control of the page or a part of one) takes a dropped
    // file as its own text: the default package's box does, so a file
    // dropped there is no file to load.
    bool keepsOwnDrop(const QWidget* w) const;

    QTreeWidget* KnownPackListView = nullptr;
    QPushButton* LoadKnownPackBtn = nullptr;
    PathEdit* DefPackFilenameEdit = nullptr;
    QCheckBox* POShowDetailsCheck = nullptr;
    QCheckBox* POWarnOnRebuildCheck = nullptr;
    QCheckBox* DODetailedExcpCheck = nullptr;
    QCheckBox* DOWatchesOnTopCheck = nullptr;
    QCheckBox* DOCPURegisterCheck = nullptr;
    PathEdit* PackDLLDiretoryEdit = nullptr;
    PathEdit* PackDCPDiretoryEdit = nullptr;
    QLineEdit* LibPathEdit = nullptr;
    QPushButton* AddKnownPackBtn = nullptr;
    QPushButton* ModifyKnownPackBtn = nullptr;
    QPushButton* RemoveKnownPackBtn = nullptr;

    // The IDE choice (SystemPageIdes.cpp). The first entry is Delphi 3,
    // which shows the page as above; every other IDE of the prefix shows its
    // registrations in IdePackListView (with their problems as child rows
    // after a check) and its library settings in IdeLibraryView instead of
    // Delphi 3's lists and settings.
    QComboBox* IdeChoiceBox = nullptr;
    QTreeWidget* IdePackListView = nullptr;
    QTreeWidget* IdeLibraryView = nullptr;
    QPushButton* IdeDisableBtn = nullptr;
    QPushButton* IdeEnableBtn = nullptr;
    QPushButton* IdeRemoveBtn = nullptr;
    QPushButton* IdeCheckBtn = nullptr;

    // The work table the check registers with; without one the check runs
    // unregistered.
    void setSession(PackageSession* session) { m_session = session; }
    // Reads the IDEs of the prefix into the choice (Delphi 3 first) and
    // shows the one chosen before, when it is still there.
    void fillIdeChoice();
    // Shows the IDE of the choice's entry index.
    void chooseIde(int index);
    bool showsOtherIde() const { return m_ideIndex >= 0; }
    void selectIdeRow();
    // Load Selected, Enter or a double click on a row: a registration's
    // file is loaded; a problem's row loads the package or, for a problem
    // of what it requires, shows it on the Dependencies page.
    void openIdeRow();
    void disableIdeRow();
    void enableIdeRow();
    void removeIdeRow();
    void checkIde();

signals:
    // The IDE's shared packages, as the fill read them.
    void sharedPackagesRead(const QStringList& files);
    // A known package is to be loaded on General Info.
    void loadRequested(const QString& fileName);
    // A package is to be loaded and its dependencies shown.
    void dependenciesRequested(const QString& fileName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Dialogs& m_dialogs;
    // The Wine prefix whose registry holds the IDE's settings, and whether
    // the start-up fill is running (the fill sets the controls without
    // storing anything).
    WinePrefix m_prefix;
    bool m_filling = false;
    // The check box of each option setting, in the order of kIdeSettings.
    std::array<std::pair<IdeSetting, QCheckBox*>, 5> m_optionChecks{};

    // The IDE choice's state: the IDEs found besides Delphi 3, the one
    // shown (-1: Delphi 3), its lists as read and the last check's report.
    void buildIdeControls(QGridLayout* grid, QHBoxLayout* buttons);
    void showIdeLists();
    const IdeRegistration* currentRegistration() const;
    PackageSession* m_session = nullptr;
    std::vector<IdeInstallation> m_ides;
    int m_ideIndex = -1;
    IdePackages m_idePackages;
    std::optional<IdeCheckReport> m_ideCheck;
    bool m_stopIdeCheck = false;
    // Delphi 3's own controls, hidden while another IDE is shown.
    std::vector<QWidget*> m_delphi3Widgets;
};

} // namespace quillon::gui
