#pragma once
// The System page: the IDE's known packages and package settings, read from
// and written to the Wine prefix's registry (settings/PackMan.h,
// settings/SystemPage.h).

#include "platform/WinePrefix.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace quillon::gui {

class TBrowseEdit;
class TPackageForm;

class SystemPage : public QWidget {
    Q_OBJECT
public:
    explicit SystemPage(TPackageForm& form, QWidget* parent);

    void FillSystemPage();
    // Called once the page is laid out at the window's opening size: the
    // default package's box keeps its width at the right, the list and
    // the compiler paths take the room the window gains.
    void keepFixedSizes();
    void KnownPackListViewChange();
    void LoadKnownPackBtnClick();
    void AddKnownPackBtnClick();
    void KnownPackListViewKeyDown(int key);
    void DefPackFilenameEditChange();
    void PackDLLDiretoryEditChange();
    void PackDCPDiretoryEditChange();
    void LibPathEditChange();
    void POShowDetailsCheckClick();
    void POWarnOnRebuildCheckClick();
    void DODetailedExcpCheckClick();
    void DOWatchesOnTopCheckClick();
    void DOCPURegisterCheckClick();

    QTreeWidget* KnownPackListView = nullptr;
    QPushButton* LoadKnownPackBtn = nullptr;
    TBrowseEdit* DefPackFilenameEdit = nullptr;
    QCheckBox* POShowDetailsCheck = nullptr;
    QCheckBox* POWarnOnRebuildCheck = nullptr;
    QCheckBox* DODetailedExcpCheck = nullptr;
    QCheckBox* DOWatchesOnTopCheck = nullptr;
    QCheckBox* DOCPURegisterCheck = nullptr;
    TBrowseEdit* PackDLLDiretoryEdit = nullptr;
    TBrowseEdit* PackDCPDiretoryEdit = nullptr;
    QLineEdit* LibPathEdit = nullptr;
    QPushButton* AddKnownPackBtn = nullptr;
    QPushButton* ModifyKnownPackBtn = nullptr;
    QPushButton* RemoveKnownPackBtn = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TPackageForm& m_form;
    // The Wine prefix whose registry holds the IDE's settings, and whether
    // the start-up fill is running (the fill sets the controls without
    // storing anything).
    WinePrefix m_prefix = WinePrefix::fromEnvironment();
    bool m_filling = false;
};

} // namespace quillon::gui
