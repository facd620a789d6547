#pragma once
// The texts of one export: address, ordinal and name as the Export page and
// the command-line tool show them, including what stands in for the parts of
// a damaged export directory that cannot be read.

#include "package/PackageImage.h"

#include <QString>

#include <cstdint>
#include <string_view>

namespace quillon {

// How the names of a package are stored: in the 8-bit code page up to
// Delphi 2007, in UTF-8 from Delphi 2009 on.
enum class NameEncoding : uint8_t { Ansi, Utf8 };

// Name bytes as text under that rule.
QString nameBytesText(std::string_view bytes, NameEncoding encoding);

// "$" and exactly 8 uppercase hexadecimal digits.
QString hex8(uint32_t value);
// "$" and 8 uppercase hexadecimal digits when the value fits them, else 16
// (a 64-bit image base).
QString hexAddress(uint64_t value);
// "$" and at least 4 uppercase hexadecimal digits (more when needed).
QString hex4(uint32_t value);

// Shown instead of an address when the name's ordinal index lies outside
// the export address table.
QString outsideAddressTableText();

// "$0000XXXX", or outsideAddressTableText() for a damaged entry.
QString exportAddressText(const ExportEntry& e);
// The ordinal in decimal.
QString exportOrdinalText(const ExportEntry& e);
// The name in the package's encoding (the ANSI code page by default), or
// for a damaged entry:
//   "<name at RVA $XXXXXXXX outside the image>"
//   "<unterminated name: TEXT>", TEXT being at most the first 64 readable
//   bytes, followed by "..." when the name was cut there.
QString exportNameText(const ExportEntry& e, NameEncoding encoding = NameEncoding::Ansi);
// The declaration a mangled name stands for; empty for any other name and
// for a damaged entry.
QString exportDeclarationText(const ExportEntry& e, NameEncoding encoding = NameEncoding::Ansi);

// The count panel of the Export page: "Exported Functions: N".
QString exportCountPanelText(uint32_t numberOfNames);

} // namespace quillon
