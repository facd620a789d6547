#pragma once
// The texts the Classes page shows around the export name listings: the
// count panels and the details of one member function.

#include "package/ExportListing.h"

#include <QString>
#include <QStringList>

#include <cstddef>

namespace quillon {

// The count panels: "Units: N", "Classes: N", "Member Functions: N".
QString unitCountText(size_t count);
QString classCountText(size_t count);
QString memberCountText(size_t count);

// The eight lines one click on a member appends to the details memo, the
// first of them empty; a member with a declaration gets a ninth,
// "- Decl.     :" and the declaration.
QStringList memberDetailLines(const MemberInfo& info);

} // namespace quillon
