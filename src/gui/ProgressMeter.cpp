#include "gui/ProgressMeter.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace quillon::gui {

ProgressMeter::ProgressMeter(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressMeter::setTotal(int total)
{
    m_total = total == 0 ? 1 : total;
    // A Completed above the new Total would give more than 100%.
    if (m_completed > m_total)
        m_completed = m_total;
    derivePercent();
}

void ProgressMeter::setCompleted(int completed)
{
    m_completed = std::min(completed, m_total);
    derivePercent();
}

void ProgressMeter::setForeColor(const QColor& color)
{
    if (color == m_foreColor)
        return;
    m_foreColor = color;
    update();
}

void ProgressMeter::derivePercent()
{
    // 64 bits: Completed * 100 must not overflow for big listings.
    const int percent = static_cast<int>(int64_t(m_completed) * 100 / m_total);
    if (percent == m_percent)
        return;
    m_percent = percent;
    repaint();
}

void ProgressMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect outer = rect();
    // One-pixel inset bevel: shadow on the top and left, light below and
    // right. Filled, not stroked: a line one pixel wide covers only half of
    // a scaled screen's pixels at the edge, and the widget paints all of
    // its own.
    const QColor dark = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    p.fillRect(QRect(outer.left(), outer.top(), outer.width(), 1), dark);
    p.fillRect(QRect(outer.left(), outer.top(), 1, outer.height()), dark);
    p.fillRect(QRect(outer.left(), outer.bottom(), outer.width(), 1), light);
    p.fillRect(QRect(outer.right(), outer.top(), 1, outer.height()), light);

    const QRect inner = outer.adjusted(1, 1, -1, -1);
    const int clamped = std::clamp(m_percent, 0, 100);
    const int filledWidth = inner.width() * clamped / 100;
    const QRect filled(inner.left(), inner.top(), filledWidth, inner.height());
    const QRect rest(inner.left() + filledWidth, inner.top(), inner.width() - filledWidth, inner.height());
    p.fillRect(filled, m_foreColor);
    p.fillRect(rest, m_backColor);

    const QString text = QString::number(m_percent) + u'%';
    p.setClipRect(filled);
    p.setPen(m_backColor);
    p.drawText(inner, Qt::AlignCenter, text);
    p.setClipRect(rest);
    p.setPen(m_foreColor);
    p.drawText(inner, Qt::AlignCenter, text);
}

} // namespace quillon::gui
