#pragma once
// Every dialog and message box of the window goes through this interface,
// so tests can answer them (tests/support/ScriptedDialogs.h). QtDialogs
// shows real ones.

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace quillon::gui {

struct FileDialogRequest {
    QString title;       // empty: the toolkit's own
    QString filter;      // "Shown|mask|Shown|mask" as the window states it
    int filterIndex = 1; // 1-based, the preselected filter
    QString initialDir;
    QString fileName;       // proposed name
    QString defaultExt;     // without dot
    bool mustExist = false; // open dialogs: folder and file must exist
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual std::optional<QString> openFile(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual std::optional<QString> saveFile(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
    // A warning box with OK and Cancel; true for OK.
    virtual bool confirmWarning(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The application's error box: modal, caption "Quillon", error icon, OK.
    virtual void showError(QWidget* parent, const QString& text) = 0;
};

// Turns "Shown|mask|..." into Qt's name filters. Masks are matched on a
// case-sensitive file system here, so each gets its lower-case twin.
QStringList qtNameFilters(const QString& filter);

class QtDialogs : public Dialogs {
public:
    std::optional<QString> openFile(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<QString> saveFile(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& title, const QString& start) override;
    bool confirmWarning(QWidget* parent, const QString& caption, const QString& text) override;
    void showError(QWidget* parent, const QString& text) override;
};

} // namespace quillon::gui
