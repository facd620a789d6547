// Quillon: an inspector for Delphi 3 packages.

#include "gui/TPackageForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    quillon::gui::TPackageForm form;
    form.show();
    return QApplication::exec();
}
