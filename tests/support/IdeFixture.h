#pragma once
// A 64-bit Wine prefix with several IDEs, for the IDE finder, the check,
// the switches, the System page and quillon-cli ide. Packages are built
// with PackageBuilds; registry files are written as Wine writes them, each
// list in an order other than Wine's sorted one.
//
//   Borland\Delphi\3.0      HKCU only: Known Packages C:\D3\vcl30.dpl (no file)
//   Borland\Delphi\7.0      HKLM Wow6432Node RootDir C:\D7. Known Packages:
//     $(DELPHI)\Bin\good70.bpl   clean (rtl70.bpl from the IDE's bin)
//     C:\Other\good70.bpl        the same file name again: registered twice
//     C:\Pkgs\dupa70.bpl         units DupA, SysInit, Shared
//     c:\pkgs\dupb70.bpl         units DupB, SysInit, Shared: duplicate unit
//     C:\Pkgs\gone70.bpl         missing file
//     C:\Pkgs\off70.bpl          missing, but in Disabled Packages
//     C:\Pkgs\old60.bpl          Delphi 6 (requires rtl60.bpl, absent):
//                                other compiler and missing package
//     C:\Pkgs\stale70.bpl        imports @Classes@TList@Add$qqrpv, which
//                                rtl70.bpl does not export: missing export
//     C:\Pkgs\text.bpl           a text file: not a package
//     Library: Search Path, Package DPL Output.
//   Borland\BDS\5.0         Delphi 2007, HKLM Wow6432Node RootDir C:\D2007,
//     Known Packages $(BDS)\bin\fine100.bpl (clean), $(BDS)\bin\hidden100.bpl
//     "_Hidden" (no file, off by the "_" rule); Disabled Packages holds a
//     DWORD value (a damaged list).
//   CodeGear\BDS\7.0        Delphi 2010, HKLM only (the defaults): Known
//     Packages $(BDS)\bin\dflt140.bpl (no file).
//   Embarcadero\BDS\9.0     RAD Studio XE2 (Delphi.Win32, BCB), HKLM native
//     RootDir C:\XE2. Library\Win32 and Library\Win64. Known Packages:
//     $(BDSCOMMONDIR)\Bpl\xcomp160.bpl (rtl160.bpl from the IDE's bin), and
//     C:\XE2Pkgs\needsout160.bpl requiring helper160.bpl, which only the
//     Win32 package output folder holds. Clean.
//   Embarcadero\BDS\23.0    RAD Studio 12 Athens, HKLM native RootDir
//     C:\Athens. Known IDE Packages $(BDS)\bin\ide290.bpl, Known Packages
//     $(BDS)\bin\both290.bpl, Experts "My expert" = $(BDS)\bin\expert.dll,
//     Known Packages x64 $(BDS)\bin64\both290.bpl (Win64) and
//     $(BDS)\bin64\wrong290.bpl (a Win32 package: other compiler).
//   Embarcadero\BDS\13.0    HKCU only: a version that was never used.

#include "support/TempPrefix.h"

namespace quillon::test {

void writeIdeFixture(const TempPrefix& prefix);

// A prefix of `ides` IDEs (Delphi 7 and BDS keys) with `perIde` clean
// packages each, for the benchmarks: every package requires rtl of its IDE.
void writeManyIdes(const TempPrefix& prefix, int ides, int perIde);

} // namespace quillon::test
