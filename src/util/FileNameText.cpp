/*
 * Converts file names between raw bytes and Qt text, both for keeping the exact name and for
 * showing it. The two decoders share one loop that passes well-formed UTF-8 on in whole runs and
 * hands every other byte to a callback, which picks the text it becomes. The encoder walks the
 * text in the same way, putting the marked bytes back between the runs it encodes.
 */
#include "util/FileNameText.h"

#include "util/Codepage.h"
#include "util/Utf8.h"

namespace quillon {

namespace {

constexpr char16_t kByteBase = 0xDC00;

// Decodes bytes, each byte outside UTF-8 through foreign.
template <class Foreign>
QString decode(std::string_view bytes, Foreign foreign)
{
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    size_t run = 0; // start of the pending well-formed run
    size_t i = 0;
    const auto flush = [&](size_t end) {
        if (end > run)
            out += QString::fromUtf8(bytes.data() + run, static_cast<qsizetype>(end - run));
    };
    while (i < bytes.size()) {
        const size_t length = utf8SequenceLength(bytes, i);
        if (length > 0) {
            i += length;
            continue;
        }
        // The pending run has to go out before the foreign byte, or the characters would change
        // order. In "Caf\xE9.dpl" the byte at index 3 first flushes "Caf", and the next run starts
        // at 4.
        flush(i);
        out += foreign(static_cast<unsigned char>(bytes[i]));
        run = ++i;
    }
    flush(i);
    return out;
}

// A low surrogate standing for a byte: in U+DC80..U+DCFF and not the second
// half of a surrogate pair.
bool isByteAt(QStringView text, qsizetype k)
{
    const char16_t u = text[k].unicode();
    // Without the look at the unit before, U+1F4A9, held as D83D DCA9, would be split and its
    // second half taken for byte A9.
    return u >= kByteBase + 0x80 && u <= kByteBase + 0xFF && (k == 0 || !text[k - 1].isHighSurrogate());
}

} // namespace

QString fileNameText(std::string_view bytes)
{
    return decode(bytes, [](unsigned char b) { return QChar(char16_t(kByteBase + b)); });
}

std::string fileNameBytes(QStringView text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    qsizetype run = 0;
    const auto flush = [&](qsizetype end) {
        if (end > run)
            out += text.mid(run, end - run).toUtf8().toStdString();
    };
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (!isByteAt(text, k))
            continue;
        flush(k);
        out += static_cast<char>(text[k].unicode() - kByteBase);
        run = k + 1;
    }
    flush(text.size());
    return out;
}

bool holdsForeignBytes(QStringView text)
{
    for (qsizetype k = 0; k < text.size(); ++k)
        if (isByteAt(text, k))
            return true;
    return false;
}

QString readableFileName(std::string_view bytes)
{
    return decode(bytes, [](unsigned char b) {
        const char c = static_cast<char>(b);
        return fromAnsi(std::string_view(&c, 1));
    });
}

} // namespace quillon
