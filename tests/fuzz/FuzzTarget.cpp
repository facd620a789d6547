/*
 * Keeps the list of fuzz targets and gives their bodies the helpers they share. Registration
 * objects fill the list during static initialisation, and the running program then looks targets
 * up in it. FuzzInput consumes its view from the front, so the order of reads decides which bytes
 * a value gets. A failed check or a broken set-up ends in abort.
 */
#include "FuzzTarget.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quillon::fuzz {

namespace {

std::vector<Target>& registry()
{
    // Built at first use, so a Registration in another source file can run before this file's own
    // statics are initialised.
    static std::vector<Target> all;
    return all;
}

std::string g_scratch;

void removeScratch()
{
    if (g_scratch.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(g_scratch, ignored);
}

} // namespace

const std::vector<Target>& targets()
{
    return registry();
}

const Target* findTarget(std::string_view name)
{
    const auto& all = registry();
    const auto it = std::find_if(all.begin(), all.end(), [&](const Target& t) { return t.name == name; });
    // Points into the vector, so a later registration may invalidate it.
    return it == all.end() ? nullptr : &*it;
}

Registration::Registration(std::string_view name, TargetFunction run)
{
    registry().push_back({name, run});
}

void checkFailed(const char* file, int line, const char* condition)
{
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

uint8_t FuzzInput::byte()
{
    if (m_rest.empty())
        return 0;
    const auto b = static_cast<uint8_t>(m_rest.front());
    m_rest.remove_prefix(1);
    return b;
}

uint32_t FuzzInput::u32()
{
    uint32_t v = 0;
    // The first byte is the lowest: 01 02 with nothing after gives 0x0201.
    for (int k = 0; k < 4; ++k)
        v |= uint32_t(byte()) << (8 * k);
    return v;
}

std::string_view FuzzInput::field(char separator)
{
    const size_t end = m_rest.find(separator);
    const std::string_view f = m_rest.substr(0, end);
    // With ',' as separator, "a,b" yields "a" and leaves "b"; "a," leaves nothing, so a loop on
    // empty() sees no trailing empty field.
    m_rest.remove_prefix(end == std::string_view::npos ? m_rest.size() : end + 1);
    return f;
}

std::string_view FuzzInput::rest()
{
    const std::string_view r = m_rest;
    m_rest = {};
    return r;
}

const std::string& scratchFolder()
{
    if (g_scratch.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/quillon-fuzz-XXXXXX";
        // mkdtemp replaces the X's in place, so pattern then holds the real path.
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        g_scratch = pattern;
        std::atexit(removeScratch);
    }
    return g_scratch;
}

void writeFileOrDie(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes, so a late write error also reaches the test below.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

std::string readFileOrEmpty(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {
volatile unsigned g_touched;
} // namespace

void touch(std::string_view text)
{
    unsigned sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    // The volatile store keeps the summing loop from being dropped.
    g_touched = g_touched + sum;
}

} // namespace quillon::fuzz
