#pragma once
// A list box that keeps its entries sorted alphabetically without regard to
// letter case, in the user's locale order (package/SortedTextList.h). add()
// puts an entry where that order wants it -- after entries that compare
// equal -- and returns its index; data attached by the add stays with the
// entry wherever later adds move it.
//
// The listings of package/ExportNames.h return their items already in this
// order, so adding them one by one in the order given rebuilds exactly the
// list they describe. Useful data to attach: the item's bytes
// (QByteArray, for the next listing) or its MemberInfo.

#include "gui/ListBox.h"

#include <QVariant>

namespace quillon::gui {

class SortedListBox : public ListBox {
    Q_OBJECT
public:
    static constexpr int DataRole = Qt::UserRole;

    explicit SortedListBox(QWidget* parent = nullptr);

    // Adds an entry in sorted position; returns its index.
    int add(const QString& text, const QVariant& data = QVariant());
    // The data attached to entry index, or an invalid QVariant.
    QVariant dataAt(int index) const;
    QString textAt(int index) const;
    int count() const { return QListWidget::count(); }
};

} // namespace quillon::gui
