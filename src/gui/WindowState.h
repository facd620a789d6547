#pragma once
// What the window remembers between runs, and the settings file that keeps
// it: Qt's QSettings in INI form at $XDG_CONFIG_HOME/Quillon/Quillon.conf
// (~/.config/Quillon/Quillon.conf when the variable is unset).
//
//   [General]      version=1 (a file from a later version is left alone)
//   [Window]       geometry (QWidget::saveGeometry: size, position,
//                  maximised), page (the objectName of the page shown last)
//   [Folders]      one key per file dialog: the folder of its last choice
//   [Dependencies] searchFolders: the Dependencies page's extra folders
//   [Recent]       packages: the last packages loaded, most recent first
//
// The file is read once at start and written when the window closes. A
// missing file, one that cannot be read, a damaged one (any value of the
// wrong form) or one from a later version gives the defaults for what it
// cannot give; nothing in it is trusted further than that.

#include "util/Result.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace quillon::gui {

struct WindowState {
    QByteArray geometry; // empty: the opening size and place
    QString page;        // empty: the About page
    QMap<QString, QString> folders;
    QStringList searchFolders;
    QStringList recentPackages;

    bool operator==(const WindowState&) const = default;
};

// How many loaded packages are remembered.
constexpr int kRecentPackageCount = 10;
// Lists longer than this in a settings file are cut (a damaged or hostile
// file cannot make the window build huge lists).
constexpr int kRememberedFolderCount = 100;

class SettingsFile {
public:
    explicit SettingsFile(QString path) : m_path(std::move(path)) {}

    // Where the program keeps its settings: $XDG_CONFIG_HOME/Quillon/Quillon.conf.
    static QString defaultPath();
    const QString& path() const { return m_path; }

    // The state the file holds; a missing file is the empty state. A file
    // that cannot be read or is from a later version is a failure (the
    // caller goes on with the defaults); values of the wrong form are left
    // out.
    Result<WindowState> read() const;
    // Replaces the file's contents with state. A file from a later version
    // is kept as it is (a failure).
    Status write(const WindowState& state) const;
    // Removes the file; no file is success too.
    Status remove() const;

private:
    QString m_path;
};

} // namespace quillon::gui
