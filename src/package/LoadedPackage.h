#pragma once
// One loaded package, read once and then only looked at: the module (its
// bytes and export view), the description, and the package information
// table with the required packages already in the order of the window's
// sorted list and the contained units in table order with their flags.
// The window shows exactly this; the command-line tool and the package
// source writer read it. The load goes through the window's steps in the
// window's order (open, description, package information, export
// directory) and either gives the whole snapshot or says which step failed
// with that step's message.

#include "package/CompilerVersion.h"
#include "package/ExportNames.h"
#include "package/PackageImage.h"
#include "package/PackageInfo.h"
#include "platform/Platform.h"
#include "util/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace quillon {

struct LoadedUnit {
    std::string name;  // bytes as in the table (see LoadedPackage::nameText)
    uint8_t flags = 0; // the table's unit flags byte
    UnitFlagSet flagSet() const { return unitFlagSetFromByte(flags); }
};

// How the names of the package information table are stored: NameEncoding
// (package/ExportText.h).

class LoadedPackage {
public:
    // The steps of a load, in order.
    enum class Step : uint8_t { Open, Description, PackageInfo, ExportDirectory };

    // What a load gives: the snapshot, or the step that failed with its
    // failure. A failure after Open keeps what the earlier steps read in
    // `partial` (the module open, later fields empty); the window shows that
    // much, as it showed each step's result before the next one ran.
    struct Attempt {
        std::shared_ptr<const LoadedPackage> package; // set when every step succeeded
        std::optional<Step> failedStep;
        Failure failure;                              // why the failing step failed
        std::shared_ptr<const LoadedPackage> partial; // set when a step after Open failed
    };

    // Loads path: the whole snapshot, or the failing step's failure ("Can't
    // load package %s." with the reader's reason as its cause, "Invalid
    // package file '%s'", "Cannot access package information for package
    // '%s'").
    static Result<std::shared_ptr<const LoadedPackage>> create(const std::string& path);
    // The same load with what was read before a failing step.
    static Attempt attempt(const std::string& path);

    LoadedPackage(const LoadedPackage&) = delete;
    LoadedPackage& operator=(const LoadedPackage&) = delete;

    // The steps that succeeded: every one for a snapshot from create.
    bool hasDescription() const { return m_reached > Step::Description; }
    bool hasPackageInfo() const { return m_reached > Step::PackageInfo; }
    bool hasExportDirectory() const { return m_complete; }

    const PackageImage& module() const { return *m_module; }
    // The name as passed to the load, and the module's absolute path.
    const std::string& fileName() const { return m_module->fileName(); }
    const std::string& fullPath() const { return m_module->fullPath(); }
    const std::string& description() const { return m_description; } // ANSI bytes
    // The description as the package's compiler reads it, in UTF-8: every
    // character of the DESCRIPTION resource for a package whose names are
    // UTF-8 (Delphi 2009 on), the ANSI bytes decoded otherwise.
    std::string descriptionText() const;
    uint32_t flags() const { return m_flags; }
    PackageProducer producer() const { return producerOf(m_flags); }
    PackageConsumer consumer() const { return consumerOf(m_flags); }
    // The flag bits without a meaning of their own, as they are.
    uint32_t otherFlags() const { return otherFlagsOf(m_flags); }
    // Sorted as the window's required-packages list sorts them: ignoring
    // letter case, a name after the names equal to it.
    const std::vector<std::string>& requiredPackages() const { return m_required; }
    const std::vector<LoadedUnit>& containedUnits() const { return m_units; }
    // The own-name entry of the table (bytes), absent before Delphi 4.
    const std::optional<std::string>& ownName() const { return m_ownName; }
    // The compiler version the required packages tell, or for a package
    // that requires nothing its version resource, unit names and file name
    // (package/CompilerVersion.h); nullopt when nothing tells it.
    const std::optional<CompilerVersion>& compiler() const { return m_compiler; }
    Platform platform() const { return m_platform; }

    // The one rule that turns the table's names (units, required packages,
    // own name) into text, for every page and the command-line tool.
    NameEncoding nameEncoding() const { return m_encoding; }
    QString nameText(std::string_view bytes) const;

    // Where the module counts as loaded: its image base, whole (a PE32+
    // image's needs more than 32 bits).
    uint64_t baseAddress64() const { return m_module->imageBase(); }
    uint64_t imageBase64() const { return m_module->imageBase(); }
    // The same cut to 32 bits, which the package source's image base takes;
    // the whole value for every 32-bit image.
    uint32_t baseAddress() const { return static_cast<uint32_t>(m_module->imageBase()); }
    uint32_t imageBase() const { return static_cast<uint32_t>(m_module->imageBase()); }

private:
    LoadedPackage() = default;

    std::optional<PackageImage> m_module; // set by every load that gets past opening
    std::string m_description;
    std::optional<std::string> m_descriptionUtf8; // the resource's text exactly
    uint32_t m_flags = 0;
    std::vector<std::string> m_required;
    std::vector<LoadedUnit> m_units;
    std::optional<std::string> m_ownName;
    std::optional<CompilerVersion> m_compiler;
    Platform m_platform = Platform::Win32;
    NameEncoding m_encoding = NameEncoding::Ansi;
    Step m_reached = Step::Open; // the first step not yet done
    bool m_complete = false;
};

// The contained units with their flag sets, in table order: what the unit
// listings take.
std::vector<ContainedUnit> containedUnitsOf(const LoadedPackage& package);

} // namespace quillon
