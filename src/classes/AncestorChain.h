#pragma once
// The ancestors of a class, up to the class without a parent (System's
// TObject), across the packages it requires. A parent in the same package
// is read where it is; a parent in another package is named by the import
// that the VMT's Parent slot points at, so its name and package are known
// even when that package is not at hand. The walk goes on in that package
// when the caller's look-up finds its file, and stops with the package's
// name when it does not.

#include "classes/ClassReader.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// The path of a required package's file ("rtl70.bpl"), or nullopt when it
// is nowhere to be found.
using PackageFinder = std::function<std::optional<std::string>(const std::string& packageFile)>;

struct AncestorChain {
    std::vector<ClassName> ancestors; // nearest first, each naming its package
    // Empty when the walk reached a class without a parent; else why it
    // stopped after the last ancestor: "rtl70.bpl not found", "not
    // readable: ...".
    std::string end;
};

// Reads ancestors over any number of classes of one package, opening each
// required package once.
class ClassFamily {
public:
    // root: the reader of the classes' own package, which must outlive the
    // family. packageVersion is passed on to the readers of the required
    // packages (packages of one set come from one compiler).
    ClassFamily(const ClassReader& root, PackageFinder find, std::optional<int> packageVersion = {});
    ~ClassFamily();
    ClassFamily(const ClassFamily&) = delete;
    ClassFamily& operator=(const ClassFamily&) = delete;

    AncestorChain ancestorsOf(const ClassAnatomy& cls);

private:
    struct Opened;
    // The reader of a required package, or the reason there is none.
    const Opened& open(const std::string& packageFile);

    const ClassReader& m_root;
    PackageFinder m_find;
    std::optional<int> m_packageVersion;
    std::map<std::string, std::unique_ptr<Opened>> m_opened; // by lower-case file name
};

} // namespace quillon
