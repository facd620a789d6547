// libFuzzer target for the Wine registry file reader: any bytes after the
// header line must parse, answer lookups and be rewritten with a new value
// without reading outside them, looping or crashing.

#include "FuzzTarget.h"

#include "platform/WineRegistry.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>

QUILLON_FUZZ_TARGET(fuzz_wineregistry)
{
    static const std::string header = "WINE REGISTRY Version 2\n";
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.compare(0, header.size(), header) != 0)
        bytes.insert(0, header);
    const auto hive = quillon::RegistryHive::parse(bytes);
    FUZZ_CHECK(hive); // the header is right, so the file is readable
    static const QStringList keys[] = {
        {"Software", "Borland", "Delphi", "3.0", "Known Packages"},
        {"K"},
        {"Software"},
    };
    for (const QStringList& key : keys) {
        for (const QString& name : hive->valueNames(key))
            FUZZ_CHECK(hive->value(key, name)); // a listed name must be readable
        if (hive->keyExists(key)) {
            const auto rewritten = hive->withStringValue(key, QStringLiteral("x\"\\\x7f"), QString::fromUtf8("é1"), 0);
            FUZZ_CHECK(rewritten);
            const auto again = quillon::RegistryHive::parse(*rewritten);
            const auto v = again ? again->value(key, QStringLiteral("x\"\\\x7f")) : std::nullopt;
            FUZZ_CHECK(v && v->text() == QString::fromUtf8("é1")); // what was written reads back
        }
    }
}
