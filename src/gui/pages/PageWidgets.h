#pragma once
// The widget-building shapes that the pages share: the text of a core
// string, a page's own layout, a control made with its object name, a group box with its column, a row or
// column of buttons, a report list's set-up, and a control's signal that
// runs a page handler through the guarded wrapper (gui/Guarded.h). Each
// helper makes its widgets in the order it is given them, so the focus
// order is the order of the calls.

#include "gui/Guarded.h"

#include <QMargins>
#include <QObject>
#include <QString>

#include <initializer_list>
#include <string_view>

class QAbstractItemView;
class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLayout;
class QPushButton;
class QTreeView;
class QVBoxLayout;
class QWidget;

namespace quillon::gui {

class Dialogs;

// Names the page and gives it a grid with these margins and spacings.
QGridLayout* pageGrid(QWidget* page, const char* objectName, QMargins margins, int horizontalSpacing,
                      int verticalSpacing);
// Names the page and gives it a column with these margins and spacing.
QVBoxLayout* pageColumn(QWidget* page, const char* objectName, QMargins margins, int spacing);

// The text of a string the core gives in UTF-8.
inline QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A control with its object name.
template <class W>
W* named(W* widget, const char* objectName)
{
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

QPushButton* pushButton(QWidget* parent, const char* objectName, const QString& caption);
// A check box, added to into when given.
QCheckBox* checkBox(QWidget* parent, const char* objectName, const QString& caption, QLayout* into = nullptr);
// A group box laid out as a column without spacing; named when objectName
// is given.
QGroupBox* columnGroup(QWidget* parent, const QString& caption, QMargins margins, const char* objectName = nullptr);
// Adds the buttons to the row or column in order.
void addButtons(QBoxLayout* into, std::initializer_list<QPushButton*> buttons);

// A report list: whole rows selected, no editing, no tree decoration, rows
// of one height.
void setUpReportList(QTreeView* view);

// Runs handler under the guarded wrapper whenever sender's signal comes.
template <class Sender, class Signal, class Handler>
void onSignal(QWidget* page, Dialogs& dialogs, Sender* sender, Signal signal, Handler handler)
{
    QObject::connect(sender, signal, page, [page, &dialogs, handler] { guarded(page, dialogs, handler); });
}
// The same for a signal that carries a number (a column, an index).
template <class Sender, class Signal, class Handler>
void onNumberSignal(QWidget* page, Dialogs& dialogs, Sender* sender, Signal signal, Handler handler)
{
    QObject::connect(sender, signal, page,
                     [page, &dialogs, handler](int number) { guarded(page, dialogs, [&] { handler(number); }); });
}

} // namespace quillon::gui
