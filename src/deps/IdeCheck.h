#pragma once
// Why a package registered in an IDE will not load: each enabled package of
// the IDE's package lists (settings/IdeInstallations.h) is checked with the
// dependency check and the load check, looked for as the IDE's loader looks
// for what it requires: the package's own folder, the IDE's bin folder, the
// package output folder, the prefix's system folder for the list's
// platform, then the PATH of the IDE's "Environment Variables".
//
// Every reason is reported, not only the first, in the order of the
// registrations (the IDE's load order) and per registration in this order:
// registered twice, missing file, not a package, other compiler (its own,
// then a required package's), missing package, missing export. A duplicate
// unit comes with the package that loads later, naming the one that
// already contains the unit, as the IDE says it ("Package X already
// contains unit Y"; SysInit, which every package has, excepted).
// "Registered twice" compares the file names within the 32-bit lists or
// within the 64-bit lists, never one against the other; a second
// registration of a file is not also a duplicate unit. Disabled
// registrations and the experts (DLLs, not packages) are not checked.

#include "settings/IdeInstallations.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

struct IdeProblem {
    enum class Kind : uint8_t {
        MissingFile,
        NotAPackage,
        OtherCompiler,
        MissingPackage,
        MissingExport,
        DuplicateUnit,
        RegisteredTwice
    };
    Kind kind = Kind::MissingFile;
    size_t registration = 0; // its index in IdePackages::registrations
    IdeList list = IdeList::Known;
    QString name;    // the registration's value name as stored
    QString package; // its file name
    // The details of the kind, empty when they do not apply:
    std::string required; // OtherCompiler (a required package), MissingPackage, MissingExport: the required package
    std::string compiler; // OtherCompiler: what built it ("Delphi 6", "Win64")
    std::string unit;     // DuplicateUnit
    QString other;        // DuplicateUnit, RegisteredTwice: the other registration's name as stored
    std::string import;   // MissingExport: the name, or "ordinal N"
    std::string text;     // the whole problem for the user, one line
};

// "missing file", "not a package", "other compiler", "missing package",
// "missing export", "duplicate unit", "registered twice".
const char* ideProblemKindText(IdeProblem::Kind kind);

struct IdeCheckCallbacks {
    // After each registration: registrations done, registrations to check.
    std::function<void(size_t done, size_t total)> progress;
    // Asked before each registration; true stops the check.
    std::function<bool()> cancelled;
};

struct IdeCheckReport {
    std::vector<IdeProblem> problems;
    size_t checked = 0;     // registrations checked
    bool cancelled = false; // stopped early; the problems so far are kept
};

IdeCheckReport checkIde(const WinePrefix& prefix, const IdeInstallation& ide, const IdePackages& packages,
                        const IdeCheckCallbacks& callbacks = {});

} // namespace quillon
