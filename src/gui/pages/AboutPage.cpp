// The About page.

#include "gui/pages/AboutPage.h"

#include "gui/AboutPicture.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace quillon::gui {

namespace {

// The button's glyph: a small arrow, dark when idle and white under the mouse.
QIcon twoStateGlyph()
{
    auto draw = [](QColor c) {
        QPixmap pm(12, 12);
        // A new pixmap starts with undefined pixels, so it is cleared before the antialiased
        // triangle is drawn over it.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(QPolygonF({QPointF(3, 1), QPointF(10, 6), QPointF(3, 11)}));
        return pm;
    };
    QIcon icon;
    icon.addPixmap(draw(QColor(60, 60, 60)), QIcon::Normal);
    // Qt's common style picks the Active pixmap for a tool button under the mouse only if the
    // button auto-raises, so this depends on setAutoRaise(true) in the constructor.
    icon.addPixmap(draw(Qt::white), QIcon::Active);
    return icon;
}

} // namespace

AboutPage::AboutPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AboutTabSheet"));
    QWidget* p = this;
    // A grey panel offset by a few pixels gives the picture's shadow.
    Panel2 = new QFrame(p);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(4, 4, 328, 320);
    // A plain child widget does not paint its palette's Window colour by itself; without this the
    // grey would not show.
    Panel2->setAutoFillBackground(true);
    QPalette shadow = Panel2->palette();
    shadow.setColor(QPalette::Window, QColor(128, 128, 128));
    Panel2->setPalette(shadow);

    // Created after Panel2, so it lies above it in the stacking order and leaves just the offset
    // strip visible.
    Panel1 = new QFrame(p);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 328, 320);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setLineWidth(1);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Two pixels are left on each side for the frame: 328 - 4 = 324 and 320 - 4 = 316.
    Image1->setGeometry(2, 2, 324, 316);
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap::fromImage(makeAboutPicture()));

    // As a child of the picture, the button is placed in picture coordinates and moves with
    // Panel1. Its right and bottom edges, 228 + 86 = 314 and 282 + 24 = 306, each stay 10 pixels
    // inside.
    BackAboutBtn = new QToolButton(Image1);
    BackAboutBtn->setObjectName(QStringLiteral("BackAboutBtn"));
    BackAboutBtn->setText(QStringLiteral("Quillon !"));
    BackAboutBtn->setAutoRaise(true);
    BackAboutBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BackAboutBtn->setIcon(twoStateGlyph());
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    f.setBold(true);
    BackAboutBtn->setFont(f);
    BackAboutBtn->setStyleSheet(QStringLiteral("QToolButton { color: white; }"));
    BackAboutBtn->setGeometry(228, 282, 86, 24);
    connect(BackAboutBtn, &QToolButton::clicked, this, &AboutPage::backRequested);
}

QSize AboutPage::minimumSizeHint() const
{
    return Panel1->size() + QSize(4, 4);
}

void AboutPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The picture stays centred on its page, its shadow 4 pixels off.
    const int x = std::max(0, (width() - Panel1->width() - 4) / 2);
    // A page 424 pixels high gives (424 - 320 - 4) / 2 = 50. On a page too small the result would
    // be negative, and 0 keeps the top left corner in view.
    const int y = std::max(0, (height() - Panel1->height() - 4) / 2);
    Panel1->move(x, y);
    Panel2->move(x + 4, y + 4);
}

} // namespace quillon::gui
