/*
 * Turns stored class plans into the bytes of a PE package, together with a map of where the parts
 * landed. The chained setters just collect plans; build() does the work in one zeroed buffer
 * addressed by RVA. Block 0 fills on demand: writing a class's tables and property records asks
 * for type information and method bodies there, and repeated requests by name share one copy. A
 * class's VMT address follows from its index, so classes may refer to each other in any order.
 * Exports come last, when the method addresses are known.
 */
#include "support/ClassImageBuilder.h"

#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>

namespace quillon::test {

namespace {

// Pointers in the data are stored as absolute addresses, this base plus the RVA: RVA 0x101800 is
// written as 0x501800.
constexpr uint64_t kImageBase = 0x00400000;

} // namespace

// Subtracts before comparing with the section size, so the end is exclusive and no sum can
// overflow. It reads the layout of the finished file, which build() fills in as its last step.
size_t ClassImage::offsetOf(uint32_t rva) const
{
    for (const PeLayout::Section& s : file.layout.sections)
        if (rva >= s.rva && rva - s.rva < s.size)
            return s.fileOffset + (rva - s.rva);
    throw std::out_of_range("offsetOf: RVA not in a section");
}

// A linear search suffices because build() records an export name once, however many plans use it.
// Methods without an export name are not recorded and cannot be found here.
uint32_t ClassImage::methodRva(const std::string& exportName) const
{
    for (const auto& [name, rva] : methodRvas)
        if (name == exportName)
            return rva;
    throw std::out_of_range("methodRva: " + exportName);
}

ClassImageBuilder& ClassImageBuilder::imports(std::vector<ImportedModule> modules)
{
    m_imports = std::move(modules);
    return *this;
}

// The order of calls matters: it fixes the class's block, its place in ClassImage::classes and its
// export ordinal.
ClassImageBuilder& ClassImageBuilder::addClass(ClassPlan plan)
{
    m_classes.push_back(std::move(plan));
    return *this;
}

ClassImageBuilder& ClassImageBuilder::enumType(std::string name, std::vector<std::string> elements)
{
    // A second call with the same name replaces the elements. At least one element is needed,
    // since the highest ordinal is written as the count minus one.
    m_enums[std::move(name)] = std::move(elements);
    return *this;
}

ClassImageBuilder& ClassImageBuilder::setType(std::string name, std::string elementType)
{
    m_sets[std::move(name)] = std::move(elementType);
    return *this;
}

ClassImageBuilder& ClassImageBuilder::package(PackageTable table)
{
    m_package = std::move(table);
    return *this;
}

ClassImage ClassImageBuilder::build() const
{
    const bool wide = m_style.pe32Plus;
    const uint32_t P = wide ? 8 : 4;
    const uint32_t D = m_style.selfPtrDistance;
    const uint32_t kBlock = m_style.blockSize;
    const uint32_t kVmtInBlock = kBlock / 2;
    ClassImage out;
    // Built before the classes because parent links, field classes and property types need the
    // slot addresses of the imports.
    out.imports = importSection(ImportRva, m_imports, wide);
    // One block more than there are classes, for the shared block 0. The zero fill matters:
    // padding and fields skipped below count on reading as zero.
    std::vector<uint8_t> data((m_classes.size() + 1) * kBlock, 0);

    // This bounds the write by the whole buffer, not by one block; the checks after each region
    // catch a class that runs into its neighbour. Values are copied in host byte order, so the
    // tests assume a little-endian host.
    auto put = [&](uint32_t rva, const void* p, size_t n) {
        if (rva < DataRva || rva - DataRva + n > data.size())
            throw std::out_of_range("ClassImageBuilder: a class does not fit its block");
        std::memcpy(data.data() + (rva - DataRva), p, n);
    };
    auto put8 = [&](uint32_t rva, uint8_t v) { put(rva, &v, 1); };
    auto put16 = [&](uint32_t rva, uint16_t v) { put(rva, &v, 2); };
    auto put32 = [&](uint32_t rva, uint32_t v) { put(rva, &v, 4); };
    auto putPtr = [&](uint32_t rva, uint64_t v) {
        if (wide)
            put(rva, &v, 8);
        else
            put32(rva, static_cast<uint32_t>(v));
    };
    // A short string; gives the RVA after it.
    auto putName = [&](uint32_t rva, const std::string& s) {
        // The length is one byte, so a name must not exceed 255 characters.
        put8(rva, static_cast<uint8_t>(s.size()));
        put(rva + 1, s.data(), s.size());
        return rva + 1 + static_cast<uint32_t>(s.size());
    };
    auto va = [](uint32_t rva) { return kImageBase + rva; };

    // Filled before any class is written, so that a link can name a later class. The key is the
    // class name without its unit; of two classes with one name, the later is found.
    std::map<std::string, size_t> classIndex;
    for (size_t i = 0; i < m_classes.size(); ++i)
        classIndex[m_classes[i].name] = i;
    auto vmtOf = [&](size_t i) { return DataRva + kBlock * static_cast<uint32_t>(i + 1) + kVmtInBlock; };
    // An import wins over a local name, and a link with neither becomes a null pointer. An unknown
    // local name makes at() throw.
    auto link = [&](const ClassLink& l) -> uint64_t {
        if (l.imported)
            return va(out.imports.slotRva(l.imported->first, l.imported->second));
        if (l.local.empty())
            return 0;
        // The SelfPtr slot holds the VMT's address, so a pointer to it has the same double
        // indirection as a pointer to an import slot. With 4 KB blocks and distance 76, class 0
        // has its VMT at 0x101800 and is linked through 0x1017B4.
        return va(vmtOf(classIndex.at(l.local)) - D); // the class's SelfPtr slot
    };

    // Block 0: type information of property types, then code.
    uint32_t typeAt = DataRva;
    std::map<std::string, uint32_t> typeRefs;
    // A std::function rather than auto, because a set calls it again for its element type. The
    // result is the RVA of the pointer to the record, not of the record itself.
    std::function<uint32_t(const std::string&)> localType = [&](const std::string& name) {
        if (auto it = typeRefs.find(name); it != typeRefs.end())
            return it->second;
        // A set's element type first, so that the set's record follows it.
        const uint32_t elementRef = m_sets.count(name) ? localType(m_sets.at(name)) : 0;
        // The pointer comes first and the record right behind it. For "Integer" in a 32-bit image:
        // pointer at 0x100000, record at 0x100004, name ending at 0x10000D, next type at 0x100010
        // after rounding up to 4.
        const uint32_t ref = typeAt;
        const uint32_t info = ref + P;
        putPtr(ref, va(info));
        if (auto e = m_enums.find(name); e != m_enums.end()) {
            // kind, name, ordinal type, min, max, base type (itself), names
            put8(info, 3);
            uint32_t t = putName(info + 1, name);
            put8(t, 1);
            put32(t + 1, 0);
            put32(t + 5, static_cast<uint32_t>(e->second.size() - 1));
            putPtr(t + 9, va(ref));
            t += 9 + P;
            for (const std::string& element : e->second)
                t = putName(t, element);
            typeAt = (t + 3) & ~3u;
        } else if (elementRef) {
            put8(info, 6); // kind, name, ordinal type, element type
            const uint32_t t = putName(info + 1, name);
            put8(t, 1);
            putPtr(t + 1, va(elementRef));
            typeAt = (t + 1 + P + 3) & ~3u;
        } else {
            put8(info, 1); // an integer type
            typeAt = (putName(info + 1, name) + 3) & ~3u;
        }
        // Types grow up towards the code in the block's second half. The check follows the writes,
        // but the throw means no image with overwritten code is returned.
        if (typeAt > DataRva + kBlock / 2)
            throw std::out_of_range("ClassImageBuilder: too many property types");
        typeRefs[name] = ref;
        return ref;
    };
    uint32_t codeAt = DataRva + kBlock / 2;
    std::vector<uint8_t> ret(16, 0xC3);
    auto code = [&](const std::string& exportName) {
        // A property accessor and a published method with the same export name get the same
        // address. An empty name gets a fresh body on every call.
        if (!exportName.empty())
            for (const auto& [n, rva] : out.methodRvas)
                if (n == exportName)
                    return rva;
        const uint32_t rva = codeAt;
        // Half a block of 16-byte bodies: 128 with 4 KB blocks, 32 with 0x400, one of them taken
        // by systemMethod.
        if (rva + 16 > DataRva + kBlock)
            throw std::out_of_range("ClassImageBuilder: too many methods");
        put(rva, ret.data(), ret.size());
        codeAt += 16;
        if (!exportName.empty())
            out.methodRvas.emplace_back(exportName, rva);
        return rva;
    };
    const uint32_t systemMethod = code("");
    auto access = [&](const AccessPlan& a) -> uint64_t {
        // The marker goes into the pointer's top byte, bit 24 or bit 56. A field at offset 0x2F8
        // becomes 0xFF0002F8 in 32 bits, so offsets must stay below that byte.
        const uint32_t shift = P * 8 - 8;
        switch (a.kind) {
        case AccessPlan::Kind::None:
            return 0;
        case AccessPlan::Kind::Field:
            return (uint64_t(0xFF) << shift) | a.value;
        case AccessPlan::Kind::Virtual:
            return (uint64_t(0xFE) << shift) | a.value;
        case AccessPlan::Kind::Method:
            return va(code(a.method));
        case AccessPlan::Kind::Constant:
        case AccessPlan::Kind::Raw:
            return a.value;
        }
        return 0;
    };

    for (size_t i = 0; i < m_classes.size(); ++i) {
        const ClassPlan& c = m_classes[i];
        ClassPlace place;
        const uint32_t block = DataRva + kBlock * static_cast<uint32_t>(i + 1);
        place.vmt = block + kVmtInBlock;
        place.header = place.vmt - D;
        uint32_t at = place.vmt;
        if (!m_style.methodTableBehindVmt) {
            putPtr(at, va(systemMethod));
            putPtr(at + P, va(systemMethod));
            at += 2 * P;
        }
        if (!c.methods.empty()) {
            place.methodTable = at;
            put16(at, static_cast<uint16_t>(c.methods.size()));
            at += 2;
            for (const MethodPlan& m : c.methods) {
                // The entry length counts itself, the pointer, the length byte and the name:
                // "Click" takes 2 + 4 + 1 + 5 = 12 bytes in 32 bits, 14 in the extended form,
                // whose two extra bytes stay zero.
                const uint16_t extra = m_style.extendedRtti ? 2 : 0; // later forms carry more per entry
                const uint16_t len = static_cast<uint16_t>(2 + P + 1 + m.name.size() + extra);
                put16(at, len);
                putPtr(at + 2, va(code(m.exportName)));
                putName(at + 2 + P, m.name);
                at += len;
            }
            if (m_style.extendedRtti) {
                put16(at, 0); // the extended count
                at += 2;
            }
        }
        if (!c.fields.empty()) {
            std::vector<uint64_t> classes;
            std::vector<uint16_t> indexes;
            // Fields of the same class share one class table entry: classes A, B, A give a table
            // of two and the indexes 0, 1, 0.
            for (const FieldPlan& f : c.fields) {
                const uint64_t ref = link(f.cls);
                size_t k = 0;
                while (k < classes.size() && classes[k] != ref)
                    ++k;
                if (k == classes.size())
                    classes.push_back(ref);
                indexes.push_back(static_cast<uint16_t>(k));
            }
            const uint32_t classTable = at;
            put16(at, static_cast<uint16_t>(classes.size()));
            at += 2;
            for (uint64_t ref : classes) {
                putPtr(at, ref);
                at += P;
            }
            // The header points here, past the class table, which is written first so that its
            // address is known.
            place.fieldTable = at;
            put16(at, static_cast<uint16_t>(c.fields.size()));
            putPtr(at + 2, va(classTable));
            at += 2 + P;
            for (size_t k = 0; k < c.fields.size(); ++k) {
                put32(at, c.fields[k].offset);
                put16(at + 4, indexes[k]);
                at = putName(at + 6, c.fields[k].name);
            }
            if (m_style.extendedRtti) {
                put16(at, 0);
                at += 2;
            }
        }
        if (!c.interfaces.empty()) {
            at = (at + 3) & ~3u;
            place.interfaceTable = at;
            put32(at, static_cast<uint32_t>(c.interfaces.size()));
            // The count itself has 4 bytes; in the wide form the next 4 stay zero as padding.
            at += wide ? 8 : 4;
            for (size_t k = 0; k < c.interfaces.size(); ++k) {
                put(at, c.interfaces[k].data(), 16);
                putPtr(at + 16, 0);                                     // VTable
                put32(at + 16 + P, static_cast<uint32_t>(P * (k + 1))); // offset in the instance
                putPtr(at + 16 + 2 * P, 0);                             // getter
                at += 16 + 3 * P;
            }
        }
        const uint32_t className = at;
        at = putName(at, c.name);
        if (at > block + kBlock)
            throw std::out_of_range("ClassImageBuilder: the tables of " + c.name + " do not fit");

        if (c.typeInfo) {
            place.typeInfo = block;
            uint32_t t = block;
            put8(t, 7);
            t = putName(t + 1, c.name);
            putPtr(t, va(place.vmt));
            putPtr(t + P, 0); // the parent's type information: not read
            // This count can be overridden, for instance to include inherited properties; the
            // count after the unit name is always the number of records that follow.
            put16(t + 2 * P, c.propertyCount == 0xFFFF ? static_cast<uint16_t>(c.properties.size()) : c.propertyCount);
            t = putName(t + 2 * P + 2, c.unit);
            put16(t, static_cast<uint16_t>(c.properties.size()));
            t += 2;
            place.firstProperty = t;
            std::map<std::string, uint32_t> records;
            auto record = [&](uint32_t r, const PropertyPlan& p) {
                // Both choices give the address of a pointer to the type information. localType
                // may write to block 0 here, which leaves this class's cursor alone.
                putPtr(r, va(p.importedType ? out.imports.slotRva(p.importedType->first, p.importedType->second)
                                            : localType(p.localType)));
                putPtr(r + P, access(p.read));
                putPtr(r + 2 * P, access(p.write));
                putPtr(r + 3 * P, access(p.stored));
                put32(r + 4 * P, static_cast<uint32_t>(p.index));
                put32(r + 4 * P + 4, static_cast<uint32_t>(p.defaultValue));
                put16(r + 4 * P + 8, static_cast<uint16_t>(p.nameIndex));
                return putName(r + 4 * P + 10, p.name);
            };
            for (const PropertyPlan& p : c.properties) {
                records[p.name] = t;
                t = record(t, p);
            }
            // The new records start behind the entries and the class attribute word, so their
            // address is worked out first: two entries in 32 bits take 2 + 2 * 7 + 2 = 18 bytes.
            if (m_style.extendedRtti) {
                // Records that only the extended block names follow it.
                uint32_t extra = t + 2 + static_cast<uint32_t>(c.extended.size()) * (1 + P + 2) + 2;
                put16(t, static_cast<uint16_t>(c.extended.size()));
                t += 2;
                for (const ExtendedPlan& e : c.extended) {
                    uint32_t info = 0;
                    if (auto it = records.find(e.name); it != records.end()) {
                        info = it->second;
                    } else {
                        info = extra;
                        // The empty stored specifier is deliberate in effect: it writes 0, where a
                        // PropertyPlan left to its defaults would write the constant 1.
                        extra = record(extra, PropertyPlan{e.name, "Integer", {}, {}, {}, {}, INT32_MIN, INT32_MIN, 0});
                    }
                    put8(t, e.flags);
                    putPtr(t + 1, va(info));
                    put16(t + 1 + P, 2); // no attributes
                    t += 1 + P + 2;
                }
                put16(t, 2); // class attribute data: none
                // Moves the cursor past the extra records, so that the size check below covers
                // them too.
                t = extra;
            }
            // Type information grows up towards the header: with 4 KB blocks and distance 76 it
            // has 0x7B4 bytes.
            if (t > place.header)
                throw std::out_of_range("ClassImageBuilder: the type information of " + c.name + " does not fit");
        }

        // The header: the eleven slots, then the System unit's virtual methods.
        const uint64_t slots[11] = {va(place.vmt),
                                    place.interfaceTable ? va(place.interfaceTable) : 0,
                                    0,
                                    0,
                                    place.typeInfo ? va(place.typeInfo) : 0,
                                    place.fieldTable ? va(place.fieldTable) : 0,
                                    place.methodTable ? va(place.methodTable) : 0,
                                    0,
                                    va(className),
                                    c.instanceSize,
                                    link(c.parent)};
        // The distance decides the slot count, so the header ends exactly at the VMT: 76 / 4 = 19
        // slots, eleven from the array and eight system methods.
        for (uint32_t k = 0; k < D / P; ++k)
            putPtr(place.header + k * P, k < 11 ? slots[k] : va(systemMethod));
        out.classes.push_back(place);
    }

    PeBuilder b;
    b.pe32Plus(wide);
    uint32_t ordinal = 1;
    for (size_t i = 0; i < m_classes.size(); ++i) {
        const ClassPlan& c = m_classes[i];
        std::string name;
        if (m_style.delphi3Names) {
            name = c.unit + ".." + c.name + "@1A2B3C4D";
        } else {
            std::string unit = c.unit;
            for (char& ch : unit)
                if (ch == '.')
                    ch = '@';
            // Dots in the unit name become separators: System.Classes and TStringList give
            // "@System@Classes@TStringList@".
            name = "@" + unit + "@" + c.name + "@";
        }
        b.addExport(name, ordinal++, out.classes[i].vmt);
    }
    for (const auto& [name, rva] : out.methodRvas)
        b.addExport(name, ordinal++, rva);
    if (m_package)
        b.packageInfo(*m_package);
    b.packageExports().addSection(".data", DataRva, data);
    // Directory 1 is the PE import directory. Without imports, neither the section nor the
    // directory entry is added.
    if (!m_imports.empty())
        b.addSection(".idata", ImportRva, out.imports.bytes).directoryAt(1, ImportRva, out.imports.directorySize);
    out.file = b.build();
    return out;
}

} // namespace quillon::test
