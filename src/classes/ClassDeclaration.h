#pragma once
// A class's anatomy written as a Pascal declaration of its published part,
// as the Classes page and `quillon-cli class` show it:
//
//   TAction = class(TCustomAction)  { ActnList, vcl70.bpl, 160 bytes }
//     { TAction < TCustomAction (ActnList, vcl70.bpl)
//               < TObject (System, rtl70.bpl) }
//   published  { 16 properties with the inherited ones }
//     FButton: TButton;  { +$1C }
//     procedure ButtonClick;  { $2A40 }
//     property Caption: String read +$64 write SetCaption;
//   end;
//
// What has no Pascal spelling is written in its own terms: a field accessed
// by offset as "+$64", a virtual method by its VMT offset as "virtual +$30",
// a method without an export by its RVA as "$2A40".

#include "classes/AncestorChain.h"

#include <string>
#include <vector>

namespace quillon {

// The member name a method's export names: "SetCaption" for
// "@Actnlist@TCustomAction@SetCaption$qqrx17System@AnsiString" and for
// Delphi 3's "ActnList.TCustomAction.SetCaption@1A2B"; empty when it names
// none.
std::string methodNameOfExport(std::string_view exportName);

// How a property access reads: "+$64", "virtual +$30", "SetCaption",
// "$2A40".
std::string accessText(const PropertyAccess& access);

// The declaration's lines (no line ends). packageFile names the class's
// own package.
std::vector<std::string> classDeclarationLines(const ClassAnatomy& cls, const AncestorChain& chain,
                                               const std::string& packageFile);

} // namespace quillon
