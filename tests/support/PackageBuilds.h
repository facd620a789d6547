#pragma once
// Packages whose builds do not match, made with PeBuilder: a family in which
// a required package is another build that lacks names its requirer
// imports, for the load check of the dependency resolver.
//
// writeStaleFamily(folder) writes, Delphi 7 names:
//   LoadApp70.bpl   requires rtl70.bpl and LoadCore70.bpl; contains LoadApp
//                   (main), SysInit, LoadAppMain. Imports
//                     from rtl70.bpl   @System@TObject@Free$qqrv (exported),
//                                      @Classes@TList@Add$qqrpv (not
//                                      exported), PlainGone (not exported,
//                                      no declaration), ordinal 3
//                                      (exported) and ordinal 40 (not)
//                     from kernel32.dll GetProcAddress and NoSuchThing: a
//                                      system library, left out of the check
//                     from LoadCore70.bpl @Loadcore@Run$qqrv (exported)
//   LoadCore70.bpl  requires rtl70.bpl; imports @System@TObject@Free$qqrv
//                   from it: on its own a clean set.
//   rtl70.bpl       the other build: exports @System@TObject@Free$qqrv,
//                   @System@@GetMem$qqri, Initialize and Finalize
//                   (ordinals 1 to 4).
//
// writeTwoBuilds(folder) writes two builds of Comp70.bpl, old/Comp70.bpl and
// new/Comp70.bpl, for the comparison. From the old build to the new one:
//   description   "Component library" -> "Component library, new build"
//   requires      rtl70.bpl -> rtl70.bpl, vcl70.bpl (one added)
//   contains      Comp (main), SysInit, CompUnit -> the same and CompExtra
//                 (one unit added)
//   exports       @Compunit@Helper$qqrv removed; @Compunit@TWidget@Resize
//                 changes from (int, int) to (int, int, int); PlainNew and
//                 @Compextra@Fresh$qqrv added; @Compunit@TWidget@Paint$qqrv,
//                 the virtual table @Compunit@TWidget@ and PlainOld kept

#include "support/PeBuilder.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillon::test {

// A Delphi 7 package (another compiler's with another suffix) named name
// (file name + suffix + ".bpl") with the given
// exports (besides Initialize and Finalize, ordinals from 1 in the order
// given) and imports, requiring the modules imported from that end in
// ".bpl".
struct BuiltPackage {
    std::string name; // "LoadApp": the file is LoadApp70.bpl
    std::vector<std::string> required;
    std::vector<std::string> exports;
    std::vector<ImportedModule> imports;
    std::vector<PackageUnit> units; // empty: the main unit, SysInit and name + "Main"
    std::string suffix = "70";      // the library suffix of the module name
    bool pe32Plus = false;          // a Win64 package
};
PeFile buildPackage(const BuiltPackage& package, std::u16string_view description = u"Built package");

void writeStaleFamily(const std::string& folder);
void writeTwoBuilds(const std::string& folder);

} // namespace quillon::test
