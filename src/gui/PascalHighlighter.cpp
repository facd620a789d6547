/*
 * Colours Pascal text one line at a time. highlightBlock walks the line from left to right and, by
 * the character it stands on, takes a whole comment, string, number or word in one go, so that a
 * brace inside a string or a quote inside a comment starts nothing new. The block state carries
 * one fact from line to line: whether a comment is still open, and of which kind. Strings, numbers
 * and words end with their line at the latest.
 */
#include "gui/PascalHighlighter.h"

#include <QSet>

namespace quillon::gui {

namespace {

// The state a line leaves for the next: inside which kind of comment.
enum State { Code = -1, BraceComment = 1, ParenComment = 2 };

// Letters of any script count, not just A to Z. Digits are left out; highlightBlock tests for a
// number before it tests for a word.
bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Decides only whether a $ begins a number: "$F" does, while the $ of "$x" is passed over
// uncoloured and x is read as a word.
bool isHexDigit(QChar c)
{
    return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

PascalHighlighter::PascalHighlighter(QTextDocument* document) : QSyntaxHighlighter(document)
{
    m_keyword.setFontWeight(QFont::Bold);
    m_keyword.setForeground(QColor(0x00, 0x00, 0x80));
    m_comment.setForeground(QColor(0x00, 0x80, 0x00));
    m_comment.setFontItalic(true);
    m_string.setForeground(QColor(0x00, 0x00, 0xFF));
    m_number.setForeground(QColor(0x00, 0x80, 0x80));
}

bool PascalHighlighter::isKeyword(QStringView word)
{
    // The reserved words, and the directives a unit's interface is written
    // with (visibility, method and calling-convention directives).
    static const QSet<QString> words = [] {
        // Built on the first call only and then shared by all highlighters.
        QSet<QString> s;
        for (const char* w : {"and",
                              "array",
                              "as",
                              "asm",
                              "begin",
                              "case",
                              "class",
                              "const",
                              "constructor",
                              "destructor",
                              "dispinterface",
                              "div",
                              "do",
                              "downto",
                              "else",
                              "end",
                              "except",
                              "exports",
                              "file",
                              "finalization",
                              "finally",
                              "for",
                              "function",
                              "goto",
                              "if",
                              "implementation",
                              "in",
                              "inherited",
                              "initialization",
                              "inline",
                              "interface",
                              "is",
                              "label",
                              "library",
                              "mod",
                              "nil",
                              "not",
                              "object",
                              "of",
                              "or",
                              "packed",
                              "procedure",
                              "program",
                              "property",
                              "raise",
                              "record",
                              "repeat",
                              "resourcestring",
                              "set",
                              "shl",
                              "shr",
                              "string",
                              "then",
                              "threadvar",
                              "to",
                              "try",
                              "type",
                              "unit",
                              "until",
                              "uses",
                              "var",
                              "while",
                              "with",
                              "xor",
                              "private",
                              "protected",
                              "public",
                              "published",
                              "strict",
                              "virtual",
                              "dynamic",
                              "override",
                              "abstract",
                              "overload",
                              "reintroduce",
                              "static",
                              "message",
                              "read",
                              "write",
                              "stored",
                              "default",
                              "nodefault",
                              "index",
                              "sealed",
                              "register",
                              "pascal",
                              "cdecl",
                              "stdcall",
                              "safecall",
                              "deprecated",
                              "platform",
                              "experimental",
                              "reference",
                              "out",
                              "operator",
                              "helper",
                              "final",
                              "varargs",
                              "external",
                              "forward",
                              "dispid",
                              "readonly",
                              "writeonly",
                              "implements"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    // The entries above must be in lower case, because the word is lowered before the lookup:
    // "BEGIN" is found as "begin".
    return words.contains(word.toString().toLower());
}

void PascalHighlighter::highlightBlock(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Qt gives -1 for the first line and for a line whose predecessor has set no state. That is
    // the value of Code, so both begin outside a comment.
    int state = previousBlockState();
    // A comment that began on an earlier line.
    const auto closeComment = [&](qsizetype from) {
        // state is captured by reference: it picks the closing mark, and goes back to Code only
        // when that mark is found. With BraceComment, "a } b" has its brace at 2, so 0 to 2 are
        // coloured and the scan goes on at 3.
        const bool brace = state == BraceComment;
        const qsizetype end = brace ? text.indexOf(u'}', from) : text.indexOf(QStringLiteral("*)"), from);
        // No end on this line: the rest is comment, and state stays as it is so that the next line
        // goes on with it. Returning n ends the scan.
        if (end < 0) {
            setFormat(int(from), int(n - from), m_comment);
            return n;
        }
        const qsizetype past = end + (brace ? 1 : 2);
        setFormat(int(from), int(past - from), m_comment);
        state = Code;
        return past;
    };
    if (state == BraceComment || state == ParenComment)
        i = closeComment(0);
    else
        state = Code;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'{' || (c == u'(' && i + 1 < n && text[i + 1] == u'*')) {
            state = c == u'{' ? BraceComment : ParenComment;
            // The opening mark is coloured here and the search starts behind it. In "(*)" the star
            // thus belongs to the opening alone, and the comment stays open.
            setFormat(int(i), c == u'{' ? 1 : 2, m_comment);
            i = closeComment(i + (c == u'{' ? 1 : 2));
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'/') {
            setFormat(int(i), int(n - i), m_comment);
            i = n;
        } else if (c == u'\'' || c == u'#') {
            // A string: quoted parts and #nn characters run together.
            const qsizetype start = i;
            // Each turn takes one piece, so 'a'#13'b' becomes one run. A doubled quote needs no
            // case of its own: 'it''s' is read as two quoted pieces that touch.
            while (i < n && (text[i] == u'\'' || text[i] == u'#')) {
                if (text[i] == u'\'') {
                    ++i;
                    while (i < n && text[i] != u'\'')
                        ++i;
                    // At the end of the line there is no closing quote to step over; an unclosed
                    // string stops here and does not reach the next line.
                    if (i < n)
                        ++i;
                } else {
                    ++i;
                    if (i < n && text[i] == u'$')
                        ++i;
                    while (i < n && text[i].isLetterOrNumber())
                        ++i;
                }
            }
            setFormat(int(start), int(i - start), m_string);
        } else if (c.isDigit() || (c == u'$' && i + 1 < n && isHexDigit(text[i + 1]))) {
            // The first character, a digit or the $, has already been tested. Letters are taken
            // after it, which keeps $FF and 1E5 in one piece.
            const qsizetype start = i++;
            while (i < n && (text[i].isLetterOrNumber() || text[i] == u'.'))
                ++i;
            setFormat(int(start), int(i - start), m_number);
        } else if (isWordStart(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(text[i]))
                ++i;
            // A name after a dot is a member, never a keyword ("TFoo.Read").
            const bool member = start > 0 && text[start - 1] == u'.';
            if (!member && isKeyword(QStringView(text).mid(start, i - start)))
                setFormat(int(start), int(i - start), m_keyword);
        } else {
            // Everything else, such as an operator or a lone slash, stays uncoloured. Without this
            // step the loop would not end.
            ++i;
        }
    }
    // Qt highlights the next line again when this value changes, so opening or closing a comment
    // recolours the lines below as far as needed.
    setCurrentBlockState(state);
}

} // namespace quillon::gui
