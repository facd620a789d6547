#pragma once
// The class and member listings of the Classes page, from one walk of the
// export name table per load (ExportNames.h gives the rules the names
// follow). The listings answer from what the walk kept, so a big package
// lists quickly; each returns its items in the order the sorted list box
// shows them after adding them one by one in name-table order
// (SortedTextList.h), with the count panel's text, and drives a meter under
// MeterProtocol.h as a walk of the whole table would.

#include "package/ExportListing.h"
#include "package/ExportNameTable.h"
#include "package/ExportText.h"
#include "package/MeterProtocol.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillon {

// The index keeps views of the names and a reference to the table: build it
// after the export directory was read and drop it before the module is
// closed. The contained units place mangled names: pass them for a package
// whose names are read as mangled, none for a Delphi 3 package.
class ExportNameIndex {
public:
    explicit ExportNameIndex(const ExportNameTable& table, const std::vector<ContainedUnit>& units = {},
                             NameEncoding encoding = NameEncoding::Ansi);

    uint32_t count() const { return static_cast<uint32_t>(m_names.size()); }

    // True when some export name begins with U + "." + C, byte for byte. A
    // plain prefix test: a class also passes when the only such names
    // belong to another class of U whose name begins with C.
    bool hasClassMembers(std::string_view unitName, std::string_view className) const;

    // The classes of unit U: for each name beginning with U + "..", in
    // name-table order, the text up to the first "@" is a class C; it is
    // listed when hasClassMembers(U, C). Equal classes are not merged. Then
    // the classes that mangled names of U name, each once and none that is
    // already listed. Meter update point: every name.
    NameListing listClasses(std::string_view unitName, MeterSink* meter) const;

    // The member functions of class C of unit U. For a Delphi 3 name the
    // unit part is compared ignoring letter case in the user's locale, the
    // class part exactly; then the members of the mangled names of U whose
    // class is C. Meter update point: every name whose class part is not
    // empty (declarations and names without "." make none).
    MemberListing listMembers(std::string_view unitName, std::string_view className, MeterSink* meter) const;

private:
    // Where the unit and class parts of a name lie, as the member listing
    // splits it. classLen 0: no class part.
    struct Split {
        uint32_t unitLen = 0;
        uint32_t classStart = 0; // 0-based
        uint32_t classLen = 0;
        bool unitAscii = true;
    };

    // A mangled name placed in a contained unit: its index and how many
    // leading segments spell the unit.
    struct Placed {
        uint32_t index = 0;
        uint8_t unitSegments = 0;
    };

    bool hasPrefix(std::string_view prefix) const;
    // The contained unit a unit name stands for (ignoring ASCII case), or -1.
    int unitId(std::string_view unitName) const;
    void addMangledClasses(NameListing& out, std::string_view unitName) const;
    void addMangledMembers(MemberListing& out, std::string_view unitName, std::string_view className) const;

    const ExportNameTable& m_table;
    NameEncoding m_encoding;
    std::unordered_map<std::string, uint32_t> m_unitIds; // folded unit name -> id
    std::vector<std::vector<Placed>> m_placed;           // per unit id, name-table order
    std::vector<std::string_view> m_names;               // name-table order
    std::vector<uint32_t> m_sorted;                      // indices in byte order of the names
    std::vector<Split> m_splits;
};

} // namespace quillon
