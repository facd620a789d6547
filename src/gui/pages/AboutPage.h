#pragma once
// The About page: the picture, centred with its shadow, and the button back
// to the General Info page.

#include <QWidget>

class QFrame;
class QLabel;
class QToolButton;

namespace quillon::gui {

class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(QWidget* parent);

    // Room for the picture and its shadow, so that no window size cuts it.
    QSize minimumSizeHint() const override;

    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Image1 = nullptr;
    QToolButton* BackAboutBtn = nullptr;

signals:
    // The button was pressed: General Info is to come to the front.
    void backRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace quillon::gui
