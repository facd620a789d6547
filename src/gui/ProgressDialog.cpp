/*
 * Builds the small progress window from fixed positions, without a layout, and moves it to the
 * middle of the screen when shown. The constructor first places the parts at their nominal sizes,
 * then measures the caption and, if it needs more room, widens window, panel, strip and meter
 * together.
 */
#include "gui/ProgressDialog.h"

#include "gui/ProgressMeter.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <algorithm>

namespace quillon::gui {

ProgressDialog::ProgressDialog(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("MeterForm"));
    setFixedSize(164, 45);
    QFont formFont(QStringLiteral("MS Sans Serif"));
    formFont.setPixelSize(11);
    setFont(formFont);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 164, 45);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);

    Shape1 = new QFrame(Panel1);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(1, 1, 162, 19);
    Shape1->setFrameStyle(QFrame::NoFrame);
    // A plain frame paints no background of its own; this makes Qt fill it with the palette's
    // Window colour, set below.
    Shape1->setAutoFillBackground(true);
    // The nearest the toolkit has to the active caption colour.
    QPalette shapePalette = Shape1->palette();
    shapePalette.setColor(QPalette::Window, palette().color(QPalette::Active, QPalette::Highlight));
    Shape1->setPalette(shapePalette);

    // Made after Shape1 under the same parent, so it is stacked above the strip.
    Label1 = new QLabel(QStringLiteral("Retrieving Exported Functions..."), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(4, 2, 153, 14);
    QFont labelFont(QStringLiteral("Arial"));
    labelFont.setPixelSize(11);
    Label1->setFont(labelFont);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    QPalette labelPalette = Label1->palette();
    labelPalette.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(labelPalette);

    ExpFuncMeter = new ProgressMeter(Panel1);
    ExpFuncMeter->setObjectName(QStringLiteral("ExpFuncMeter"));
    ExpFuncMeter->setGeometry(3, 21, 157, 20);
    ExpFuncMeter->setForeColor(QColor(128, 0, 128));

    // The caption takes the room its text needs in this system's font, at
    // least its nominal 153 x 14; the dialog widens with it when 164 pixels
    // are too few.
    Label1->resize(Label1->sizeHint().expandedTo(Label1->size()));
    // right() is the last pixel inside the label, hence the + 1; the 3 is the margin kept beside
    // it. At the nominal width this gives 4 + 153 + 3 = 160, so 164 stands. A caption 200 wide
    // gives 207, and then a strip of 205 and a meter of 200.
    const int width = std::max(164, Label1->geometry().right() + 1 + 3);
    if (width > 164) {
        setFixedSize(width, 45);
        Panel1->resize(width, 45);
        Shape1->resize(width - 2, 19);
        ExpFuncMeter->resize(width - 7, 20);
    }
}

void ProgressDialog::showEvent(QShowEvent* event)
{
    // Centred on the screen each time it is shown.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::showEvent(event);
}

} // namespace quillon::gui
