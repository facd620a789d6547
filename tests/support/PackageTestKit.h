#pragma once
// Helpers that the package module tests share: fixture paths, a status as
// text, the package information walk as data, and a small healthy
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

// Opens path, which the test takes to be a package; a failure ends the
// test program with its text.
inline PackageImage openPackage(const std::string& path)
{
    Result<PackageImage> opened = PackageImage::open(path);
    if (!opened)
        qFatal("cannot open %s: %s", path.c_str(), failureText(opened.failure()).c_str());
    return std::move(*opened);
}

// A status as the user reads it ("(no error)" for success): the failure's
// text with its cause on a line of its own, CR LF between them.
inline std::string statusText(const Status& status)
{
    return status ? std::string("(no error)") : failureText(status.failure(), "\r\n");
}

// The same for opening path as a package.
inline std::string openStatusText(const std::string& path)
{
    const Result<PackageImage> opened = PackageImage::open(path);
    return opened ? std::string("(no error)") : failureText(opened.failure(), "\r\n");
}

struct InfoCall {
    std::string name;
    int nameType;
    int flags;
    bool operator==(const InfoCall& o) const = default;
};

inline std::vector<InfoCall> walk(PackageImage& m, Status* status = nullptr)
{
    std::vector<InfoCall> calls;
    Status walked = m.readPackageInfo([&](std::string_view name, int type, uint8_t flags) {
        calls.push_back({std::string(name), type, flags});
    });
    if (status)
        *status = std::move(walked);
    return calls;
}

// The status text of walking m's package information.
inline std::string walkStatus(PackageImage& m)
{
    Status status;
    walk(m, &status);
    return statusText(status);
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
