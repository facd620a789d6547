/*
 * Writes a family of three small packages whose classes descend from one another across files: rtl
 * holds TObject, base builds on it, and app builds on base. The chosen style settles the file
 * names, the image layout and how exported names are spelt. Each package gets its own builder, and
 * its imports must spell a name just as the package before it exports it, which is why both sides
 * go through the same helpers. The file names come back to the caller together with the base image
 * in memory.
 */
#include "support/ClassFamilyFixture.h"

namespace quillon::test {

namespace {

struct Names {
    const char* rtl;
    const char* base;
    const char* app;
    ClassImageStyle style;
    bool delphi3;
};

// Delphi2010 leaves the switch for the last return, which also gives every path a value.
Names namesOf(FamilyStyle style)
{
    switch (style) {
    case FamilyStyle::Delphi3:
        return {"DemoRtl30.dpl", "DemoBase30.dpl", "DemoApp30.dpl", {false, 64, true, false, false}, true};
    case FamilyStyle::Delphi7:
        return {"rtl70.bpl", "base70.bpl", "app70.bpl", {false, 76, false, false, false}, false};
    case FamilyStyle::Delphi2010:
        break;
    }
    return {"rtl140.bpl", "base140.bpl", "app140.bpl", {false, 88, false, true, false}, false};
}

// A VMT's or type's name as the exports of that style spell it.
std::string vmtName(bool d3, const std::string& unit, const std::string& cls)
{
    // For TBase in unit Base this gives "Base..TBase@1A2B3C4D" in the Delphi 3 style and
    // "@Base@TBase@" in the others.
    return d3 ? unit + ".." + cls + "@1A2B3C4D" : "@" + unit + "@" + cls + "@";
}

std::string memberName(bool d3, const std::string& unit, const std::string& cls, const std::string& member,
                       const std::string& signature)
{
    // Click of TBase becomes "Base.TBase.Click@5E6F" or "@Base@TBase@Click$qqrp14System@TObject".
    // The Delphi 3 form ignores the signature.
    return d3 ? unit + "." + cls + "." + member + "@5E6F" : "@" + unit + "@" + cls + "@" + member + "$" + signature;
}

// The package's name in a requires list: Delphi 3 names packages without
// their extension.
std::string requiredName(bool d3, const std::string& file)
{
    // "DemoRtl30.dpl" becomes "DemoRtl30"; a name without a dot stays whole.
    return d3 ? file.substr(0, file.find('.')) : file;
}

} // namespace

// The file named by leaveOut is not written, so a family with a gap can be made; its name is still
// returned. The match is on the exact file name.
ClassFamilyFiles writeClassFamily(const std::string& folder, FamilyStyle style, const std::string& leaveOut)
{
    const Names n = namesOf(style);
    const bool d3 = n.delphi3;
    ClassFamilyFiles out;
    out.rtl = n.rtl;
    out.base = n.base;
    out.app = n.app;
    auto write = [&](const std::string& file, const ClassImage& image) {
        if (file != leaveOut)
            image.file.writeTo(folder + "/" + file);
    };

    {
        ClassImageBuilder b(n.style);
        b.package({0x40000000, {}, {{"System", 0}}});
        b.addClass({"System", "TObject", 4, {}, false, 0xFFFF, {}, {}, {}, {}, {}});
        write(out.rtl, b.build());
    }
    {
        ClassImageBuilder b(n.style);
        b.package({0x40000000, {requiredName(d3, n.rtl)}, {{"Base", 0}}});
        // The order matters: classes and properties below refer to imports by position, package
        // first and then name. {0, 0} is TObject and {0, 1} is Boolean.
        b.imports(
            {{n.rtl,
              {{vmtName(d3, "System", "TObject"), 1}, {d3 ? "System.Boolean@5A5A5A5A" : "@$xp$14System@Boolean", 2}}}});
        b.enumType("TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"});
        b.enumType("TAnchorKind", {"akLeft", "akTop", "akRight", "akBottom"});
        b.setType("TAnchors", "TAnchorKind");
        b.addClass({"Base", "TRoot", 8, {"", std::pair<size_t, size_t>{0, 0}}, false, 0xFFFF, {}, {}, {}, {}, {}});
        ClassPlan base{"Base", "TBase", 0xA0, {"TRoot", {}}, true, 5, {}, {}, {}, {}, {}};
        PropertyPlan caption{
            "Caption",
            "String",
            {},
            {AccessPlan::Kind::Field, 0x64, {}},
            {AccessPlan::Kind::Method, 0, memberName(d3, "Base", "TBase", "SetCaption", "qqrx17System@AnsiString")}};
        PropertyPlan align{
            "Align", "TAlign", {}, {AccessPlan::Kind::Field, 0x68, {}}, {AccessPlan::Kind::Virtual, 0x30, {}}};
        // Values count from zero in the order of the enumeration above, so 2 is alBottom.
        align.defaultValue = 2;
        PropertyPlan anchors{
            "Anchors", "TAnchors", {}, {AccessPlan::Kind::Field, 0x6C, {}}, {AccessPlan::Kind::Method, 0, ""}};
        // A set's default is a bit mask: 3 is bits 0 and 1, akLeft and akTop.
        anchors.defaultValue = 3;
        anchors.stored = {AccessPlan::Kind::Method, 0, memberName(d3, "Base", "TBase", "IsAnchorsStored", "qqrv")};
        PropertyPlan visible{"Visible",
                             "",
                             std::pair<size_t, size_t>{0, 1},
                             {AccessPlan::Kind::Field, 0x70, {}},
                             {AccessPlan::Kind::Field, 0x70, {}}};
        visible.defaultValue = 1;
        PropertyPlan tag{
            "Tag", "Integer", {}, {AccessPlan::Kind::Field, 0x74, {}}, {AccessPlan::Kind::Field, 0x74, {}}};
        tag.index = 7;
        // A constant 0 is a stored clause of False, where Anchors asks a method instead.
        tag.stored = {AccessPlan::Kind::Constant, 0, {}};
        base.properties = {caption, align, anchors, visible, tag};
        base.methods = {{"Click", memberName(d3, "Base", "TBase", "Click", "qqrp14System@TObject")}};
        base.fields = {{"Owner", 0x40, {"TRoot", {}}}};
        ClassImage image = b.addClass(base).build();
        write(out.base, image);
        // Moved only after it has been written, and handed back even when leaveOut names the base
        // file.
        out.baseImage = std::move(image);
    }
    {
        ClassImageBuilder b(n.style);
        // rtl named too, as real packages do, tells the compiler.
        b.package({0x40000000, {requiredName(d3, n.rtl), requiredName(d3, n.base)}, {{"App", 0}}});
        // Positions start afresh in each builder: here {0, 0} means TBase, the parent of TThing
        // and the type of its field Inner.
        b.imports({{n.base, {{vmtName(d3, "Base", "TBase"), 1}}}});
        ClassPlan thing{"App", "TThing", 0xB0, {"", std::pair<size_t, size_t>{0, 0}}, true, 5, {}, {}, {}, {}, {}};
        thing.fields = {{"Inner", 0xA0, {"", std::pair<size_t, size_t>{0, 0}}}};
        thing.methods = {{"Run", memberName(d3, "App", "TThing", "Run", "qqrv")}};
        b.addClass(thing);
        // A parent in the same package is given by name, with no import position.
        b.addClass({"App", "TChild", 0xB4, {"TThing", {}}, false, 0xFFFF, {}, {}, {}, {}, {}});
        write(out.app, b.build());
    }
    return out;
}

} // namespace quillon::test
