#include "deps/DependencyResolver.h"

#include "deps/LoadCheck.h"
#include "names/MangledName.h"
#include "util/FileNameText.h"
#include "util/PathText.h"

#include <QString>

#include <algorithm>
#include <set>
#include <unordered_map>

namespace quillon {

namespace {

// The key under which a file name is looked up once: case-folded, as the
// folder search matches names.
std::string foldedKey(const QString& fileName)
{
    return fileName.toCaseFolded().toStdString();
}

DependencyProblem problemOf(DependencyProblem::Kind kind, std::vector<size_t> packages, std::string unit = {},
                            Failure failure = {})
{
    DependencyProblem p;
    p.kind = kind;
    p.packages = std::move(packages);
    p.unit = std::move(unit);
    p.failure = std::move(failure);
    return p;
}

bool sameUnitName(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

class Resolver {
public:
    Resolver(const DependencySearch& search, const DependencyCallbacks& callbacks)
        : m_search(search), m_callbacks(callbacks)
    {}

    // Takes the root's facts and lets the root go before the walk.
    DependencyReport run(std::shared_ptr<const LoadedPackage> root)
    {
        const std::string rootPath = root->fullPath();
        m_report.root = rootPath;
        DependencyPackage first;
        first.name = readableFileName(baseFileName(rootPath)).toStdString();
        first.file = rootPath;
        takeFacts(0, first, *root);
        root.reset();
        m_report.filesOpened = 1;
        m_report.packages.push_back(std::move(first));
        m_byPath.emplace(canonicalPath(rootPath), 0);
        m_locator.emplace(std::string(extractFilePath(rootPath)), m_report.packages[0].platform, m_search);
        m_report.places = m_locator->places();
        report();
        walk();
        if (!m_report.cancelled)
            findProblems();
        return std::move(m_report);
    }

private:
    // The facts of the package that will be packages[index].
    void takeFacts(size_t index, DependencyPackage& p, const LoadedPackage& package)
    {
        p.status = DependencyStatus::Found;
        p.compiler = package.compiler();
        p.platform = package.platform();
        p.required.reserve(package.requiredPackages().size());
        for (const std::string& r : package.requiredPackages())
            p.required.push_back(package.nameText(r).toStdString());
        p.units.reserve(package.containedUnits().size());
        for (const LoadedUnit& u : package.containedUnits())
            p.units.push_back({package.nameText(u.name).toStdString(), u.flags});
        // What the load check needs, copied before the module goes.
        if (m_imports.size() <= index) {
            m_imports.resize(index + 1);
            m_exports.resize(index + 1);
        }
        if (auto imports = requiredImportsOf(package, p.required))
            m_imports[index] = std::move(*imports);
        else
            m_unreadableImports.emplace_back(index, std::move(imports.failure()));
        m_exports[index] = ExportSet(package.module());
    }

    // Reads a found file into p, the package that will be
    // packages[index]; the module is released on return.
    void read(size_t index, DependencyPackage& p)
    {
        LoadedPackage::Attempt a = LoadedPackage::attempt(p.file);
        ++m_report.filesOpened;
        if (a.package) {
            takeFacts(index, p, *a.package);
            return;
        }
        // A file that is not even a module cannot be read; a module without
        // the package entry points or without a package table is not a
        // package.
        p.status =
            a.failure.kind == ErrorKind::NotAPackage ? DependencyStatus::NotAPackage : DependencyStatus::Unreadable;
        p.failure = std::move(a.failure);
    }

    void report()
    {
        if (m_callbacks.progress)
            m_callbacks.progress(m_report.filesOpened, m_report.packages.size());
    }

    // The package a required name leads to, added (and read) when new; the
    // second value tells whether it is new.
    std::pair<size_t, bool> resolve(const std::string& name)
    {
        const QString fileName = QString::fromStdString(requiredFileName(name));
        const std::string key = foldedKey(fileName);
        if (auto it = m_byName.find(key); it != m_byName.end())
            return {it->second, false};
        const auto path = m_locator->locate(fileName);
        if (path) {
            const std::string canonical = canonicalPath(*path);
            if (auto it = m_byPath.find(canonical); it != m_byPath.end()) {
                m_byName.emplace(key, it->second);
                return {it->second, false};
            }
            m_byPath.emplace(canonical, m_report.packages.size());
        }
        const size_t index = m_report.packages.size();
        m_byName.emplace(key, index);
        DependencyPackage p;
        p.name = name;
        if (path) {
            p.file = *path;
            read(index, p);
        }
        m_report.packages.push_back(std::move(p));
        if (path)
            report();
        return {index, true};
    }

    // Depth first from the root, without recursion (a chain may be long).
    void walk()
    {
        struct Frame {
            size_t index;
            size_t next = 0;
        };
        std::vector<Frame> stack{{0}};
        std::vector<char> onStack(1, 1);
        while (!stack.empty()) {
            Frame& top = stack.back();
            const size_t from = top.index;
            if (top.next >= m_report.packages[from].required.size()) {
                onStack[from] = 0;
                stack.pop_back();
                continue;
            }
            const size_t at = top.next++;
            if (m_callbacks.cancelled && m_callbacks.cancelled()) {
                m_report.cancelled = true;
                return;
            }
            const std::string name = m_report.packages[from].required[at];
            const auto [to, added] = resolve(name);
            onStack.resize(m_report.packages.size(), 0);
            DependencyPackage& source = m_report.packages[from];
            // A name required twice (or two names of one file) is one edge.
            const bool repeatedEdge =
                std::find(source.requiredIndex.begin(), source.requiredIndex.end(), to) != source.requiredIndex.end();
            source.requiredIndex.push_back(to);
            if (repeatedEdge)
                continue;
            m_report.packages[to].requiredBy.push_back(from);
            if (added) {
                if (m_report.packages[to].status == DependencyStatus::Found) {
                    onStack[to] = 1;
                    stack.push_back({to});
                }
            } else if (onStack[to]) {
                // The edge closes a cycle: the walk's path from `to` on.
                DependencyProblem cycle;
                cycle.kind = DependencyProblem::Kind::Cycle;
                size_t start = stack.size();
                while (start > 0 && stack[start - 1].index != to)
                    --start;
                for (size_t i = start - 1; i < stack.size(); ++i)
                    cycle.packages.push_back(stack[i].index);
                m_cycles.push_back(std::move(cycle));
            }
        }
    }

    void findProblems()
    {
        using Kind = DependencyProblem::Kind;
        std::vector<DependencyProblem>& out = m_report.problems;
        const auto& packages = m_report.packages;
        for (size_t i = 0; i < packages.size(); ++i) {
            const DependencyPackage& p = packages[i];
            if (p.status == DependencyStatus::Missing)
                out.push_back(problemOf(Kind::Missing, {i}));
            else if (p.status == DependencyStatus::Unreadable)
                out.push_back(problemOf(Kind::Unreadable, {i}, {}, p.failure));
            else if (p.status == DependencyStatus::NotAPackage)
                out.push_back(problemOf(Kind::NotAPackage, {i}, {}, p.failure));
        }
        for (auto& [i, failure] : m_unreadableImports)
            out.push_back(problemOf(Kind::UnreadableImports, {i}, {}, std::move(failure)));
        findMissingExports();

        // Duplicate units. Every package carries its own SysInit, and a weak
        // unit (weak package units included) may be in many packages.
        std::unordered_map<std::string, size_t> holders; // folded unit name -> problem
        std::vector<DependencyProblem> duplicates;
        for (size_t i = 0; i < packages.size(); ++i) {
            for (const LoadedUnit& u : packages[i].units) {
                if (hasFlag(u.flagSet(), UnitFlag::Weak))
                    continue;
                const QString name = QString::fromStdString(u.name);
                if (sameUnitName(name, "SysInit"))
                    continue;
                const std::string key = name.toCaseFolded().toStdString();
                auto [it, added] = holders.try_emplace(key, duplicates.size());
                if (added) {
                    duplicates.push_back(problemOf(Kind::DuplicateUnit, {i}, u.name));
                    continue;
                }
                std::vector<size_t>& in = duplicates[it->second].packages;
                if (in.back() != i)
                    in.push_back(i);
            }
        }
        for (DependencyProblem& d : duplicates)
            if (d.packages.size() > 1)
                out.push_back(std::move(d));

        for (DependencyProblem& c : m_cycles)
            out.push_back(std::move(c));

        DependencyProblem mixed = problemOf(Kind::MixedCompilers, {});
        std::set<int> numbers;
        for (size_t i = 0; i < packages.size(); ++i) {
            if (packages[i].status != DependencyStatus::Found || !packages[i].compiler)
                continue;
            mixed.packages.push_back(i);
            numbers.insert(packages[i].compiler->number);
        }
        if (numbers.size() > 1)
            out.push_back(std::move(mixed));
    }

    // The load check: every import of each found package from each found
    // required package, against that package's exports; per importer in
    // package order, its modules in import directory order, names before
    // ordinals, each in table order.
    void findMissingExports()
    {
        using Kind = DependencyProblem::Kind;
        auto& packages = m_report.packages;
        std::string declaration;
        for (size_t i = 0; i < m_imports.size() && i < packages.size(); ++i) {
            const PackageImports& imports = m_imports[i];
            for (const RequiredImports& module : imports.modules) {
                if (module.required >= packages[i].requiredIndex.size())
                    continue;
                const size_t to = packages[i].requiredIndex[module.required];
                if (packages[to].status != DependencyStatus::Found || to >= m_exports.size())
                    continue;
                const ExportSet& exports = m_exports[to];
                for (const std::string& name : module.names) {
                    if (exports.hasName(name))
                        continue;
                    DependencyProblem problem = problemOf(Kind::MissingExport, {i, to});
                    problem.name = nameBytesText(name, imports.encoding).toStdString();
                    declaration.clear();
                    if (appendDeclaration(name, declaration))
                        problem.declaration = nameBytesText(declaration, imports.encoding).toStdString();
                    m_report.problems.push_back(std::move(problem));
                    ++packages[to].missingExports;
                }
                for (uint32_t ordinal : module.ordinals) {
                    if (exports.hasOrdinal(ordinal))
                        continue;
                    DependencyProblem problem = problemOf(Kind::MissingExport, {i, to});
                    problem.ordinal = ordinal;
                    m_report.problems.push_back(std::move(problem));
                    ++packages[to].missingExports;
                }
            }
        }
    }

    const DependencySearch& m_search;
    const DependencyCallbacks& m_callbacks;
    std::optional<PackageLocator> m_locator;
    DependencyReport m_report;
    std::unordered_map<std::string, size_t> m_byName; // folded file name -> package
    std::unordered_map<std::string, size_t> m_byPath; // canonical path -> package
    std::vector<DependencyProblem> m_cycles;
    // Per package index, what the load check needs (empty for packages not
    // read).
    std::vector<PackageImports> m_imports;
    // The packages whose import directory could not be read, in reading order.
    std::vector<std::pair<size_t, Failure>> m_unreadableImports;
    std::vector<ExportSet> m_exports;
};

} // namespace

Result<DependencyReport> resolveDependencies(const std::string& rootFile, const DependencySearch& search,
                                             const DependencyCallbacks& callbacks)
{
    auto root = LoadedPackage::create(rootFile);
    if (!root)
        return root.failure();
    Resolver resolver(search, callbacks);
    return resolver.run(std::move(*root));
}

DependencyReport resolveDependencies(std::shared_ptr<const LoadedPackage> root, const DependencySearch& search,
                                     const DependencyCallbacks& callbacks)
{
    Resolver resolver(search, callbacks);
    return resolver.run(std::move(root));
}

} // namespace quillon
