/*
 * Converts between the ANSI code page and UTF-16 through iconv, and folds names for comparison.
 * The code page is settled once, on first use, and serves both directions. Text that is all ASCII
 * is copied directly; otherwise fromAnsi and toAnsi each lock g_mutex and pass their own static
 * Converter one non-ASCII character at a time, so a failure costs one U+FFFD or '?' and not the
 * rest of the text.
 */
#include "util/Codepage.h"

#include "util/AsciiText.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace quillon {

const std::string& ansiCodepageName()
{
    // Runs once, so later changes to the environment variable have no effect. A name iconv cannot
    // open falls back to CP1252.
    static const std::string name = [] {
        const char* env = std::getenv("QUILLON_CODEPAGE");
        if (env && *env) {
            iconv_t probe = iconv_open("UTF-16LE", env);
            if (probe != reinterpret_cast<iconv_t>(-1)) {
                iconv_close(probe);
                return std::string(env);
            }
        }
        return std::string("CP1252");
    }();
    return name;
}

namespace {

// Converts one unit at a time where needed so that an undefined byte or an
// unmappable character does not stop the whole conversion.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Returns false when the input unit cannot be converted.
    bool convert(const char* in, size_t inLen, std::string& out)
    {
        // Returns the descriptor to its initial state, since it is reused and an earlier failed
        // call must not affect this one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char buf[64];
        char* inp = const_cast<char*>(in);
        size_t inLeft = inLen;
        while (inLeft > 0) {
            char* outp = buf;
            size_t outLeft = sizeof buf;
            const size_t r = iconv(m_cd, &inp, &inLeft, &outp, &outLeft);
            out.append(buf, static_cast<size_t>(outp - buf));
            // E2BIG only means buf is full: its bytes are already in out and iconv has advanced
            // inp, so the loop goes on. After any other error out may hold a partial result.
            if (r == static_cast<size_t>(-1) && errno != E2BIG)
                return false;
        }
        return true;
    }

private:
    iconv_t m_cd;
};

// An iconv descriptor carries conversion state, so two threads must not use one at once.
std::mutex g_mutex;

} // namespace

QString fromAnsi(std::string_view bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    std::lock_guard lock(g_mutex);
    static Converter conv("UTF-16LE", ansiCodepageName().c_str());
    QString result;
    result.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80) {
            result += QChar(static_cast<ushort>(c));
            continue;
        }
        std::string units;
        if (conv.ok() && conv.convert(&c, 1, units) && units.size() >= 2) {
            // UTF-16LE puts the low byte first: AC 20 becomes 0x20AC.
            for (size_t i = 0; i + 1 < units.size(); i += 2)
                result += QChar(static_cast<ushort>(static_cast<unsigned char>(units[i]) |
                                                    (static_cast<unsigned char>(units[i + 1]) << 8)));
        } else {
            result += QChar(0xFFFD);
        }
    }
    return result;
}

std::string toAnsi(const QString& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    bool ascii = true;
    for (QChar ch : text)
        if (ch.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        for (QChar ch : text)
            out += static_cast<char>(ch.unicode());
        return out;
    }
    std::lock_guard lock(g_mutex);
    static Converter conv(ansiCodepageName().c_str(), "UTF-16LE");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const ushort u = text[i].unicode();
        if (u < 0x80) {
            out += static_cast<char>(u);
            continue;
        }
        std::string unit;
        unit += static_cast<char>(u & 0xFF);
        unit += static_cast<char>(u >> 8);
        // Both halves of a surrogate pair go in together, and the extra step of i keeps a failure
        // to one '?' instead of two.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size()) {
            const ushort lo = text[i + 1].unicode();
            unit += static_cast<char>(lo & 0xFF);
            unit += static_cast<char>(lo >> 8);
            ++i;
        }
        std::string converted;
        if (conv.ok() && conv.convert(unit.data(), unit.size(), converted) && !converted.empty())
            out += converted;
        else
            out += '?';
    }
    return out;
}

std::string utf16ToAnsi(std::u16string_view text)
{
    return toAnsi(QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size())));
}

bool ansiDefines(unsigned char byte)
{
    const char c = static_cast<char>(byte);
    // A byte counts as undefined when it decodes to U+FFFD, which is also the result for each byte
    // from 0x80 up if the converter did not open.
    return byte < 0x80 || fromAnsi(std::string_view(&c, 1)) != QChar(QChar::ReplacementCharacter);
}

std::string caseFoldedName(std::string_view bytes, bool utf8)
{
    // Both encodings become Unicode before folding and UTF-8 after it, so the same name gives the
    // same key from either.
    const QString text = utf8 ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())) : fromAnsi(bytes);
    return text.toCaseFolded().toStdString();
}

} // namespace quillon
