/*
 * Reads the version information of a module and condenses it into text. readVersionResources keeps
 * a result or a failure for each VERSION entry, fileVersionSummary makes one line of a result, and
 * moduleFileVersionText chains the two over a module's resources.
 */
#include "resources/VersionInfo.h"

namespace quillon {

std::vector<VersionResource> readVersionResources(const std::vector<ResourceEntry>& resources)
{
    std::vector<VersionResource> out;
    for (const ResourceEntry& e : resources) {
        if (!e.isType(ResourceVersion))
            continue;
        VersionResource v;
        // The result points into the caller's vector, which must outlive it and must not be
        // resized meanwhile.
        v.entry = &e;
        // A failure is stored with its own entry, so one damaged resource does not hide the
        // others.
        if (e.data)
            v.info = readVersionInfo(*e.data);
        else
            v.info = Failure(ErrorKind::Malformed, "The data of the version information lies outside the file")
                         .atOffset(e.dataRva);
        out.push_back(std::move(v));
    }
    return out;
}

std::string fileVersionSummary(const VersionInfo& info)
{
    const std::string* text = info.tables.empty() ? nullptr : info.tables.front().find("FileVersion");
    if (!info.fixed)
        return text ? *text : std::string();
    std::string out = info.fixed->fileVersion();
    if (text && *text != out)
        out += " (FileVersion " + *text + ")";
    return out;
}

std::string moduleFileVersionText(const PeImage& image)
{
    const auto resources = readResources(image);
    if (!resources)
        return {};
    std::string out;
    for (const VersionResource& v : readVersionResources(*resources)) {
        // Unreadable entries and empty summaries are passed over before the separator is added, so
        // they leave no stray "; ".
        if (!v.info)
            continue;
        const std::string summary = fileVersionSummary(*v.info);
        if (summary.empty())
            continue;
        out += (out.empty() ? "" : "; ") + summary;
    }
    return out;
}

} // namespace quillon
