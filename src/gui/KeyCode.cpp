/*
 * Folds Qt's two Enter codes into one.
 */
#include "gui/KeyCode.h"

#include <QKeyEvent>

namespace quillon::gui {

int keyCode(const QKeyEvent* event)
{
    const int key = event->key();
    // Key_Enter is the keypad's; Key_Return the main one.
    return (key == Qt::Key_Return || key == Qt::Key_Enter) ? EnterKey : key;
}

} // namespace quillon::gui
