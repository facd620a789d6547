/*
 * Decodes a binary form stream into a tree of objects, properties and values, or reads only the
 * root object's class name. Both entry points build a FormParser and must call readSignature
 * first, since it moves the shared cursor past the optional resource header and the signature.
 * From there objects, property lists and values call each other recursively, each taking bytes at
 * the cursor and passing the first failure straight up. Strings and byte runs in the result are
 * views into the input, so the input must outlive them.
 */
#include "resources/FormStream.h"

#include "util/AsciiText.h"

#include <cmath>
#include <type_traits>

namespace quillon {

namespace {

// The 80-bit extended float: sign, 15-bit exponent (bias 16383), 64-bit
// significand with its integer bit stored.
long double decodeExtended(ByteView ten)
{
    // The caller must pass ten bytes: the significand fills the first eight, the sign and exponent
    // the last two.
    const uint64_t significand = ten.readAt<uint64_t>(0);
    const uint16_t top = ten.readAt<uint16_t>(8);
    const bool negative = (top & 0x8000) != 0;
    const int exponent = top & 0x7FFF;
    long double v;
    // The shift drops the stored integer bit, so infinity is recognised by its fraction alone. For
    // finite numbers the significand counts as a 64-bit integer, hence the extra 63 taken off the
    // exponent: 0xA000000000000000 with exponent 16384 is scaled by 2^-62 and gives 2.5. Exponent
    // 0 with a nonzero significand scales as exponent 1, the rule for denormals.
    if (exponent == 0x7FFF)
        v = (significand << 1) == 0 ? HUGE_VALL : NAN;
    else if (exponent == 0 && significand == 0)
        v = 0;
    else
        v = std::ldexp(static_cast<long double>(significand), (exponent == 0 ? 1 : exponent) - 16383 - 63);
    // Applied last, so that zero and infinity keep their sign too.
    return negative ? -v : v;
}

// A single forward pass over the bytes with one cursor. A failed read is final: the cursor stays
// where reading stopped and nothing resumes from there.
class FormParser {
public:
    explicit FormParser(ByteView data) : m_data(data) {}

    // Skips the 16-bit resource header of a .dfm file, then reads "TPF0".
    Status readSignature()
    {
        // Without these three bytes no header is skipped and the signature must stand at offset 0.
        if (m_data.size() >= 3 && m_data.readAt<uint8_t>(0) == 0xFF && m_data.readAt<uint8_t>(1) == 0x0A &&
            m_data.readAt<uint8_t>(2) == 0x00) {
            // The name: $FF and a u16 id, or a NUL-terminated string.
            m_pos = 3;
            const auto first = m_data.read<uint8_t>(m_pos);
            if (!first)
                return damaged();
            if (*first == 0xFF) {
                m_pos += 3;
            } else {
                const auto name = m_data.cstr(m_pos);
                if (!name || !name->terminated)
                    return damaged();
                m_pos += name->text.size() + 1;
            }
            // With the name "TFORM1" the cursor goes from 3 to 10 past the text and its NUL, then
            // to 16, where the signature must start. The steps may run past the end, which is why
            // the position is checked before going on.
            m_pos += 6; // flags, size
            if (m_pos > m_data.size())
                return Failure(ErrorKind::Malformed, "The form's resource header is damaged").atOffset(0);
        }
        const auto sig = m_data.sub(m_pos, 4);
        if (!sig || sig->chars() != "TPF0")
            return Failure(ErrorKind::Malformed, "The data holds no form stream (no TPF0 signature)").atOffset(m_pos);
        m_pos += 4;
        return {};
    }

    // Reads one object in stream order: optional prefix, class name, name, properties, then
    // children up to a zero byte. The root has depth 0, and depth kMaxFormNesting itself is still
    // accepted.
    Status readObject(FormObject& object, int depth)
    {
        if (depth > kMaxFormNesting)
            return tooDeep();
        const auto prefix = peek();
        if (!prefix)
            return damaged();
        // The prefix shares its place with the class name's length byte, and a high nibble of F
        // decides for the prefix. So 0xF1 is a prefix with flags 1, while 0x05 is left unread as
        // the length of a five-letter class name.
        if ((*prefix & 0xF0) == 0xF0) {
            ++m_pos;
            object.flags = *prefix & 0x0F;
            if (object.flags & FormObject::ChildPosition) {
                FormValue v;
                if (Status s = readValue(v, depth + 1); !s)
                    return s;
                // The position is itself a tagged value, so other types would parse without error
                // and have to be refused here.
                if (v.type != FormValueType::Int8 && v.type != FormValueType::Int16 && v.type != FormValueType::Int32)
                    return damaged(m_pos);
                object.position = v.integer;
            }
        }
        if (Status s = readShortString(object.className); !s)
            return s;
        if (Status s = readShortString(object.name); !s)
            return s;
        if (Status s = readProperties(object.properties, depth); !s)
            return s;
        while (true) {
            const auto next = peek();
            if (!next)
                return damaged();
            // A zero here would be the length of an empty class name, so it can serve as the end
            // of the children.
            if (*next == 0) {
                ++m_pos;
                return {};
            }
            // The child is built in place. The recursion adds only to the child's own vectors, so
            // the reference to it stays valid.
            object.children.emplace_back();
            if (Status s = readObject(object.children.back(), depth + 1); !s)
                return s;
        }
    }

    // The top object's class name alone.
    std::optional<std::string_view> readClassName()
    {
        const auto prefix = peek();
        if (!prefix)
            return std::nullopt;
        // Steps over the same prefix as readObject, and reads the position only to find where the
        // class name starts.
        if ((*prefix & 0xF0) == 0xF0) {
            ++m_pos;
            if (*prefix & FormObject::ChildPosition) {
                FormValue v;
                if (!readValue(v, 0))
                    return std::nullopt;
            }
        }
        std::string_view name;
        if (!readShortString(name))
            return std::nullopt;
        return name;
    }

private:
    Failure damaged() const { return damaged(m_pos); }
    static Failure damaged(uint64_t at)
    {
        // Offsets count from the start of the whole input, including any resource header.
        return Failure(ErrorKind::Malformed, "The form stream is damaged at offset " + std::to_string(at)).atOffset(at);
    }
    Failure tooDeep() const
    {
        return Failure(ErrorKind::Malformed,
                       "The form stream nests deeper than " + std::to_string(kMaxFormNesting) + " levels")
            .atOffset(m_pos);
    }

    std::optional<uint8_t> peek() const { return m_data.read<uint8_t>(m_pos); }

    // Moves the cursor only on success, so after a failure callers can still work out where the
    // item began.
    std::optional<ByteView> take(uint64_t len)
    {
        const auto v = m_data.sub(m_pos, len);
        if (v)
            m_pos += len;
        return v;
    }

    template <class T>
    std::optional<T> takeValue()
    {
        const auto v = m_data.read<T>(m_pos);
        if (v)
            m_pos += sizeof(T);
        return v;
    }

    // One length byte, then that many bytes, so at most 255. The text is not copied.
    Status readShortString(std::string_view& out)
    {
        const auto len = takeValue<uint8_t>();
        if (!len)
            return damaged();
        const auto bytes = take(*len);
        // The length byte was already consumed, so one back is where the string starts.
        if (!bytes)
            return damaged(m_pos - 1);
        out = bytes->chars();
        return {};
    }

    // Properties up to the empty name that ends them.
    Status readProperties(std::vector<FormProperty>& out, int depth)
    {
        while (true) {
            const auto next = peek();
            if (!next)
                return damaged();
            // Only peeked at, because a nonzero byte is the length of the next name and
            // readShortString must still read it.
            if (*next == 0) {
                ++m_pos;
                return {};
            }
            FormProperty p;
            if (Status s = readShortString(p.name); !s)
                return s;
            if (Status s = readValue(p.value, depth + 1); !s)
                return s;
            out.push_back(std::move(p));
        }
    }

    // A count-prefixed run of bytes: the count (u8 or u32), then the bytes.
    template <class Count>
    Status readCounted(std::string_view& out, uint64_t unit = 1)
    {
        const uint64_t at = m_pos;
        const auto count = takeValue<Count>();
        if (!count)
            return damaged(at);
        // Multiplied in 64 bits: a count of 0x80000000 two-byte units asks for 0x100000000 bytes
        // and fails the bounds check, where 32 bits would wrap to 0.
        const auto bytes = take(uint64_t(*count) * unit);
        if (!bytes)
            return damaged(at);
        out = bytes->chars();
        return {};
    }

    // Reads a type byte and then the data that type calls for, filling only the member of v that
    // fits it. Objects, lists and collections share one depth count, which bounds the recursion
    // that the input can cause.
    Status readValue(FormValue& v, int depth)
    {
        if (depth > kMaxFormNesting)
            return tooDeep();
        const uint64_t at = m_pos;
        const auto type = takeValue<uint8_t>();
        if (!type)
            return damaged();
        // Checked before the cast, so that the enum is not given a number above its last type.
        if (*type > uint8_t(FormValueType::Double))
            return Failure(ErrorKind::Malformed, "The form stream holds an unknown value type " +
                                                     std::to_string(*type) + " at offset " + std::to_string(at))
                .atOffset(at);
        v.type = FormValueType(*type);
        switch (v.type) {
        // The type byte is the whole value; no data follows.
        case FormValueType::Null:
        case FormValueType::False:
        case FormValueType::True:
        case FormValueType::Nil:
            return {};
        case FormValueType::List:
            while (true) {
                const auto next = peek();
                if (!next)
                    return damaged();
                if (*next == 0) {
                    ++m_pos;
                    return {};
                }
                v.list.emplace_back();
                if (Status s = readValue(v.list.back(), depth + 1); !s)
                    return s;
            }
        case FormValueType::Int8:
            return readInteger<int8_t>(v);
        case FormValueType::Int16:
            return readInteger<int16_t>(v);
        case FormValueType::Int32:
            return readInteger<int32_t>(v);
        // Currency keeps its raw integer, in which Delphi counts ten-thousandths: 12.5 is stored
        // as 125000.
        case FormValueType::Int64:
        case FormValueType::Currency:
            return readInteger<int64_t>(v);
        case FormValueType::Extended: {
            const auto ten = take(10);
            if (!ten)
                return damaged(at);
            v.number = decodeExtended(*ten);
            return {};
        }
        case FormValueType::Single: {
            const auto f = takeValue<float>();
            if (!f)
                return damaged(at);
            v.number = *f;
            return {};
        }
        case FormValueType::Date:
        case FormValueType::Double: {
            const auto d = takeValue<double>();
            if (!d)
                return damaged(at);
            v.number = *d;
            return {};
        }
        // These differ from the next group only in the width of the count. No text is converted,
        // so v.type has to tell the user how to interpret the bytes.
        case FormValueType::String:
        case FormValueType::Ident:
            return readCounted<uint8_t>(v.bytes);
        case FormValueType::LString:
        case FormValueType::Utf8String:
        case FormValueType::Binary:
            return readCounted<uint32_t>(v.bytes);
        // The count is in 16-bit units, but v.wide spans bytes: three characters give six. The
        // data may start at an odd offset, so it is not exposed as an array of 16-bit units.
        case FormValueType::WString: {
            std::string_view units;
            if (Status s = readCounted<uint32_t>(units, 2); !s)
                return s;
            v.wide = ByteView(reinterpret_cast<const uint8_t*>(units.data()), units.size());
            return {};
        }
        case FormValueType::Set:
            while (true) {
                std::string_view item;
                if (Status s = readShortString(item); !s)
                    return s;
                // The empty name is the terminator and is not stored.
                if (item.empty())
                    return {};
                v.set.push_back(item);
            }
        case FormValueType::Collection:
            while (true) {
                const auto next = peek();
                if (!next)
                    return damaged();
                if (*next == 0) {
                    ++m_pos;
                    return {};
                }
                FormCollectionItem item;
                // The order number is optional. Its type byte is only peeked at, since readValue
                // has to consume it.
                if (*next == uint8_t(FormValueType::Int8) || *next == uint8_t(FormValueType::Int16) ||
                    *next == uint8_t(FormValueType::Int32)) {
                    FormValue order;
                    if (Status s = readValue(order, depth + 1); !s)
                        return s;
                    item.order = order.integer;
                }
                // Each item's properties open with a list marker.
                if (peek() == uint8_t(FormValueType::List))
                    ++m_pos;
                // If the input ended before the marker, the comparison above is false and this
                // call reports the damage. The zero that ends the properties belongs to the item;
                // the collection needs another one of its own.
                if (Status s = readProperties(item.properties, depth + 1); !s)
                    return s;
                v.collection.push_back(std::move(item));
            }
        }
        // Reached only for a type number that passed the range check but has no case above.
        return damaged(at);
    }

    template <class T>
    Status readInteger(FormValue& v)
    {
        // Must be called right after the type byte was taken, so that one back is the start of the
        // value.
        const uint64_t at = m_pos - 1;
        if constexpr (std::is_same_v<T, int8_t>) {
            // Read as a byte and sign-extended: a signed char is not an integer here.
            const auto b = takeValue<uint8_t>();
            if (!b)
                return damaged(at);
            // 0xFE becomes 254 - 256 = -2, while 0x7F stays 127.
            v.integer = *b >= 0x80 ? int64_t(*b) - 0x100 : int64_t(*b);
        } else {
            const auto n = takeValue<T>();
            if (!n)
                return damaged(at);
            v.integer = *n;
        }
        return {};
    }

    ByteView m_data;
    // The next unread byte.
    uint64_t m_pos = 0;
};

} // namespace

// Returns the complete tree or the first failure, never a partial form. Bytes after the root
// object are not looked at.
Result<FormObject> readForm(ByteView data)
{
    FormParser parser(data);
    if (Status s = parser.readSignature(); !s)
        return s.failure();
    FormObject root;
    if (Status s = parser.readObject(root, 0); !s)
        return s.failure();
    return root;
}

// Stops after the class name, so it can succeed on a form whose later data is damaged. The reason
// for a failure is dropped.
std::optional<std::string_view> formClassName(ByteView data)
{
    FormParser parser(data);
    if (!parser.readSignature())
        return std::nullopt;
    return parser.readClassName();
}

} // namespace quillon
