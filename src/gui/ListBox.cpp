#include "gui/ListBox.h"

#include <QMouseEvent>

namespace quillon::gui {

int selectedRow(const QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

ListBox::ListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Emptying the list also changes the selection; only a selected entry
    // makes a click.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (selectedRow() >= 0)
            emit entryClicked();
    });
}

void ListBox::mousePressEvent(QMouseEvent* event)
{
    m_pressSeen = true;
    const QModelIndex hit = indexAt(event->position().toPoint());
    const bool wasSelected = hit.isValid() && selectionModel()->isSelected(hit);
    QListWidget::mousePressEvent(event);
    // A press that selects another entry has raised the event through the
    // selection change; a press on the selected entry changes nothing, so
    // it is raised here.
    if (wasSelected && event->button() == Qt::LeftButton && selectionModel()->isSelected(hit))
        emit entryClicked();
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is a click too. The view hands it
    // to mousePressEvent itself when it lands on another entry.
    m_pressSeen = false;
    const QModelIndex hit = indexAt(event->position().toPoint());
    QListWidget::mouseDoubleClickEvent(event);
    if (!m_pressSeen && event->button() == Qt::LeftButton && hit.isValid() && selectionModel()->isSelected(hit))
        emit entryClicked();
}

} // namespace quillon::gui
