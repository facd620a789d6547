#pragma once
// A folder tree of packages for the search by content (find --unit,
// --class, --symbol, --duplicate-units and the SmartFind page's condition),
// made with buildPackage (PackageBuilds.h). writeContentTree(root) writes:
//   Alpha70.bpl        Delphi 7 names: contains Alpha (main), SysInit,
//                      Classes, AlphaUnit and the weak unit Shared; exports
//                      the virtual method table @Classes@TStringList@,
//                      @Classes@TStringList@Add$qqrx17System@AnsiString and
//                      @Alphaunit@DoIt$qqrv
//   notes.bpl          text, no package
//   app.bpl            a program with a package information table (module
//                      type EXE) and no exports: no package either
//   xe2/Beta160.bpl    XE2 names: contains Beta (main), SysInit,
//                      System.Classes, Beta.Forms and the weak unit Shared;
//                      exports @System@Classes@TStringList@,
//                      @Beta@Forms@TBetaForm@,
//                      @Beta@Forms@TBetaForm@Show$qqrv and the type
//                      information of Beta.Forms.TBetaData in the Win64
//                      spelling (_ZTIN4Beta5Forms9TBetaDataE)
//   d3/Gamma.dpl       Delphi 3 names: contains Gamma (main), SysInit and
//                      CLASSES; exports CLASSES..TStringList@1A2B and
//                      CLASSES.TStringList.Sort@3C4D
// So Classes (spelled CLASSES in Gamma) is the one unit that two packages
// contain: Alpha70.bpl (found first, in the top folder) and d3/Gamma.dpl.

#include <string>

namespace quillon::test {

void writeContentTree(const std::string& root);

} // namespace quillon::test
