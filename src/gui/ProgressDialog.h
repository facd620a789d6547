#pragma once
// The progress dialog of long work: a small borderless, always-on-top window
// centred on the screen, with a caption strip and one progress meter. It has
// no handlers of its own. Two pieces of work use one each: the listing pass
// shows its own (modeless, the caption as below), hands ExpFuncMeter to the
// export listing and closes (hides) it again; the dependency check makes
// "CheckMeterForm" (application-modal, "Checking Packages...") when a check
// runs long enough to show it.
//
// Layout (client area 164 x 45, wider when this system's font needs more
// for the caption; the strip and the meter widen with it):
//   Panel1        0,0   164 x 45  fills the form
//   Shape1        1,1   162 x 19  the active-caption colour, no outline
//   Label1        4,2   153 x 14  "Retrieving Exported Functions...", white
//                                  Arial, 11-pixel height, transparent
//   ExpFuncMeter  3,21  157 x 20  purple, Completed 0, Percent 0

#include <QWidget>

class QFrame;
class QLabel;

namespace quillon::gui {

class ProgressMeter;

class ProgressDialog : public QWidget {
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QFrame* Shape1 = nullptr;
    QLabel* Label1 = nullptr;
    ProgressMeter* ExpFuncMeter = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace quillon::gui
