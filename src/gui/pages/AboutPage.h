#pragma once
// The About page: the picture, centred with its shadow, and the button back
// to the General Info page.

#include <QWidget>

class QFrame;
class QLabel;
class QToolButton;

namespace quillon::gui {

class TPackageForm;

class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(TPackageForm& form, QWidget* parent);

    // Room for the picture and its shadow, so that no window size cuts it.
    QSize minimumSizeHint() const override;

    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Image1 = nullptr;
    QToolButton* BackAboutBtn = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TPackageForm& m_form;
};

} // namespace quillon::gui
