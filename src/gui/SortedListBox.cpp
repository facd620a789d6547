/*
 * Places each new entry by a search over the texts the widget already holds, so there is no second
 * sorted copy to keep in step.
 */
#include "gui/SortedListBox.h"

#include "package/SortedTextList.h"

namespace quillon::gui {

SortedListBox::SortedListBox(QWidget* parent) : ListBox(parent) {}

int SortedListBox::add(const QString& text, const QVariant& attached)
{
    const size_t at = sortedInsertIndex(static_cast<size_t>(QListWidget::count()), text,
                                        [this](size_t k) { return item(static_cast<int>(k))->text(); });
    auto* entry = new QListWidgetItem(text);
    // Without attached data the role stays unset, and dataAt() returns an invalid QVariant.
    if (attached.isValid())
        entry->setData(DataRole, attached);
    insertItem(static_cast<int>(at), entry);
    return static_cast<int>(at);
}

QVariant SortedListBox::dataAt(int index) const
{
    const QListWidgetItem* entry = item(index);
    // item() gives null for an index out of range, such as -1.
    return entry ? entry->data(DataRole) : QVariant();
}

QString SortedListBox::textAt(int index) const
{
    const QListWidgetItem* entry = item(index);
    return entry ? entry->text() : QString();
}

} // namespace quillon::gui
