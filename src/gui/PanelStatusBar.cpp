#include "gui/PanelStatusBar.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace quillon::gui {

PanelStatusBar::PanelStatusBar(const QList<int>& widths, const QStringList& texts, QWidget* parent)
    : QFrame(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 1, 0, 0);
    m_layout->setSpacing(2);
    for (int i = 0; i < widths.size(); ++i) {
        auto* l = new QLabel(i < texts.size() ? texts[i] : QString(), this);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setObjectName(QStringLiteral("panel%1").arg(i));
        if (widths[i] > 0 && i + 1 < widths.size())
            l->setFixedWidth(widths[i]);
        else
            l->setMinimumWidth(widths[i]);
        m_layout->addWidget(l, i + 1 == widths.size() ? 1 : 0);
        m_panels << l;
    }
    setFixedHeight(fontMetrics().height() + 6);
}

QString PanelStatusBar::panelText(int i) const
{
    return i >= 0 && i < m_panels.size() ? m_panels[i]->text() : QString();
}

void PanelStatusBar::setPanelText(int i, const QString& text)
{
    if (i < 0 || i >= m_panels.size())
        return;
    QLabel* l = m_panels[i];
    l->setText(text);
    // A fixed panel grows when this system's font needs more room than its
    // nominal width, so no text is cut.
    const int needed = l->fontMetrics().horizontalAdvance(text) + 2 * l->frameWidth() + 6;
    if (l->maximumWidth() < QWIDGETSIZE_MAX && l->width() < needed)
        l->setFixedWidth(needed);
}

void PanelStatusBar::embed(int i, QWidget* w)
{
    if (i < 0 || i >= m_panels.size())
        return;
    // The widget covers the panel wholly, its bevel and its text included;
    // the panel is at least as wide as the widget may be narrow.
    QLabel* panel = m_panels[i];
    panel->setFrameShape(QFrame::NoFrame);
    auto* inner = new QHBoxLayout(panel);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(w);
    panel->setMinimumWidth(std::max(panel->minimumWidth(), w->minimumWidth()));
}

} // namespace quillon::gui
