/*
 * Lays out Wine prefixes on disk for tests: package files under drive_c, and the registry text
 * that registers them. The rtl helper builds a run-time package that exports one method, user
 * builds packages that require and import it, and write stores either at a path inside the prefix.
 * writeIdeFixture combines them into a fixed set of sound and broken registrations, while
 * writeManyIdes computes a set of the requested size from loop indexes. File names, library
 * suffixes and registry strings are separate literals, so a change to one has to be carried into
 * the others.
 */
#include "support/IdeFixture.h"

#include "support/PackageBuilds.h"

#include <filesystem>
#include <initializer_list>

namespace quillon::test {

namespace {

// A registry text with its backslashes and quotes escaped.
std::string escaped(const std::string& text)
{
    // The escape goes in front of the character, so C:\D7 comes out with two backslashes. Without
    // this a registry reader would take the backslash and the character after it as an escape
    // sequence.
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

// Formats one string value line, with name and data both escaped because package paths serve as
// value names. It adds no line break, and values of other types have to be spelled out by the
// caller.
std::string sz(const std::string& name, const std::string& data)
{
    return "\"" + escaped(name) + "\"=\"" + escaped(data) + "\"";
}

// The parent folders come first because PeFile::writeTo only opens the file and throws when its
// folder does not exist.
void write(const TempPrefix& p, const std::string& relative, const PeFile& file)
{
    std::filesystem::create_directories(std::filesystem::path(p.path(relative)).parent_path());
    file.writeTo(p.path(relative));
}

// Both the export in rtl and the import in user take this one string. If the two spellings
// differed, the packages meant to be clean would have a missing export.
const std::string kFree = "@System@TObject@Free$qqrv";

// The units are listed because buildPackage would otherwise fill in rtl, SysInit and rtlMain, and
// the package would not contain System.
PeFile rtl(const std::string& suffix, bool pe32Plus = false)
{
    return buildPackage({"rtl", {}, {kFree}, {}, {{"rtl", 0x01}, {"System", 0}, {"SysInit", 0}}, suffix, pe32Plus});
}

// A package requiring rtl<suffix>.bpl (and the others given), importing
// TObject.Free from it.
PeFile user(const std::string& name, const std::string& suffix, std::vector<std::string> extra = {},
            bool pe32Plus = false, std::vector<PackageUnit> units = {})
{
    // The extra names go into the requires list alone; the import table still names just the rtl
    // package. With suffix 160 and helper160.bpl as extra, the package requires rtl160.bpl and
    // helper160.bpl but imports from rtl160.bpl only.
    std::vector<std::string> required{"rtl" + suffix + ".bpl"};
    for (const std::string& e : extra)
        required.push_back(e);
    return buildPackage({name, required, {}, {{"rtl" + suffix + ".bpl", {{kFree, 0}}}}, units, suffix, pe32Plus});
}

} // namespace

void writeIdeFixture(const TempPrefix& p)
{
    // Delphi 7.
    write(p, "drive_c/D7/Bin/rtl70.bpl", rtl("70"));
    write(p, "drive_c/D7/Bin/good70.bpl", user("good", "70"));
    write(p, "drive_c/Other/good70.bpl", user("good", "70"));
    // Both packages of this pair also contain SysInit, as the other packages here do, so Shared is
    // the one unit name that makes them clash.
    write(p, "drive_c/Pkgs/dupa70.bpl", user("dupa", "70", {}, false, {{"DupA", 1}, {"SysInit", 0}, {"Shared", 0}}));
    write(p, "drive_c/Pkgs/dupb70.bpl", user("dupb", "70", {}, false, {{"DupB", 1}, {"SysInit", 0}, {"Shared", 0}}));
    write(p, "drive_c/Pkgs/old60.bpl", user("old", "60"));
    // Built directly, since user imports a single name and this package needs a second one that
    // rtl does not export.
    write(p, "drive_c/Pkgs/stale70.bpl",
          buildPackage(
              {"stale", {"rtl70.bpl"}, {}, {{"rtl70.bpl", {{kFree, 0}, {"@Classes@TList@Add$qqrpv", 0}}}}, {}, "70"}));
    p.writeFile("drive_c/Pkgs/text.bpl", "This is a text file, no package.\n");

    // Delphi 2007.
    write(p, "drive_c/D2007/bin/rtl100.bpl", rtl("100"));
    write(p, "drive_c/D2007/bin/fine100.bpl", user("fine", "100"));

    // XE2.
    write(p, "drive_c/XE2/bin/rtl160.bpl", rtl("160"));
    write(p, "drive_c/users/Public/Documents/RAD Studio/9.0/Bpl/xcomp160.bpl", user("xcomp", "160"));
    // This folder has to match the Package DPL Output value written below for XE2, where
    // $(Platform) replaced by Win32 gives C:\XE2Out\Win32.
    write(p, "drive_c/XE2Out/Win32/helper160.bpl", user("helper", "160"));
    write(p, "drive_c/XE2Pkgs/needsout160.bpl", user("needsout", "160", {"helper160.bpl"}));

    // 12 Athens.
    write(p, "drive_c/Athens/bin/rtl290.bpl", rtl("290"));
    write(p, "drive_c/Athens/bin/both290.bpl", user("both", "290"));
    write(p, "drive_c/Athens/bin/ide290.bpl", user("ide", "290"));
    // The 64-bit files carry the same names as the 32-bit ones in bin, so the folder and the PE
    // format are what tell them apart.
    write(p, "drive_c/Athens/bin64/rtl290.bpl", rtl("290", true));
    write(p, "drive_c/Athens/bin64/both290.bpl", user("both", "290", {}, true));
    // The PE32+ argument is left at false on purpose, which puts a 32-bit image among the 64-bit
    // packages.
    write(p, "drive_c/Athens/bin64/wrong290.bpl", user("wrong", "290"));

    const std::string d7 = "Software\\Borland\\Delphi\\7.0\\";
    const std::string d2007 = "Software\\Borland\\BDS\\5.0\\";
    const std::string xe2 = "Software\\Embarcadero\\BDS\\9.0\\";
    const std::string athens = "Software\\Embarcadero\\BDS\\23.0\\";
    // The keys are joined into one text and written in a single call. One DupB path is spelled in
    // lower case although the folder on disk is Pkgs, so finding it takes a lookup that ignores
    // case. The broken value bypasses sz because it has to be a DWORD and not a string.
    p.writeUserReg(TempPrefix::key("Software\\Borland\\Delphi\\3.0\\Known Packages", {sz("C:\\D3\\vcl30.dpl", "VCL")}) +
                   TempPrefix::key("Software\\Borland\\Delphi\\Locales", {sz("x", "y")}) +
                   TempPrefix::key(d7 + "Known Packages",
                                   {sz("C:\\Pkgs\\stale70.bpl", "Stale"), sz("$(DELPHI)\\Bin\\good70.bpl", "Good"),
                                    sz("C:\\Pkgs\\text.bpl", "Text"), sz("C:\\Other\\good70.bpl", "Good again"),
                                    sz("C:\\Pkgs\\gone70.bpl", "Gone"), sz("c:\\pkgs\\dupb70.bpl", "DupB"),
                                    sz("C:\\Pkgs\\dupa70.bpl", "DupA"), sz("C:\\Pkgs\\old60.bpl", "Old"),
                                    sz("C:\\Pkgs\\off70.bpl", "Off")}) +
                   TempPrefix::key(d7 + "Disabled Packages", {sz("C:\\Pkgs\\off70.bpl", "Off")}) +
                   TempPrefix::key(d7 + "Library", {sz("Search Path", "$(DELPHI)\\Lib"),
                                                    sz("Package DPL Output", "$(DELPHI)\\Projects\\Bpl")}) +
                   TempPrefix::key(d2007 + "Known Packages", {sz("$(BDS)\\bin\\hidden100.bpl", "_Hidden"),
                                                              sz("$(BDS)\\bin\\fine100.bpl", "Fine")}) +
                   TempPrefix::key(d2007 + "Disabled Packages", {"\"broken\"=dword:00000001"}) +
                   TempPrefix::key(xe2 + "Known Packages", {sz("C:\\XE2Pkgs\\needsout160.bpl", "Needs output"),
                                                            sz("$(BDSCOMMONDIR)\\Bpl\\xcomp160.bpl", "XComp")}) +
                   TempPrefix::key(xe2 + "Library\\Win32", {sz("Search Path", "$(BDSLIB)\\$(Platform)\\release"),
                                                            sz("Package DPL Output", "C:\\XE2Out\\$(Platform)")}) +
                   TempPrefix::key(xe2 + "Library\\Win64", {sz("Search Path", "$(BDSLIB)\\$(Platform)\\release"),
                                                            sz("Package DPL Output", "C:\\XE2Out\\$(Platform)")}) +
                   TempPrefix::key(athens + "Known IDE Packages", {sz("$(BDS)\\bin\\ide290.bpl", "IDE")}) +
                   TempPrefix::key(athens + "Known Packages", {sz("$(BDS)\\bin\\both290.bpl", "Both")}) +
                   TempPrefix::key(athens + "Experts", {sz("My expert", "$(BDS)\\bin\\expert.dll")}) +
                   TempPrefix::key(athens + "Known Packages x64", {sz("$(BDS)\\bin64\\wrong290.bpl", "Wrong platform"),
                                                                   sz("$(BDS)\\bin64\\both290.bpl", "Both 64")}) +
                   TempPrefix::key("Software\\Embarcadero\\BDS\\13.0\\Known Packages", {sz("C:\\x.bpl", "X")}));
    // The older IDEs sit under Wow6432Node, where 32-bit programs land in a 64-bit prefix, and the
    // two newest under the native key. The Delphi 2007 RootDir ends in a backslash and the others
    // do not, so expanding $(BDS)\bin has to cope with both forms.
    p.writeSystemReg(
        TempPrefix::key("Software\\Wow6432Node\\Borland\\Delphi\\7.0", {sz("RootDir", "C:\\D7")}) +
        TempPrefix::key("Software\\Wow6432Node\\Borland\\BDS\\5.0", {sz("RootDir", "C:\\D2007\\")}) +
        TempPrefix::key("Software\\Wow6432Node\\Borland\\BDS\\5.0\\Personalities", {sz("Delphi.Win32", "Delphi")}) +
        TempPrefix::key("Software\\Wow6432Node\\CodeGear\\BDS\\7.0", {sz("RootDir", "C:\\D2010")}) +
        TempPrefix::key("Software\\Wow6432Node\\CodeGear\\BDS\\7.0\\Known Packages",
                        {sz("$(BDS)\\bin\\dflt140.bpl", "Default")}) +
        TempPrefix::key("Software\\Embarcadero\\BDS\\9.0", {sz("RootDir", "C:\\XE2")}) +
        TempPrefix::key("Software\\Embarcadero\\BDS\\9.0\\Personalities", {sz("Delphi.Win32", ""), sz("BCB", "")}) +
        TempPrefix::key("Software\\Embarcadero\\BDS\\23.0", {sz("RootDir", "C:\\Athens")}) +
        TempPrefix::key("Software\\Embarcadero\\BDS\\23.0\\Personalities",
                        {sz("Delphi.Win32", ""), sz("Delphi.Win64", ""), sz("BCB.Win32", "")}));
}

void writeManyIdes(const TempPrefix& p, int ides, int perIde)
{
    std::string userKeys;
    std::string systemKeys;
    for (int i = 0; i < ides; ++i) {
        // Delphi 7 first, then BDS keys from XE (8.0) on.
        const bool delphi7 = i == 0;
        // Index 1 gives 8, index 5 gives 12, and index 6 skips to 14. For index 0 the number is
        // computed but not used.
        const int major = 7 + i < 13 ? 7 + i : 8 + i; // 13.0 was never used
        // The skipped version shifts the offset by one: 12 gives 190 and 14 gives 200, so the
        // suffixes run on without a gap.
        const std::string suffix = delphi7 ? "70" : std::to_string((major < 13 ? major + 7 : major + 6) * 10);
        const std::string key =
            delphi7 ? "Software\\Borland\\Delphi\\7.0" : "Software\\Embarcadero\\BDS\\" + std::to_string(major) + ".0";
        const std::string root = "C:\\Ide" + std::to_string(i);
        const std::string folder = "drive_c/Ide" + std::to_string(i) + "/bin/";
        write(p, folder + "rtl" + suffix + ".bpl", rtl(suffix));
        std::vector<std::string> lines;
        for (int k = 0; k < perIde; ++k) {
            const std::string name = "pkg" + std::to_string(k) + "_";
            // The trailing underscore of the name keeps the package number apart from the suffix,
            // as in pkg1_70.bpl. The registry line below must build the same file name.
            write(p, folder + name + suffix + ".bpl", user(name, suffix));
            lines.push_back(sz(root + "\\bin\\" + name + suffix + ".bpl", "Package " + std::to_string(k)));
        }
        // The key path is escaped here like the values, and the lines follow in index order. With
        // perIde at 0 the key is still written, just without values.
        std::string known = "\n[" + escaped(key + "\\Known Packages") + "] 1\n";
        for (const std::string& l : lines)
            known += l + "\n";
        userKeys += known;
        systemKeys += "\n[" + escaped(key) + "] 1\n" + sz("RootDir", root) + "\n";
    }
    p.writeUserReg(userKeys);
    p.writeSystemReg(systemKeys);
}

} // namespace quillon::test
