/*
 * Joins a line edit and a button into one field and passes on what happens to them: a change of
 * the text comes out as textChanged, a click runs onBrowse if it is set. After
 * setAcceptDrops(true), an event filter sees the edit's drags before the edit does and turns a
 * dropped file into text.
 */
#include "gui/PathEdit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

namespace quillon::gui {

PathEdit::PathEdit(QWidget* parent) : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(m_edit, 1);
    lay->addWidget(m_button);
    m_button->setText(QStringLiteral("…"));
    m_button->setFixedWidth(20);
    m_edit->setObjectName(QStringLiteral("edit"));
    m_button->setObjectName(QStringLiteral("browse"));
    connect(m_edit, &QLineEdit::textChanged, this, &PathEdit::textChanged);
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (onBrowse)
            onBrowse();
    });
}

void PathEdit::setAcceptDrops(bool on)
{
    // The edit is the drop target, not this widget; without this flag Qt sends it no drag events
    // to filter.
    m_edit->setAcceptDrops(on);
    if (on)
        m_edit->installEventFilter(this);
    else
        m_edit->removeEventFilter(this);
}

bool PathEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_edit)
        return false;
    if (event->type() == QEvent::DragEnter) {
        auto* e = static_cast<QDragEnterEvent*>(event);
        if (e->mimeData()->hasUrls()) {
            e->acceptProposedAction();
            return true;
        }
    } else if (event->type() == QEvent::Drop) {
        auto* e = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = e->mimeData()->urls();
        // Of several files only the first counts. Anything else, such as a web address, goes on to
        // the edit's own handling.
        if (!urls.isEmpty() && urls.first().isLocalFile()) {
            const QString path = urls.first().toLocalFile();
            m_edit->setText(onDropFile ? onDropFile(path) : path);
            e->acceptProposedAction();
            return true;
        }
    }
    return false;
}

} // namespace quillon::gui
