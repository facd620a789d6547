/*
 * Makes the controls, layouts and list settings that pages are assembled from. What a helper
 * creates is handed a parent at construction, so Qt's parent-child ownership deletes it and
 * callers may keep plain pointers. The functions share no state.
 */
#include "gui/pages/PageWidgets.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace quillon::gui {

QGridLayout* pageGrid(QWidget* page, const char* objectName, QMargins margins, int horizontalSpacing,
                      int verticalSpacing)
{
    page->setObjectName(QLatin1String(objectName));
    // Constructing the layout on the page also installs it, so the page must not have a layout
    // yet: Qt refuses a second one.
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(margins);
    grid->setHorizontalSpacing(horizontalSpacing);
    grid->setVerticalSpacing(verticalSpacing);
    return grid;
}

QVBoxLayout* pageColumn(QWidget* page, const char* objectName, QMargins margins, int spacing)
{
    page->setObjectName(QLatin1String(objectName));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}

QPushButton* pushButton(QWidget* parent, const char* objectName, const QString& caption)
{
    return named(new QPushButton(caption, parent), objectName);
}

QCheckBox* checkBox(QWidget* parent, const char* objectName, const QString& caption, QLayout* into)
{
    auto* box = named(new QCheckBox(caption, parent), objectName);
    // Without a layout the box still belongs to parent, but the caller has to place it.
    if (into)
        into->addWidget(box);
    return box;
}

QGroupBox* columnGroup(QWidget* parent, const QString& caption, QMargins margins, const char* objectName)
{
    auto* group = new QGroupBox(caption, parent);
    if (objectName)
        group->setObjectName(QLatin1String(objectName));
    // Installed as the group's layout, so callers reach it through group->layout().
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(margins);
    column->setSpacing(0);
    return group;
}

void addButtons(QBoxLayout* into, std::initializer_list<QPushButton*> buttons)
{
    for (QPushButton* button : buttons)
        into->addWidget(button);
}

void setUpReportList(QTreeView* view)
{
    view->setRootIsDecorated(false);
    // Lets the view measure one row and reuse its height, which keeps long lists fast.
    view->setUniformRowHeights(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

} // namespace quillon::gui
