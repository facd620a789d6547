/*
 * Shows the window's file, folder and message dialogs through Qt, and adds a layer that remembers
 * folders. Both file dialogs are built by one helper from a request, then set to open or save; a
 * cancelled dialog comes back as nullopt. The remembering layer fills in a start folder, passes
 * the request to the dialogs it wraps, and stores the folder of the file chosen.
 */
#include "gui/Dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace quillon::gui {

QStringList qtNameFilters(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken in pairs of shown text and masks, so a last text without masks is dropped:
    // "A|*.x|B" gives one filter. Empty parts are kept by the split above, because skipping them
    // would shift the pairs.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList masks;
        for (const QString& m : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            masks << m;
            // "*.DPL" becomes "*.DPL *.dpl", while a mask already in lower case is listed once.
            if (m.toLower() != m)
                masks << m.toLower();
        }
        // Qt reads the patterns from the last parentheses of the text.
        out << parts[i] + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

static QFileDialog* makeDialog(QWidget* parent, const FileDialogRequest& r)
{
    auto* d = new QFileDialog(parent, r.title, r.initialDir);
    const QStringList filters = qtNameFilters(r.filter);
    d->setNameFilters(filters);
    // The index counts from 1, so 2 selects filters[1]; an index outside the list leaves the
    // dialog's own selection.
    if (r.filterIndex >= 1 && r.filterIndex <= filters.size())
        d->selectNameFilter(filters[r.filterIndex - 1]);
    if (!r.fileName.isEmpty())
        d->selectFile(r.fileName);
    if (!r.defaultExt.isEmpty())
        d->setDefaultSuffix(r.defaultExt);
    return d;
}

std::optional<QString> QtDialogs::openFile(QWidget* parent, const FileDialogRequest& request)
{
    // makeDialog returns an owning raw pointer. Holding it here deletes the dialog on each return,
    // instead of leaving it to pile up under parent until that is destroyed.
    std::unique_ptr<QFileDialog> d(makeDialog(parent, request));
    d->setAcceptMode(QFileDialog::AcceptOpen);
    d->setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (d->exec() != QDialog::Accepted || d->selectedFiles().isEmpty())
        return std::nullopt;
    return d->selectedFiles().first();
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const FileDialogRequest& request)
{
    std::unique_ptr<QFileDialog> d(makeDialog(parent, request));
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    // The window asks its own overwrite question.
    d->setOption(QFileDialog::DontConfirmOverwrite, true);
    if (d->exec() != QDialog::Accepted || d->selectedFiles().isEmpty())
        return std::nullopt;
    return d->selectedFiles().first();
}

std::optional<QString> QtDialogs::chooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    const QString dir = QFileDialog::getExistingDirectory(parent, title, start);
    if (dir.isEmpty())
        return std::nullopt;
    return dir;
}

bool QtDialogs::confirmWarning(QWidget* parent, const QString& caption, const QString& text)
{
    // Closing the box or pressing Escape counts as Cancel, so only OK gives true.
    return QMessageBox::warning(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
           QMessageBox::Ok;
}

void QtDialogs::showError(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillon"), text, QMessageBox::Ok, parent);
    box.exec();
}

FileDialogRequest RememberingDialogs::withFolder(const FileDialogRequest& request) const
{
    FileDialogRequest r = request;
    // A folder given in the request wins over the remembered one. A remembered folder that no
    // longer exists is passed over, leaving initialDir empty.
    if (!r.folderKey.isEmpty() && r.initialDir.isEmpty()) {
        const QString folder = m_folders.value(r.folderKey);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            r.initialDir = folder;
    }
    return r;
}

void RememberingDialogs::remember(const FileDialogRequest& request, const std::optional<QString>& chosen)
{
    // A cancelled dialog keeps the folder remembered before.
    if (request.folderKey.isEmpty() || !chosen || chosen->isEmpty())
        return;
    // Only the folder part is kept: choosing /a/b/c.dpk stores /a/b, replacing the key's earlier
    // entry. Requests that share a folderKey therefore share one folder, whether they open or
    // save.
    m_folders.insert(request.folderKey, QFileInfo(*chosen).absolutePath());
}

std::optional<QString> RememberingDialogs::openFile(QWidget* parent, const FileDialogRequest& request)
{
    auto chosen = m_dialogs->openFile(parent, withFolder(request));
    remember(request, chosen);
    return chosen;
}

std::optional<QString> RememberingDialogs::saveFile(QWidget* parent, const FileDialogRequest& request)
{
    auto chosen = m_dialogs->saveFile(parent, withFolder(request));
    remember(request, chosen);
    return chosen;
}

} // namespace quillon::gui
