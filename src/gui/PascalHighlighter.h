#pragma once
// Syntax colouring of Pascal text in a text view: reserved words and
// directives in bold, comments ({ }, (* *), //) in green, strings ('...',
// #13) in blue, numbers ($FF, 1.5) in teal. Comments that span lines keep
// their state from one line to the next.

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace quillon::gui {

class PascalHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit PascalHighlighter(QTextDocument* document);

    // Whether word is one of the words shown in bold, ignoring case.
    static bool isKeyword(QStringView word);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat m_keyword;
    QTextCharFormat m_comment;
    QTextCharFormat m_string;
    QTextCharFormat m_number;
};

} // namespace quillon::gui
