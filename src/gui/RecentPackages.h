#pragma once
// The packages loaded last, most recent first, offered by a completer on the
// General Info page's file name box: typing any part of a remembered name
// offers it. A package whose file is gone is dropped from the list when the
// box is about to offer it (as the box takes the focus and as the user
// types), so the list never offers a file that cannot load.

#include <QObject>
#include <QStringList>

class QCompleter;
class QLineEdit;
class QStringListModel;

namespace quillon::gui {

class RecentPackages : public QObject {
    Q_OBJECT
public:
    // edit: the box that gets the completer; it must outlive nothing here
    // (the completer is the box's child).
    explicit RecentPackages(QLineEdit* edit, QObject* parent = nullptr);

    // A package was loaded: it goes to the top of the list (once), and the
    // list keeps the last kRecentPackageCount.
    void add(const QString& fileName);
    // The remembered list, as the settings file held it.
    void setFiles(const QStringList& files);
    const QStringList& files() const { return m_files; }
    // Drops the files that are gone.
    void dropMissing();

    QCompleter* completer() const { return m_completer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(QStringList files);

    QLineEdit* m_edit;
    QStringList m_files;
    QStringListModel* m_model;
    QCompleter* m_completer;
};

} // namespace quillon::gui
