#pragma once
// The progress meter: a bar inside a one-pixel inset bevel, filled from the
// left over Percent per cent of its width, with the percentage centred in
// it. Over the filled part the text is drawn in the background colour
// (white), over the rest in the foreground colour.
//
//   Total      setting 0 stores 1
//   Completed  a value above Total is stored as Total
//   Percent    Completed * 100 div Total, derived whenever either changes
//   foreColor  the colour of the filled part
//
// The meter repaints at once (repaint(), not update()) whenever Percent
// changes, and not otherwise: listings run without the message loop, and
// this is what keeps their progress visible at next to no drawing cost.

#include "package/MeterProtocol.h"

#include <QColor>
#include <QWidget>

namespace quillon::gui {

class ProgressMeter : public QWidget, public MeterSink {
    Q_OBJECT
public:
    explicit ProgressMeter(QWidget* parent = nullptr);

    int Total() const { return m_total; }
    int Completed() const { return m_completed; }
    int Percent() const { return m_percent; }
    QColor foreColor() const { return m_foreColor; }
    QColor backColor() const { return m_backColor; }

    void setTotal(int total) override;
    void setCompleted(int completed) override;
    void setForeColor(const QColor& color);

    QSize sizeHint() const override { return {157, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void derivePercent();

    int m_total = 1;
    int m_completed = 0;
    int m_percent = 0;
    QColor m_foreColor = QColor(128, 0, 128); // purple
    QColor m_backColor = Qt::white;
};

} // namespace quillon::gui
