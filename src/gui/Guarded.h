#pragma once
// Running a command of the window: a failure is shown in the error box and
// the program goes on with whatever state the failure left.

#include <QString>

#include <exception>

class QWidget;

namespace quillon::gui {

class Dialogs;

// Shows message in the error box over parent's window.
void showFailure(QWidget* parent, Dialogs& dialogs, const QString& message);

template <class F>
void guarded(QWidget* parent, Dialogs& dialogs, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        showFailure(parent, dialogs, QString::fromUtf8(e.what()));
    }
}

} // namespace quillon::gui
