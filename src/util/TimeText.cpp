#include "util/TimeText.h"

#include <QDateTime>
#include <QStringView>

#include <vector>

namespace quillon {

LocalDateTime fileTimeToDateTime(FileTime time)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time.seconds, Qt::LocalTime);
    const QTime t = local.time();
    return LocalDateTime{local.date(), QTime(t.hour(), t.minute(), t.second() & ~1)};
}

QString dateTimeText(const LocalDateTime& dateTime, const QLocale& locale)
{
    QString text = locale.toString(dateTime.date, locale.dateFormat(QLocale::ShortFormat));
    if (dateTime.time != QTime(0, 0, 0))
        text += u' ' + locale.toString(dateTime.time, longTimeFormat(locale));
    return text;
}

QString dateTimeText(const LocalDateTime& dateTime)
{
    // The formats are worked out once; a search report asks for three texts
    // a file.
    static const QLocale locale = QLocale::system();
    static const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    static const QString timeFormat = longTimeFormat(locale);
    QString text = locale.toString(dateTime.date, dateFormat);
    if (dateTime.time != QTime(0, 0, 0))
        text += u' ' + locale.toString(dateTime.time, timeFormat);
    return text;
}

namespace {

// One piece of a date-time format in Qt's syntax.
struct FormatPiece {
    enum Kind { Field, Literal, Quoted, Dropped };
    QString text;
    Kind kind;
};

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Blanks and commas (Latin, Arabic, full-width, ideographic) part fields.
bool isSeparator(const FormatPiece& p)
{
    if (p.kind != FormatPiece::Literal)
        return false;
    const QChar c = p.text.front();
    return c.isSpace() || c == u',' || c == QChar(0x060C) || c == QChar(0xFF0C) || c == QChar(0x3001);
}

// The bracket that closes open, or a null character when open is none.
QChar closingBracket(QChar open)
{
    switch (open.unicode()) {
    case u'(':
        return u')';
    case u'[':
        return u']';
    case u'{':
        return u'}';
    case 0xFF08:
        return QChar(0xFF09); // full-width round
    case 0xFF3B:
        return QChar(0xFF3D); // full-width square
    case 0x3010:
        return QChar(0x3011); // black lenticular
    default:
        return QChar();
    }
}

// Splits a format into fields QTime::toString knows (h, H, m, s, z, AP, ap,
// A, a), quoted text, single literal characters, and letters to drop: the
// time zone (t) and every other unquoted ASCII letter, which it would print
// as it stands.
std::vector<FormatPiece> formatPieces(const QString& format)
{
    std::vector<FormatPiece> pieces;
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = format[i];
        qsizetype end = i + 1;
        FormatPiece::Kind kind = FormatPiece::Literal;
        if (c == u'\'') {
            // Up to the closing quote; two quotes inside stand for one.
            kind = FormatPiece::Quoted;
            end = n;
            for (qsizetype j = i + 1; j < n; ++j) {
                if (format[j] != u'\'')
                    continue;
                if (j + 1 < n && format[j + 1] == u'\'') {
                    ++j;
                    continue;
                }
                end = j + 1;
                break;
            }
        } else if (c == u'A' || c == u'a') {
            kind = FormatPiece::Field;
            if (end < n && format[end] == (c == u'A' ? u'P' : u'p'))
                ++end;
        } else if (isAsciiLetter(c)) {
            kind = QStringView(u"hHmsz").contains(c) ? FormatPiece::Field : FormatPiece::Dropped;
            while (end < n && format[end] == c)
                ++end;
        }
        pieces.push_back({format.mid(i, end - i), kind});
        i = end;
    }
    return pieces;
}

} // namespace

QString timeFormatWithoutZone(const QString& format)
{
    std::vector<FormatPiece> pieces = formatPieces(format);
    const auto dropped = [&](size_t k) { return pieces[k].kind == FormatPiece::Dropped; };

    // Brackets that hold nothing but dropped pieces and separators go too,
    // the innermost first.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t open = 0; open < pieces.size(); ++open) {
            if (pieces[open].kind != FormatPiece::Literal)
                continue;
            const QChar close = closingBracket(pieces[open].text.front());
            if (close.isNull())
                continue;
            bool holdsDropped = false;
            size_t k = open + 1;
            for (; k < pieces.size() && (dropped(k) || isSeparator(pieces[k])); ++k)
                holdsDropped = holdsDropped || dropped(k);
            if (holdsDropped && k < pieces.size() && pieces[k].kind == FormatPiece::Literal &&
                pieces[k].text.front() == close) {
                for (size_t m = open; m <= k; ++m)
                    pieces[m].kind = FormatPiece::Dropped;
                changed = true;
            }
        }
    }

    // Each stretch of dropped pieces and separators around them: at either
    // end of the format it goes entirely; between two kept pieces one set of
    // separators stays (those before the dropped pieces, else those after).
    QString out;
    bool anyField = false;
    size_t k = 0;
    while (k < pieces.size()) {
        if (!dropped(k) && !isSeparator(pieces[k])) {
            anyField = anyField || pieces[k].kind == FormatPiece::Field;
            out += pieces[k++].text;
            continue;
        }
        size_t end = k;
        bool holdsDropped = false;
        for (; end < pieces.size() && (dropped(end) || isSeparator(pieces[end])); ++end)
            holdsDropped = holdsDropped || dropped(end);
        if (!holdsDropped) {
            for (; k < end; ++k)
                out += pieces[k].text;
            continue;
        }
        if (k > 0 && end < pieces.size()) {
            QString before, after;
            size_t m = k;
            for (; !dropped(m); ++m)
                before += pieces[m].text;
            size_t last = end;
            while (!dropped(last - 1))
                --last;
            for (size_t a = last; a < end; ++a)
                after += pieces[a].text;
            out += before.isEmpty() ? after : before;
        }
        k = end;
    }
    if (!anyField)
        return QStringLiteral("HH:mm:ss");
    return out.trimmed();
}

QString longTimeFormat(const QLocale& locale)
{
    return timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat));
}

} // namespace quillon
