#pragma once
// A form as a package stores it: the binary form stream of an RCDATA
// resource named after the form's class ("TLOGINDIALOG"), read into a tree.
//
// On-disk layout: "TPF0", then one object:
//   object   = [prefix] class name, object name, properties, 0, children, 0
//   prefix   = one byte $F0 | flags (1 inherited, 2 child position, 4
//              inline); with the child position flag an integer value
//              (type byte and payload) follows
//   property = name (a short string: u8 length, bytes; may be dotted,
//              "Font.Name"), value
//   value    = type byte, payload (FormValueType below)
// Short strings, 8-bit and long strings keep their bytes as stored (the
// package's 8-bit code page, or UTF-8 names from Delphi 2009 on).
// Some .dfm files wrap the stream in a 16-bit resource header ($FF $0A $00,
// the name, u16 flags, u32 size) before "TPF0"; its size field can be one
// byte short, so it is skipped, never trusted.
//
// Every read is checked against the data; a count that promises more than
// the bytes left, an unknown value type or nesting deeper than
// kMaxFormNesting fails the whole read. The tree points into the data,
// which must outlive it.

#include "util/ByteView.h"
#include "util/Result.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillon {

enum class FormValueType : uint8_t {
    Null = 0, // ends lists
    List = 1, // values up to Null
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    Extended = 5, // 10-byte float
    String = 6,   // u8 length, 8-bit
    Ident = 7,    // u8 length
    False = 8,
    True = 9,
    Binary = 10,  // u32 length
    Set = 11,     // short strings up to an empty one
    LString = 12, // u32 length, 8-bit
    Nil = 13,
    Collection = 14,
    Single = 15,   // 4-byte float
    Currency = 16, // 8-byte integer, the amount times 10,000
    Date = 17,     // 8-byte double
    WString = 18,  // u32 count, UTF-16 units
    Int64 = 19,
    Utf8String = 20, // u32 length
    Double = 21,
};

// Objects, lists and collections nested deeper than this are refused.
constexpr int kMaxFormNesting = 200;

struct FormCollectionItem;

struct FormValue {
    FormValueType type = FormValueType::Null;
    int64_t integer = 0;    // Int8 to Int32, Int64, Currency (as stored)
    long double number = 0; // Extended, Single, Date, Double
    std::string_view bytes; // String, LString, Ident, Utf8String, Binary
    ByteView wide;          // WString: the UTF-16LE units
    std::vector<FormValue> list;
    std::vector<std::string_view> set;
    std::vector<FormCollectionItem> collection;
};

struct FormProperty {
    std::string_view name;
    FormValue value;
};

struct FormCollectionItem {
    std::optional<int64_t> order;
    std::vector<FormProperty> properties;
};

struct FormObject {
    enum Flag : uint8_t { Inherited = 1, ChildPosition = 2, Inline = 4 };
    uint8_t flags = 0;
    std::optional<int64_t> position; // with the child position flag
    std::string_view className;
    std::string_view name;
    std::vector<FormProperty> properties;
    std::vector<FormObject> children;
};

// Reads a form stream (with or without the 16-bit resource header). Fails
// as Malformed with the offset of the damage.
Result<FormObject> readForm(ByteView data);

// The class name of a form stream's top object, read without the rest;
// nullopt when data holds no readable header.
std::optional<std::string_view> formClassName(ByteView data);

} // namespace quillon
