// Win64 names: the split of the Itanium nested name is ours, the rendering
// is the C++ run-time's demangler.
#include "names/MangledNameParts.h"

#include <cxxabi.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace quillon::mangled {

// ---------------------------------------------------------------------------
// Itanium scheme: only the split is ours. It reads
//   _Z [TV|TI|TS] (N [r][V][K][R|O] component+ E | [St] component) rest
// where a component is a source name (length, identifier), a constructor
// (C1, C2, C3, CI1/CI2 followed by a type we do not read: refused), a
// destructor (D0, D1, D2) or a two-letter operator code. Template
// arguments, substitutions and local names are not read: such names do
// not split (demangle() still renders them).

std::optional<MangledName> itaniumSplit(std::string_view s)
{
    MangledName out;
    if (!s.starts_with("_Z"))
        return std::nullopt;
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
            return std::nullopt;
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
                return std::nullopt;
        if (peek() != 'E' || count == 0)
            return std::nullopt;
        ++pos;
    } else {
        if (peek() == 'S' && peek(1) == 't')
            pos += 2;
        if (!component())
            return std::nullopt;
    }

    out.scheme = MangledScheme::Itanium;
    if (memberless) {
        if (count > MangledName::MaxSegments || memberKind != MangledKind::None)
            return std::nullopt;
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
            return std::nullopt;
    }
    for (size_t k = 0; k < count; ++k)
        out.segmentArray[k] = parts[k];
    out.segmentCount = static_cast<uint8_t>(count);
    return out;
}

namespace {

// Longest Itanium name handed to the run-time's demangler, which recurses
// on its own.
constexpr size_t MaxItaniumLength = 4096;

// The NUL-terminated copy of the name that the demangler wants, kept by each
// thread for its next name.
std::string& terminatedName(std::string_view name)
{
    thread_local std::string copy;
    copy.assign(name);
    return copy;
}

// Whether `text` starts with the segments joined by "::", then "::".
bool startsWithOwner(std::string_view text, std::span<const std::string_view> segments)
{
    size_t pos = 0;
    for (std::string_view seg : segments) {
        if (text.substr(pos, seg.size()) != seg || text.substr(pos + seg.size(), 2) != "::")
            return false;
        pos += seg.size() + 2;
    }
    return true;
}

} // namespace

bool appendItaniumDeclaration(std::string_view exportName, std::string& out, size_t* memberStart)
{
    if (!exportName.starts_with("_Z") || exportName.size() > MaxItaniumLength ||
        exportName.find('\0') != std::string_view::npos)
        return false;
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(terminatedName(exportName).c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !text)
        return false;
    const size_t start = out.size();
    out.append(text.get());
    if (!memberStart)
        return true;
    *memberStart = out.size();
    // The member text is what follows the owner's qualified name.
    const MangledName split = splitMangledName(exportName);
    if (split.isMangled() && split.kind != MangledKind::TypeInfo && split.kind != MangledKind::VirtualTable &&
        split.kind != MangledKind::Other && startsWithOwner(std::string_view(out).substr(start), split.segments())) {
        size_t ownerSize = 0;
        for (std::string_view seg : split.segments())
            ownerSize += seg.size() + 2;
        *memberStart = start + ownerSize;
    }
    return true;
}

} // namespace quillon::mangled
