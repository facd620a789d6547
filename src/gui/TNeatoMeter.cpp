/*
 * Draws a percentage bar whose text changes colour where the filled part ends. The setters store
 * their value and call derivePercent(), which repaints only when the whole per cent changes;
 * paintEvent() works from that stored figure.
 */
#include "gui/TNeatoMeter.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace quillon::gui {

TNeatoMeter::TNeatoMeter(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background first, so paintEvent() has to cover the widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TNeatoMeter::setTotal(int total)
{
    // derivePercent() divides by this, so it must not be zero.
    m_total = total == 0 ? 1 : total;
    // A Completed above the new Total would give more than 100%.
    if (m_completed > m_total)
        m_completed = m_total;
    derivePercent();
}

void TNeatoMeter::setCompleted(int completed)
{
    m_completed = std::min(completed, m_total);
    derivePercent();
}

void TNeatoMeter::setForeColor(const QColor& color)
{
    if (color == m_foreColor)
        return;
    m_foreColor = color;
    update();
}

void TNeatoMeter::derivePercent()
{
    // 64 bits: Completed * 100 must not overflow for big listings.
    const int percent = static_cast<int>(int64_t(m_completed) * 100 / m_total);
    // The division drops the fraction: with a total of 1000, steps 10 to 19 all give 1 and draw
    // nothing.
    if (percent == m_percent)
        return;
    m_percent = percent;
    // Draws before returning, where update() would wait for the event loop.
    repaint();
}

void TNeatoMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect outer = rect();
    // One-pixel inset bevel: shadow on the top and left, light below and right.
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(outer.topLeft(), outer.topRight());
    p.drawLine(outer.topLeft(), outer.bottomLeft());
    p.setPen(palette().color(QPalette::Light));
    // Drawn after the dark lines, so the bottom left and top right corners end up light.
    p.drawLine(outer.bottomLeft(), outer.bottomRight());
    p.drawLine(outer.topRight(), outer.bottomRight());

    const QRect inner = outer.adjusted(1, 1, -1, -1);
    const int clamped = std::clamp(m_percent, 0, 100);
    // Rounded down: a width of 155 at 66 per cent fills 102 pixels and leaves 53.
    const int filledWidth = inner.width() * clamped / 100;
    const QRect filled(inner.left(), inner.top(), filledWidth, inner.height());
    const QRect rest(inner.left() + filledWidth, inner.top(), inner.width() - filledWidth, inner.height());
    p.fillRect(filled, m_foreColor);
    p.fillRect(rest, m_backColor);

    const QString text = QString::number(m_percent) + u'%';
    // The same text is drawn twice in the same place, each time clipped to one part, so a digit
    // across the boundary is split between the colours.
    p.setClipRect(filled);
    p.setPen(m_backColor);
    p.drawText(inner, Qt::AlignCenter, text);
    p.setClipRect(rest);
    p.setPen(m_foreColor);
    p.drawText(inner, Qt::AlignCenter, text);
}

} // namespace quillon::gui
