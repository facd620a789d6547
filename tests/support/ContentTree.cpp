/*
 * Writes a small folder tree of test packages in three name-mangling styles, along with two .bpl
 * files that are not packages. Units and exports are chosen to overlap in part, so tests that
 * count matches depend on these exact lists.
 */
#include "support/ContentTree.h"

#include "support/PackageBuilds.h"

#include <filesystem>
#include <fstream>

namespace quillon::test {

void writeContentTree(const std::string& root)
{
    // Creates root as well when it is missing; the folders have to exist before the files below
    // are written into them.
    std::filesystem::create_directories(root + "/xe2");
    std::filesystem::create_directories(root + "/d3");
    buildPackage({"Alpha",
                  {"rtl70.bpl"},
                  {"@Classes@TStringList@", "@Classes@TStringList@Add$qqrx17System@AnsiString", "@Alphaunit@DoIt$qqrv"},
                  {},
                  {{"Alpha", 0x01}, {"SysInit", 0x00}, {"Classes", 0x00}, {"AlphaUnit", 0x00}, {"Shared", 0x04}}})
        .writeTo(root + "/Alpha70.bpl");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // function goes on.
    std::ofstream(root + "/notes.bpl") << "not a package\n";
    PeBuilder().packageInfo({0x00000001, {}, {{"App", 0x01}, {"Classes", 0x00}}}).build().writeTo(root + "/app.bpl");
    buildPackage(
        {"Beta",
         {"rtl160.bpl"},
         {"@System@Classes@TStringList@", "@Beta@Forms@TBetaForm@", "@Beta@Forms@TBetaForm@Show$qqrv",
          "_ZTIN4Beta5Forms9TBetaDataE"},
         {},
         {{"Beta", 0x01}, {"SysInit", 0x00}, {"System.Classes", 0x00}, {"Beta.Forms", 0x00}, {"Shared", 0x04}}})
        .writeTo(root + "/xe2/Beta160.bpl");
    buildPackage({"Gamma",
                  {"vcl30"},
                  {"CLASSES..TStringList@1A2B", "CLASSES.TStringList.Sort@3C4D"},
                  {},
                  {{"Gamma", 0x01}, {"SysInit", 0x00}, {"CLASSES", 0x00}}})
        .writeTo(root + "/d3/Gamma.dpl");
}

} // namespace quillon::test
