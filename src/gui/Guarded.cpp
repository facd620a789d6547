#include "gui/Guarded.h"

#include "gui/Dialogs.h"
#include "util/Error.h"

#include <QWidget>

namespace quillon::gui {

void showFailure(QWidget* parent, Dialogs& dialogs, const QString& message)
{
    // The box shows plain line breaks, whatever a message carries.
    QString text = QString::fromUtf8(errorBoxText(message.toStdString()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    dialogs.showError(parent ? parent->window() : nullptr, text);
}

} // namespace quillon::gui
