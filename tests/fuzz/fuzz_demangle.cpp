// libFuzzer target for mangled export names: the input is one name. The
// split's views stay inside the name, a Win32 name that renders also
// splits, the unit match never takes the type's own segment, and a
// declaration appended to a reused string matches the one of its own.

#include "FuzzTarget.h"

#include "names/MangledName.h"

using namespace quillon;

namespace {

bool within(std::string_view inner, std::string_view outer)
{
    return inner.empty() ||
           (inner.data() >= outer.data() && inner.data() + inner.size() <= outer.data() + outer.size());
}

} // namespace

QUILLON_FUZZ_TARGET(fuzz_demangle)
{
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const MangledName m = splitMangledName(name);
    for (std::string_view s : m.segments())
        FUZZ_CHECK(within(s, name));
    FUZZ_CHECK(within(m.member, name) && within(m.signature, name));
    FUZZ_CHECK(m.isMangled() || (m.segmentCount == 0 && m.member.empty() && m.kind == MangledKind::None));

    const size_t all = unitSegmentCountWhere(m, [](std::span<const std::string_view>) { return true; });
    FUZZ_CHECK(all == m.unitCandidateCount() && all <= m.segmentCount);

    const std::optional<Declaration> d = demangleDeclaration(name);
    if (d && name.starts_with("@"))
        FUZZ_CHECK(m.isMangled() && !d->full.empty());
    FUZZ_CHECK(demangle(name).has_value() == d.has_value());

    // Appended to a string already holding text: the same declaration after
    // that text, or the string untouched.
    std::string reused = "kept";
    size_t memberStart = 0;
    const bool appended = appendDeclaration(name, reused, &memberStart);
    FUZZ_CHECK(appended == d.has_value());
    FUZZ_CHECK(appended ? reused == "kept" + d->full && reused.compare(memberStart, std::string::npos, d->member) == 0
                        : reused == "kept");
}
