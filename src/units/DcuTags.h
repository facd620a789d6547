#pragma once
// The record tags of a compiled unit, shared by its reader and the writer
// of its interface.

#include <cstdint>

namespace quillon::dcu {

// Tags, by the numbers they have before the 2006 renumbering (which
// mappedTag undoes).
namespace tag {
constexpr uint8_t LineRangesEx = 0x01;
constexpr uint8_t Var = 0x20;
constexpr uint8_t ValueParam = 0x21;
constexpr uint8_t VarParam = 0x22;
constexpr uint8_t ResultParam = 0x23;
constexpr uint8_t Absolute = 0x24;
constexpr uint8_t Const = 0x25;
constexpr uint8_t TypeInfo = 0x26;
constexpr uint8_t TypedConst = 0x27;
constexpr uint8_t Proc = 0x28;
constexpr uint8_t SysProc = 0x29;
constexpr uint8_t TypeName = 0x2A;
constexpr uint8_t Label = 0x2B;
constexpr uint8_t Field = 0x2C;
constexpr uint8_t Method = 0x2D;
constexpr uint8_t Constructor = 0x2E;
constexpr uint8_t Destructor = 0x2F;
constexpr uint8_t Property = 0x30;
constexpr uint8_t ThreadVar = 0x31;
constexpr uint8_t ResString = 0x32;
constexpr uint8_t D7Tag34 = 0x34;
constexpr uint8_t StrConst = 0x35;
constexpr uint8_t ClassVar = 0x36;
constexpr uint8_t SpecialVar = 0x37;
constexpr uint8_t FirstType = 0x40;
constexpr uint8_t Void = 0x40;
constexpr uint8_t BoolRange = 0x41;
constexpr uint8_t CharRange = 0x42;
constexpr uint8_t Enum = 0x43;
constexpr uint8_t IntRange = 0x44;
constexpr uint8_t Pointer = 0x45;
constexpr uint8_t Class = 0x46;
constexpr uint8_t ClassOf = 0x47;
constexpr uint8_t ProcType = 0x48;
constexpr uint8_t Float = 0x49;
constexpr uint8_t Set = 0x4A;
constexpr uint8_t ShortString = 0x4B;
constexpr uint8_t Array = 0x4C;
constexpr uint8_t Record = 0x4D;
constexpr uint8_t Object = 0x4E;
constexpr uint8_t File = 0x4F;
constexpr uint8_t Text = 0x50;
constexpr uint8_t WideCharRange = 0x51;
constexpr uint8_t AnsiString = 0x52;
constexpr uint8_t Variant = 0x53;
constexpr uint8_t Interface = 0x54;
constexpr uint8_t WideString = 0x55;
constexpr uint8_t WideRange = 0x56;
constexpr uint8_t MetaClass = 0x57;
constexpr uint8_t DynArray = 0x58;
constexpr uint8_t GenericArg = 0x59;
constexpr uint8_t GenericInst = 0x5A;
constexpr uint8_t UnicodeString = 0x5B;
constexpr uint8_t LastType = 0x5B;
constexpr uint8_t End = 0x61;
constexpr uint8_t ListEnd = 0x63;
constexpr uint8_t InterfaceUses = 0x64;
constexpr uint8_t ImplementationUses = 0x65;
constexpr uint8_t ImportedType = 0x66;
constexpr uint8_t ImportedValue = 0x67;
constexpr uint8_t DllUses = 0x68;
constexpr uint8_t Exports = 0x69;
constexpr uint8_t LocalsOpen = 0x6A;
constexpr uint8_t LocalsClose = 0x6B;
constexpr uint8_t Code = 0x6C;
constexpr uint8_t Fixups = 0x6D;
constexpr uint8_t ImportedTypeAlias = 0x6E;
constexpr uint8_t Tag6F = 0x6F;
constexpr uint8_t SourceFile = 0x70;
constexpr uint8_t ObjectFile = 0x71;
constexpr uint8_t ResourceFile = 0x72;
constexpr uint8_t Tag73File = 0x73;
constexpr uint8_t InlineSourceFile = 0x76;
constexpr uint8_t CallFirst = 0x81;
constexpr uint8_t CallLast = 0x84;
constexpr uint8_t CodeLines = 0x90;
constexpr uint8_t LineRanges = 0x91;
constexpr uint8_t Scopes = 0x92;
constexpr uint8_t SymbolRefs = 0x93;
constexpr uint8_t LocalVarTable = 0x94;
constexpr uint8_t UnitFlags = 0x96;
constexpr uint8_t Tag98 = 0x98;
constexpr uint8_t SetDefault = 0x9A;
constexpr uint8_t ExtraInfo = 0x9C;
constexpr uint8_t AddressFill = 0x9E;
constexpr uint8_t Tag9F = 0x9F;
constexpr uint8_t TagA0 = 0xA0;
constexpr uint8_t TagA1 = 0xA1;
constexpr uint8_t TagA2 = 0xA2;
constexpr uint8_t DeclCopy = 0xA3;
constexpr uint8_t TagA5 = 0xA5;
constexpr uint8_t TagA6 = 0xA6;
constexpr uint8_t TagA7 = 0xA7;
constexpr uint8_t TagA8 = 0xA8;
constexpr uint8_t TagA9 = 0xA9;
constexpr uint8_t TagB0 = 0xB0;
constexpr uint8_t TagB1 = 0xB1;
constexpr uint8_t TagB2 = 0xB2;
constexpr uint8_t DllUses2 = 0xB3;
constexpr uint8_t TagB5 = 0xB5;
constexpr uint8_t NextOverload = 0xB6;
constexpr uint8_t PackageHeader = 0xB7;
constexpr uint8_t TagC2 = 0xC2;
} // namespace tag

} // namespace quillon::dcu
