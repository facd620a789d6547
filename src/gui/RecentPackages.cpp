/*
 * Keeps one list of file names in step with the model behind a line edit's completer. Additions,
 * restored lists and prunings end in show(), which replaces the list and the model's strings
 * together. Pruning runs on focus, on user edits and after a restore.
 */
#include "gui/RecentPackages.h"

#include "gui/FileNameLookup.h"
#include "gui/WindowState.h"

#include <QCompleter>
#include <QEvent>
#include <QLineEdit>
#include <QStringListModel>

namespace quillon::gui {

RecentPackages::RecentPackages(QLineEdit* edit, QObject* parent)
    : QObject(parent), m_edit(edit), m_model(new QStringListModel(this)), m_completer(new QCompleter(m_model, edit))
{
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    // Before the completer's own handling of the edit (connected when the
    // completer is set), so that it offers the list as pruned.
    connect(m_edit, &QLineEdit::textEdited, this, &RecentPackages::dropMissing);
    m_edit->setCompleter(m_completer);
    m_edit->installEventFilter(this);
}

void RecentPackages::add(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    QStringList files = m_files;
    // Removing before prepending moves a known name to the top. The match is exact, so names that
    // differ in letter case are separate entries.
    files.removeAll(fileName);
    files.prepend(fileName);
    show(files.mid(0, kRecentPackageCount));
}

void RecentPackages::setFiles(const QStringList& files)
{
    QStringList kept;
    // The first of equal names keeps its place: a, b, a becomes a, b.
    for (const QString& f : files)
        if (!f.isEmpty() && !kept.contains(f))
            kept << f;
    show(kept.mid(0, kRecentPackageCount));
    // Runs after the cut, so names beyond the limit don't move up for missing ones.
    dropMissing();
}

void RecentPackages::dropMissing()
{
    QStringList kept;
    for (const QString& f : m_files)
        if (existingFileBytes(f))
            kept << f;
    // Names are only ever left out here, so equal sizes mean an unchanged list.
    if (kept.size() != m_files.size())
        show(kept);
}

bool RecentPackages::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::FocusIn)
        dropMissing();
    return QObject::eventFilter(watched, event);
}

void RecentPackages::show(QStringList files)
{
    m_files = std::move(files);
    m_model->setStringList(m_files);
}

} // namespace quillon::gui
