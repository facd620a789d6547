#pragma once
// Internal to the classes library: the class that an export or import name
// of a virtual method table names.
//   "@Unit@TClass@", "@System@Classes@TComponent@" (Delphi 4 on)
//   "Unit..TClass@HASH" (Delphi 3)

#include <optional>
#include <string>
#include <string_view>

namespace quillon::classes {

struct VmtName {
    std::string name;
    std::string unit;
};

std::optional<VmtName> parseVmtName(std::string_view exportName);

// The type that an import of type information names: "Integer" for
// "@$xp$14System@Integer"; the name itself when it is of no known form.
std::string typeNameOfImport(std::string_view importName);

} // namespace quillon::classes
