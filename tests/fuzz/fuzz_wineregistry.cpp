// libFuzzer target for the Wine registry file reader: any bytes after the
// header line must parse, answer lookups and be rewritten with a new value
// without reading outside them, looping or crashing.

#include "platform/WineRegistry.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string header = "WINE REGISTRY Version 2\n";
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.compare(0, header.size(), header) != 0)
        bytes.insert(0, header);
    const auto hive = quillon::RegistryHive::parse(bytes);
    if (!hive)
        __builtin_trap();  // the header is right, so the file is readable
    static const QStringList keys[] = {
        {"Software", "Borland", "Delphi", "3.0", "Known Packages"},
        {"K"},
        {"Software"},
    };
    for (const QStringList& key : keys) {
        for (const QString& name : hive->valueNames(key))
            if (!hive->value(key, name))
                __builtin_trap();  // a listed name must be readable
        if (hive->keyExists(key)) {
            const auto rewritten = hive->withStringValue(key, QStringLiteral("x\"\\\x7f"), QString::fromUtf8("é1"), 0);
            if (!rewritten)
                __builtin_trap();
            const auto again = quillon::RegistryHive::parse(*rewritten);
            const auto v = again ? again->value(key, QStringLiteral("x\"\\\x7f")) : std::nullopt;
            if (!v || v->text() != QString::fromUtf8("é1"))
                __builtin_trap();  // what was written reads back
        }
    }
    return 0;
}
