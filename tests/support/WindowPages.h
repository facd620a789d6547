#pragma once
// The window's pages and controls as the tests find them: by their class
// (each page is one of a kind) or by objectName.

#include "gui/MainWindow.h"
#include "gui/PackageSession.h"
#include "gui/ProgressDialog.h"

#include <QTabWidget>

namespace quillon::test {

// The window's page of class Page.
template <class Page>
Page* pageOf(const QWidget& window)
{
    return window.findChild<Page*>();
}

inline QTabWidget* pageControlOf(const QWidget& window)
{
    return window.findChild<QTabWidget*>(QStringLiteral("MainPageControl"));
}

// The listing pass's progress dialog.
inline gui::ProgressDialog* listingMeterOf(const QWidget& window)
{
    return window.findChild<gui::ProgressDialog*>(QStringLiteral("MeterForm"), Qt::FindDirectChildrenOnly);
}

} // namespace quillon::test
