#pragma once
// A one-line edit box with a browse button beside it, for a file name or a
// folder name. The box accepts a file dropped from the file manager.

#include <QLineEdit>
#include <QWidget>

#include <functional>

class QToolButton;

namespace quillon::gui {

class PathEdit : public QWidget {
    Q_OBJECT
public:
    explicit PathEdit(QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* button() const { return m_button; }
    QString text() const { return m_edit->text(); }
    void setText(const QString& t) { m_edit->setText(t); }
    // Runs when the button is clicked; the page decides which dialog.
    std::function<void()> onBrowse;
    // Turns a dropped file's path into the box's text (the path unchanged
    // when unset).
    std::function<QString(const QString& path)> onDropFile;
    void setAcceptDrops(bool on);

signals:
    void textChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit;
    QToolButton* m_button;
};

} // namespace quillon::gui
