/*
 * Turns a parsed form tree into .dfm text, and a raw form stream into the same text by way of
 * readForm. One FormWriter appends to a single growing string, recursing from an object to its
 * properties and children and from a list or collection value to its items. The nesting level
 * travels as an argument, so the writer's only state is the text. A value does not end its own
 * line; the property around it does, which lets closing brackets follow the last item directly.
 * The string types are first brought to UTF-16 units, so one routine does the quoting and
 * splitting.
 */
#include "resources/FormText.h"

#include "util/AsciiText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quillon {

namespace {

// Counts characters of the string, not the quotes, #n digits or indent written around them, so a
// line of 64 control characters is far longer than 64 bytes.
constexpr uint64_t kLineLength = 64;
constexpr uint64_t kBinaryBytesPerLine = 32;

// UTF-8 as UTF-16 units; a byte that starts no valid sequence stands for
// U+FFFD.
std::u16string utf16Units(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The result for a byte that no branch below accepts: one U+FFFD and a step of a single
        // byte, so the loop advances on any input.
        uint32_t c = 0xFFFD;
        size_t len = 1;
        // Tests the bounds first, so a sequence cut off by the end of the string is refused, and
        // bits() reads only positions that cont() has accepted.
        auto cont = [&](size_t k) {
            return i + k < utf8.size() && (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        };
        auto bits = [&](size_t k) { return uint32_t(static_cast<unsigned char>(utf8[i + k]) & 0x3F); };
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b < 0xE0 && cont(1)) {
            // The lead bytes C0 and C1 are kept out because they could only spell characters below
            // 128 in two bytes.
            c = (uint32_t(b & 0x1F) << 6) | bits(1);
            len = 2;
        } else if (b >= 0xE0 && b < 0xF0 && cont(1) && cont(2)) {
            // The bytes E2 82 AC give 0x2000 | 0x80 | 0x2C = 0x20AC.
            c = (uint32_t(b & 0x0F) << 12) | (bits(1) << 6) | bits(2);
            len = 3;
            // Refuses overlong forms and surrogate halves. With len back at 1 the two continuation
            // bytes are then read on their own and yield U+FFFD as well, three in all.
            if (c < 0x800 || (c >= 0xD800 && c < 0xE000)) {
                c = 0xFFFD;
                len = 1;
            }
        } else if (b >= 0xF0 && b < 0xF5 && cont(1) && cont(2) && cont(3)) {
            c = (uint32_t(b & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
            len = 4;
            if (c < 0x10000 || c > 0x10FFFF) {
                c = 0xFFFD;
                len = 1;
            }
        }
        // Above the 16-bit range a surrogate pair is needed: for U+1F600 the rest is 0xF600, whose
        // upper ten bits give D83D and lower ten DE00.
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
        i += len;
    }
    return out;
}

// Meant for one form each: text is not cleared, so a second writeObject at level 0 would append
// another form to the first.
class FormWriter {
public:
    std::string text;

    void writeObject(const FormObject& o, int level)
    {
        indent(level);
        // Inherited is tested first and wins when both flags are set.
        if (o.flags & FormObject::Inherited)
            text += "inherited ";
        else if (o.flags & FormObject::Inline)
            text += "inline ";
        else
            text += "object ";
        if (!o.name.empty()) {
            text += o.name;
            text += ": ";
        }
        text += o.className;
        if (o.flags & FormObject::ChildPosition) {
            text += " [";
            // Writes 0 for an object that has the flag but no position, as a tree built by hand
            // may.
            text += std::to_string(o.position.value_or(0));
            text += ']';
        }
        text += "\r\n";
        for (const FormProperty& p : o.properties)
            writeProperty(p, level + 1);
        for (const FormObject& child : o.children)
            writeObject(child, level + 1);
        indent(level);
        text += "end\r\n";
    }

private:
    void indent(int level) { text.append(static_cast<size_t>(level) * 2, ' '); }
    void newLine(int level)
    {
        text += "\r\n";
        indent(level);
    }

    void writeProperty(const FormProperty& p, int level)
    {
        indent(level);
        text += p.name;
        text += " = ";
        writeValue(p.value, level);
        text += "\r\n";
    }

    // A value at nesting level (the level of the line it starts on).
    void writeValue(const FormValue& v, int level)
    {
        switch (v.type) {
        case FormValueType::List:
            // Each item starts its own line and none ends it, so ")" lands right after the last
            // item and an empty list becomes "()".
            text += '(';
            for (const FormValue& item : v.list) {
                newLine(level + 1);
                writeValue(item, level + 1);
            }
            text += ')';
            return;
        case FormValueType::Int8:
        case FormValueType::Int16:
        case FormValueType::Int32:
        case FormValueType::Int64:
            text += std::to_string(v.integer);
            return;
        case FormValueType::Extended:
        case FormValueType::Double:
            text += formFloatText(v.number);
            return;
        case FormValueType::Single:
            text += formFloatText(v.number) + 's';
            return;
        case FormValueType::Currency:
            // An amount of 12.5 is stored as 125000 and written "125000c". Stored values of more
            // than 15 digits are rounded and take the exponent form.
            text += formFloatText(static_cast<long double>(v.integer)) + 'c';
            return;
        case FormValueType::Date:
            text += formFloatText(v.number) + 'd';
            return;
        case FormValueType::String:
        case FormValueType::LString: {
            // Each byte becomes one unit, E9 turning into 00E9; with wide false writeString puts
            // the same byte back, whatever the code page.
            std::u16string units;
            units.reserve(v.bytes.size());
            for (char c : v.bytes)
                units += char16_t(static_cast<unsigned char>(c));
            writeString(units, false, level);
            return;
        }
        case FormValueType::WString: {
            std::u16string units(static_cast<size_t>(v.wide.size() / 2), u'\0');
            for (size_t i = 0; i < units.size(); ++i)
                units[i] = char16_t(v.wide.readAt<uint16_t>(uint64_t(i) * 2));
            writeString(units, true, level);
            return;
        }
        case FormValueType::Utf8String:
            writeString(utf16Units(v.bytes), true, level);
            return;
        case FormValueType::Ident:
            text += v.bytes;
            return;
        case FormValueType::False:
            text += "False";
            return;
        case FormValueType::True:
            text += "True";
            return;
        case FormValueType::Nil:
            text += "nil";
            return;
        case FormValueType::Null:
            text += "Null";
            return;
        case FormValueType::Binary:
            writeBinary(v.bytes, level);
            return;
        case FormValueType::Set:
            text += '[';
            for (size_t i = 0; i < v.set.size(); ++i) {
                if (i)
                    text += ", ";
                text += v.set[i];
            }
            text += ']';
            return;
        case FormValueType::Collection:
            text += '<';
            for (const FormCollectionItem& item : v.collection) {
                // "item" and its "end" stand one level deeper than the property, the item's own
                // properties two. No line end follows "end": the next item's newLine or the
                // closing ">" does.
                newLine(level + 1);
                text += "item";
                if (item.order) {
                    text += " [";
                    text += std::to_string(*item.order);
                    text += ']';
                }
                text += "\r\n";
                for (const FormProperty& p : item.properties)
                    writeProperty(p, level + 2);
                indent(level + 1);
                text += "end";
            }
            text += '>';
            return;
        }
    }

    // units: the string's characters (for an 8-bit string its bytes).
    // wide: characters above 127 are written as #n.
    void writeString(const std::u16string& units, bool wide, int level)
    {
        const size_t n = units.size();
        if (n == 0) {
            text += "''";
            return;
        }
        const int deeper = level + 1;
        // A string of 100 letters starts on a new line with 64 of them, then " +", then the other
        // 36. One of exactly 64 stays on the property's line.
        if (n > kLineLength)
            newLine(deeper);
        // The limit of 127 for wide strings also keeps the cast to char below lossless; units of
        // an 8-bit string never exceed 255, so they fit one byte.
        const auto quotable = [&](char16_t c) { return c >= u' ' && c != u'\'' && (!wide || c <= 127); };
        size_t i = 0;
        size_t lineStart = 0;
        while (i < n) {
            bool lineBreak = false;
            if (quotable(units[i])) {
                text += '\'';
                // The first character is already known to be quotable, and lineStart moves up at
                // every break, so the line has room for at least one more.
                do {
                    text += static_cast<char>(units[i]);
                    ++i;
                } while (i < n && quotable(units[i]) && i - lineStart < kLineLength);
                text += '\'';
                lineBreak = i - lineStart >= kLineLength;
            } else {
                text += '#';
                text += std::to_string(unsigned(units[i]));
                ++i;
                lineBreak = i - lineStart >= kLineLength;
            }
            // The test against n keeps " +" from trailing the last piece: 128 characters give one
            // " +", not two.
            if (lineBreak && i < n) {
                text += " +";
                newLine(deeper);
                lineStart = i;
            }
        }
    }

    void writeBinary(std::string_view bytes, int level)
    {
        text += '{';
        const bool multiLine = bytes.size() >= kBinaryBytesPerLine;
        // Room for two digits a byte and, for each line, CRLF plus 2 * (level + 1) blanks, which
        // is 4 + 2 * level; the extra line covers a partly filled last one.
        text.reserve(text.size() + bytes.size() * 2 + (bytes.size() / kBinaryBytesPerLine + 1) * (4 + 2 * level));
        size_t i = 0;
        while (i < bytes.size()) {
            if (multiLine)
                newLine(level + 1);
            const size_t end = std::min(bytes.size(), i + kBinaryBytesPerLine);
            for (; i < end; ++i)
                appendHexDigits(text, static_cast<unsigned char>(bytes[i]), 2);
        }
        text += '}';
    }
};

} // namespace

// Lets snprintf round to 15 digits in exponent form, then takes digits and exponent apart and
// places the point itself. 1234.5 prints as 1.23450000000000e+03, leaving the digits 12345 and
// exponent 3, so four digits go before the point.
std::string formFloatText(long double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // Also true for minus zero, which loses its sign.
    if (value == 0)
        return "0";
    // 15 significant digits: d.dddddddddddddde[+-]x
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14Le", value);
    std::string_view s(buf);
    std::string out;
    if (s.front() == '-') {
        out += '-';
        s.remove_prefix(1);
    }
    const size_t e = s.find('e');
    std::string digits;
    for (char c : s.substr(0, e))
        if (c != '.')
            digits += c;
    const int exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
    // Keeps at least one digit, so that digits[0] below exists and 1000 is left with "1".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // The IDE's decimal exponent counts the digits before the point.
    const int decimalExponent = exponent + 1;
    // The plain form covers 1E14, written as 1 and fourteen zeros, down to 0.00025; 1E15 and
    // 0.000025 (as 2.5E-5) fall outside it.
    if (decimalExponent > 15 || decimalExponent < -3) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        if (exponent < 0)
            out += '-';
        out += std::to_string(std::abs(exponent));
        return out;
    }
    if (decimalExponent <= 0) {
        // For 0.00025 the exponent is -4 and decimalExponent -3, so three zeros stand between the
        // point and "25".
        out += "0.";
        out.append(static_cast<size_t>(-decimalExponent), '0');
        out += digits;
        return out;
    }
    const auto whole = static_cast<size_t>(decimalExponent);
    // The stripped zeros that belong before the point come back here: 1200 has the digits "12" and
    // whole 4, so two zeros are added.
    if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
    } else {
        out += digits.substr(0, whole);
        out += '.';
        out += digits.substr(whole);
    }
    return out;
}

std::string formText(const FormObject& form)
{
    FormWriter w;
    w.writeObject(form, 0);
    // A member of a local is not moved on return by itself; without std::move the whole text would
    // be copied.
    return std::move(w.text);
}

Result<std::string> formTextOf(ByteView data)
{
    const auto form = readForm(data);
    if (!form)
        return form.failure();
    // The tree points into data, but the text is a copy and stays valid after data is gone.
    return formText(*form);
}

} // namespace quillon
