#pragma once
// A registry value as Windows holds it: its type and its data bytes.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace quillon {

namespace RegType {
constexpr uint32_t None = 0;
constexpr uint32_t Sz = 1;
constexpr uint32_t ExpandSz = 2;
constexpr uint32_t Binary = 3;
constexpr uint32_t Dword = 4;
constexpr uint32_t MultiSz = 7;
} // namespace RegType

struct RegistryValue {
    uint32_t type = RegType::None;
    // The data as Windows holds it: string types in UTF-16LE with their
    // terminating zero unit, a REG_DWORD in 4 little-endian bytes.
    QByteArray data;

    // The data read as UTF-16LE units up to the first zero unit (all of
    // them when there is none; an odd last byte is dropped).
    QString text() const;
};

} // namespace quillon
