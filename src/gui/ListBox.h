#pragma once
// A list box with one selected entry and a click event as the window's
// handlers expect it: the event comes when the selection moves to an entry
// (by mouse, keyboard or code) and when the user clicks the entry that is
// already selected, so a second click on the same entry runs its handler a
// second time.
//
// The current row is not the selection. An item view makes its first row
// current when the keyboard focus enters it (Tab, or the focus landing there
// after a page change) without selecting it; that raises no click event, and
// handlers read the selected row, never the current one.

#include <QListWidget>

namespace quillon::gui {

// The row of the selected entry of a list, -1 when none is selected.
int selectedRow(const QListWidget* list);

class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    int selectedRow() const { return quillon::gui::selectedRow(this); }

signals:
    // The list box's click event; the entry is the selected one.
    void entryClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool m_pressSeen = false;
};

} // namespace quillon::gui
