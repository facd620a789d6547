#pragma once
// The System page: the IDE's known packages and package settings, read from
// and written to the Wine prefix's registry (settings/IdeSettings.h,
// settings/IdeSettingsSnapshot.h).

#include "platform/WinePrefix.h"
#include "settings/IdeSettings.h"

#include <QWidget>

#include <array>
#include <utility>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace quillon::gui {

class PathEdit;
class Dialogs;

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

signals:
    // The IDE's shared packages, as the fill read them.
    void sharedPackagesRead(const QStringList& files);
    // A known package is to be loaded on General Info.
    void loadRequested(const QString& fileName);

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
};

} // namespace quillon::gui
