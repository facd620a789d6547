#pragma once
// Every dialog and message box of the window goes through this interface,
// so tests can answer them (tests/support/ScriptedDialogs.h). QtDialogs
// shows real ones.

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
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
    // The name under which the dialog's last folder is remembered between
    // runs (RememberingDialogs); empty: it is not.
    QString folderKey;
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

// The window's dialogs with the last folder of each file dialog that names a
// folderKey: such a dialog without a folder of its own starts in the folder
// of the file chosen last in it (when that folder is still there), and a
// choice becomes the folder it starts in next. The folders are read from and
// kept in the settings file by the window (gui/WindowState.h).
class RememberingDialogs : public Dialogs {
public:
    explicit RememberingDialogs(std::shared_ptr<Dialogs> dialogs) : m_dialogs(std::move(dialogs)) {}

    // Folder by key.
    const QMap<QString, QString>& folders() const { return m_folders; }
    void setFolders(QMap<QString, QString> folders) { m_folders = std::move(folders); }

    std::optional<QString> openFile(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<QString> saveFile(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& title, const QString& start) override
    {
        return m_dialogs->chooseFolder(parent, title, start);
    }
    bool confirmWarning(QWidget* parent, const QString& caption, const QString& text) override
    {
        return m_dialogs->confirmWarning(parent, caption, text);
    }
    void showError(QWidget* parent, const QString& text) override { m_dialogs->showError(parent, text); }

private:
    FileDialogRequest withFolder(const FileDialogRequest& request) const;
    void remember(const FileDialogRequest& request, const std::optional<QString>& chosen);

    std::shared_ptr<Dialogs> m_dialogs;
    QMap<QString, QString> m_folders;
};

} // namespace quillon::gui
