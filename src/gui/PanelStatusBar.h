#pragma once
// A status bar with fixed panels whose texts the window sets.

#include <QFrame>
#include <QList>

class QLabel;
class QHBoxLayout;

namespace quillon::gui {

class PanelStatusBar : public QFrame {
    Q_OBJECT
public:
    // One panel per width; a width of 0 lets the panel take the rest.
    PanelStatusBar(const QList<int>& widths, const QStringList& texts, QWidget* parent = nullptr);
    int panelCount() const { return static_cast<int>(m_panels.size()); }
    QString panelText(int i) const;
    void setPanelText(int i, const QString& text);
    // Puts a widget (e.g. a meter) over the whole of panel i; the panel's
    // text stays, hidden under it.
    void embed(int i, QWidget* w);

private:
    QList<QLabel*> m_panels;
    QHBoxLayout* m_layout;
};

} // namespace quillon::gui
