// Win64 names: the split of the Itanium nested name is ours, the rendering
// is the C++ run-time's demangler.
#include "names/MangledNameParts.h"

#include <cxxabi.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace quillon::mangled {

// ---------------------------------------------------------------------------
// Itanium scheme: only the split is ours. It reads
//   _Z [TV|TI|TS] (N [r][V][K][R|O] component+ E | [St] component) rest
// where a component is a source name (length, identifier), a constructor
// (C1, C2, C3, CI1/CI2 followed by a type we do not read: refused), a
// destructor (D0, D1, D2) or a two-letter operator code. Template
// arguments, substitutions and local names are not read: such names do
// not split (demangle() still renders them).

bool itaniumSplit(std::string_view s, MangledName& out)
{
    out = {};
    if (!s.starts_with("_Z"))
        return false;
    size_t pos = 2;
    const auto peek = [&](size_t k = 0) { return pos + k < s.size() ? s[pos + k] : '\0'; };
    MangledKind kind = MangledKind::Routine;
    bool memberless = false;
    if (peek() == 'T') {
        if (peek(1) == 'V')
            kind = MangledKind::VirtualTable;
        else if (peek(1) == 'I')
            kind = MangledKind::TypeInfo;
        else if (peek(1) == 'S')
            kind = MangledKind::Other;
        else
            return false;
        memberless = true;
        pos += 2;
    }

    std::array<std::string_view, MangledName::MaxSegments + 1> parts{};
    size_t count = 0;
    MangledKind memberKind = MangledKind::None;
    const auto component = [&]() -> bool {
        if (count == parts.size())
            return false;
        const char c = peek();
        if (isDigit(c)) {
            size_t len = 0, digits = 0;
            while (isDigit(peek())) {
                if (++digits > 9)
                    return false;
                len = len * 10 + static_cast<size_t>(peek() - '0');
                ++pos;
            }
            if (len == 0 || len > s.size() - pos)
                return false;
            parts[count++] = s.substr(pos, len);
            pos += len;
            memberKind = MangledKind::None;
            return true;
        }
        if (c == 'C' && (peek(1) == '1' || peek(1) == '2' || peek(1) == '3')) {
            memberKind = MangledKind::Constructor;
        } else if (c == 'D' && (peek(1) == '0' || peek(1) == '1' || peek(1) == '2')) {
            memberKind = MangledKind::Destructor;
        } else if (c >= 'a' && c <= 'z' && peek(1) >= 'a' && peek(1) <= 'z' && !(c == 'c' && peek(1) == 'v')) {
            memberKind = MangledKind::Operator;
        } else {
            return false;
        }
        parts[count++] = s.substr(pos, 2);
        pos += 2;
        return true;
    };

    if (peek() == 'N') {
        ++pos;
        while (peek() == 'r' || peek() == 'V' || peek() == 'K')
            ++pos;
        if (peek() == 'R' || peek() == 'O')
            ++pos;
        while (pos < s.size() && peek() != 'E')
            if (!component())
                return false;
        if (peek() != 'E' || count == 0)
            return false;
        ++pos;
    } else {
        if (peek() == 'S' && peek(1) == 't')
            pos += 2;
        if (!component())
            return false;
    }

    out.scheme = MangledScheme::Itanium;
    if (memberless) {
        if (count > MangledName::MaxSegments || memberKind != MangledKind::None)
            return false;
        out.kind = kind;
    } else {
        out.member = parts[count - 1];
        --count;
        out.signature = s.substr(pos);
        if (memberKind != MangledKind::None)
            out.kind = memberKind;
        else
            out.kind = out.signature.empty() ? MangledKind::Data : MangledKind::Routine;
        if ((memberKind == MangledKind::Constructor || memberKind == MangledKind::Destructor) && count == 0)
            return false;
    }
    for (size_t k = 0; k < count; ++k)
        out.segmentArray[k] = parts[k];
    out.segmentCount = static_cast<uint8_t>(count);
    return true;
}

namespace {

// Longest Itanium name handed to the run-time's demangler, which recurses
// on its own.
constexpr size_t MaxItaniumLength = 4096;

std::optional<std::string> itaniumDemangle(std::string_view name)
{
    if (!name.starts_with("_Z") || name.size() > MaxItaniumLength || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string terminated(name);
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(terminated.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !text)
        return std::nullopt;
    return std::string(text.get());
}

} // namespace

std::optional<Declaration> itaniumDeclaration(std::string_view exportName)
{
    std::optional<std::string> text = itaniumDemangle(exportName);
    if (!text)
        return std::nullopt;
    Declaration d;
    d.full = std::move(*text);
    // The member text is what follows the owner's qualified name.
    const MangledName split = splitMangledName(exportName);
    if (split.isMangled() && split.kind != MangledKind::TypeInfo && split.kind != MangledKind::VirtualTable &&
        split.kind != MangledKind::Other) {
        std::string prefix;
        for (std::string_view seg : split.segments())
            prefix.append(seg).append("::");
        if (d.full.starts_with(prefix))
            d.member = d.full.substr(prefix.size());
    }
    return d;
}

} // namespace quillon::mangled
