#pragma once
// Helpers that the package module tests share: fixture paths, the message of
// a failing call, the package information walk as data, and a small healthy
// package image for tests to damage.

#include "package/PackageImage.h"
#include "support/PeBuilder.h"
#include "util/Error.h"

#include <QMetaType>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::test {

inline std::string fixture(const char* name)
{
    return std::string(QUILLON_FIXTURES_DIR) + "/" + name;
}

// The message of the Error that fn throws; a failure when it throws none.
inline std::string errorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

struct InfoCall {
    std::string name;
    int nameType;
    int flags;
    bool operator==(const InfoCall& o) const = default;
};

inline std::vector<InfoCall> walk(PackageImage& m)
{
    std::vector<InfoCall> calls;
    m.ReadPackageInfo([&](std::string_view name, int type, uint8_t flags) {
        calls.push_back({std::string(name), type, flags});
    });
    return calls;
}

// A small, healthy package image to damage.
inline PeBuilder healthyPackage()
{
    PeBuilder b;
    b.moduleName("Damaged.dpl")
        .addExport("Alpha.Beta@qqrv", 3)
        .addExport("Initialize", 1)
        .addExport("Finalize", 2)
        .addExport("Zulu.Yankee@qqrv", 4)
        .packageInfo({0x40000002, {"vcl30"}, {{"Damaged", 0x01}, {"SysInit", 0x00}}})
        .description(u"Damaged on purpose");
    return b;
}

} // namespace quillon::test

Q_DECLARE_METATYPE(std::vector<quillon::test::InfoCall>)
