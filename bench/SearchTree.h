#pragma once
// The folder tree of the search benchmarks: 10,000 folders (100 below the
// top, 99 below each of those) of 10 files each, 100,000 files in all. Every
// tenth folder holds one package among its files (a small package image,
// "pkgNNNN.dpl", every other one "PKGNNNN.DPL"), so the mask "*.dpl" finds
// 1,000 files and has to ignore case to find them all.

#include "support/PeBuilder.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quillon::bench {

constexpr int kTreeFolders = 10000;
constexpr int kTreeFiles = 100000;
constexpr int kTreeMatches = 1000;

inline void writeBytes(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// Writes the tree into root (an empty folder).
inline void makeSearchTree(const QString& root)
{
    const std::vector<uint8_t> package =
        test::PeBuilder().packageExports().packageInfo({0x40000000 | 0x4, {"vcl30"}, {}}).build().bytes;
    const std::vector<uint8_t> other(200, 'x');
    int folder = 0;
    for (int top = 0; top < 100; ++top) {
        const QString topPath = root + QStringLiteral("/d%1").arg(top, 3, 10, QLatin1Char('0'));
        std::vector<QString> folders{topPath};
        for (int sub = 0; sub < 99; ++sub)
            folders.push_back(topPath + QStringLiteral("/s%1").arg(sub, 2, 10, QLatin1Char('0')));
        for (const QString& f : folders) {
            QDir().mkpath(f);
            const bool match = folder % 10 == 0;
            for (int k = 0; k < 10; ++k) {
                if (match && k == 0) {
                    const QString name = (folder / 10) % 2 ? QStringLiteral("PKG%1.DPL") : QStringLiteral("pkg%1.dpl");
                    writeBytes(f + '/' + name.arg(folder), package);
                } else {
                    writeBytes(f + QStringLiteral("/unit%1_%2.dcu").arg(folder).arg(k), other);
                }
            }
            ++folder;
        }
    }
}

// The tree's folder: made once per process in a temporary folder and
// removed at its end; or, when $QUILLON_BENCH_SEARCH_TREE names a folder,
// made there once and kept for later runs (writing 100,000 files takes a
// while on a busy disk).
inline QString searchTree()
{
    static const QString path = [] {
        const QString kept = qEnvironmentVariable("QUILLON_BENCH_SEARCH_TREE");
        if (!kept.isEmpty()) {
            const QString marker = kept + QStringLiteral(".complete"); // beside the tree, not in it
            if (!QFile::exists(marker)) {
                QDir(kept).removeRecursively();
                QDir().mkpath(kept);
                makeSearchTree(kept);
                QFile f(marker);
                f.open(QIODevice::WriteOnly);
            }
            return kept;
        }
        static QTemporaryDir dir;
        makeSearchTree(dir.path());
        return dir.path();
    }();
    return path;
}

} // namespace quillon::bench
