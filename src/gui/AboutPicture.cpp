/*
 * Paints a picture with fixed coordinates on an RGB image, then maps each pixel to one of sixteen
 * palette greys. Later shapes cover earlier ones, so the order is background, page, vane, barbs,
 * shaft, ink drop and lettering.
 */
#include "gui/AboutPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace quillon::gui {

QImage makeAboutPicture()
{
    QImage rgb(320, 320, QImage::Format_RGB32);
    QPainter p(&rgb);
    p.setRenderHint(QPainter::Antialiasing);

    QRadialGradient bg(QPointF(110, 90), 300);
    bg.setColorAt(0, QColor(235, 235, 235));
    bg.setColorAt(1, QColor(70, 70, 70));
    p.fillRect(rgb.rect(), bg);

    // An open page, slightly tilted.
    p.save();
    // The page is drawn around the origin, so the rotation turns it about its own centre;
    // restore() then brings back plain image coordinates for the quill.
    p.translate(160, 230);
    p.rotate(-8);
    QLinearGradient paper(QPointF(-120, 0), QPointF(120, 0));
    paper.setColorAt(0, QColor(250, 250, 250));
    paper.setColorAt(1, QColor(200, 200, 200));
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(paper);
    p.drawRoundedRect(QRectF(-120, -55, 240, 110), 6, 6);
    p.setPen(QPen(QColor(150, 150, 150), 1.5));
    // The lines lie 18 apart, from y = -35 to y = 37, and the fifth stops at x = 20 like the end
    // of a paragraph.
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(-100, -35 + i * 18), QPointF(i == 4 ? 20 : 100, -35 + i * 18));
    p.restore();

    // The quill: a curved shaft with barbs on both sides.
    QPainterPath shaft;
    shaft.moveTo(112, 262);
    shaft.cubicTo(150, 190, 210, 100, 282, 28);
    QPainterPath vane;
    vane.moveTo(128, 232);
    vane.cubicTo(140, 150, 210, 60, 286, 24);
    vane.cubicTo(250, 95, 215, 170, 140, 240);
    vane.closeSubpath();
    QLinearGradient vg(QPointF(130, 240), QPointF(280, 30));
    vg.setColorAt(0, QColor(40, 40, 40));
    vg.setColorAt(0.6, QColor(120, 120, 120));
    vg.setColorAt(1, QColor(230, 230, 230));
    p.setPen(Qt::NoPen);
    p.setBrush(vg);
    p.drawPath(vane);
    p.setPen(QPen(QColor(25, 25, 25, 160), 1));
    for (int i = 0; i < 26; ++i) {
        // The barbs start between 0.12 and 0.92 of the shaft's length (0.12 + 25 * 0.032), which
        // leaves both ends bare.
        const double t = 0.12 + i * 0.032;
        const QPointF a = shaft.pointAtPercent(t);
        // The angle is the same for each barb, about -0.4 radians. With y pointing down, the first
        // stroke goes right and slightly up, and the second, 1.9 radians further round, goes up
        // and left.
        const double ang = std::atan2(-1.0, 0.8) + 0.5;
        p.drawLine(a, a + QPointF(std::cos(ang) * 22, std::sin(ang) * 22));
        p.drawLine(a, a + QPointF(std::cos(ang - 1.9) * 16, std::sin(ang - 1.9) * 16));
    }
    p.setPen(QPen(QColor(15, 15, 15), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shaft);
    // An ink drop under the nib.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(10, 10, 10));
    p.drawEllipse(QPointF(104, 272), 7, 5);

    p.setPen(QColor(20, 20, 20));
    QFont f(QStringLiteral("Serif"));
    f.setPixelSize(34);
    f.setItalic(true);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(14, 14, 200, 48), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillon"));
    // Painting has to be finished before the pixels of rgb are read below.
    p.end();

    // Reduce to sixteen evenly spaced greys.
    QImage out(320, 320, QImage::Format_Indexed8);
    QList<QRgb> palette;
    for (int i = 0; i < 16; ++i)
        palette << qRgb(i * 17, i * 17, i * 17);
    out.setColorTable(palette);
    for (int y = 0; y < 320; ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* dst = out.scanLine(y);
        // Adding 8 before dividing by 17 rounds to the nearest palette step: grey 8 gives index 0,
        // grey 9 gives 1, and 255 gives 15, the last palette entry.
        for (int x = 0; x < 320; ++x)
            dst[x] = static_cast<uchar>((qGray(src[x]) + 8) / 17);
    }
    return out;
}

} // namespace quillon::gui
