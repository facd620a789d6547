#pragma once
// Sorted list boxes: items go in alphabetically, without regard to letter
// case, in the user's locale order. The index of the added item is returned
// so that data attached to it goes with that item.

#include <QString>

class QListWidget;

namespace quillon::gui {

int addSorted(QListWidget* list, const QString& text);

} // namespace quillon::gui
