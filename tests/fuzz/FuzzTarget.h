#pragma once
// What the libFuzzer targets share.
//
// The body of every target is a plain function registered under the name of
// its source file, so that two programs run the same code on an input: the
// fuzz binary (the target's file with FuzzMain.cpp) and the regression test
// (tests/unit/tst_regress.cpp), which feeds the body every input kept in
// tests/fixtures/regress/<name>/.
//
//   QUILLON_FUZZ_TARGET(fuzz_dcp)
//   {
//       ... reads data[0 .. size) ...
//       FUZZ_CHECK(what must hold);
//   }
//
// A failed check names itself on stderr and aborts: libFuzzer keeps the
// input as a finding, and the regression test fails.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::fuzz {

using TargetFunction = void (*)(const uint8_t* data, size_t size);

struct Target {
    std::string_view name;
    TargetFunction run;
};

// Every target linked into this program, in no particular order.
const std::vector<Target>& targets();
const Target* findTarget(std::string_view name);

struct Registration {
    Registration(std::string_view name, TargetFunction run);
};

[[noreturn]] void checkFailed(const char* file, int line, const char* condition);

// Reads every byte of a text the target made, so that the work making it is
// not optimised away and a read past its end shows under the sanitizers.
void touch(std::string_view text);

// Reads a fuzz input front to back as fields. Nothing here fails: a read
// past the end gives zero bytes and empty fields.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_rest(reinterpret_cast<const char*>(data), size) {}
    explicit FuzzInput(std::string_view bytes) : m_rest(bytes) {}

    bool empty() const { return m_rest.empty(); }
    uint8_t byte();
    uint32_t u32(); // little-endian, missing bytes read as zero
    // The bytes up to the next separator (which is consumed), or all that is
    // left when there is none.
    std::string_view field(char separator);
    std::string_view rest();

private:
    std::string_view m_rest;
};

// A folder of its own for this process, made at the first call and removed
// when the process ends normally.
const std::string& scratchFolder();

// Writes bytes to a file, replacing it; aborts when that fails (the fuzz
// set-up is broken, not the code under test).
void writeFileOrDie(const std::string& path, std::string_view bytes);
std::string readFileOrEmpty(const std::string& path);

} // namespace quillon::fuzz

#define QUILLON_FUZZ_TARGET(name)                                                                                      \
    static void name##_body(const uint8_t* data, size_t size);                                                         \
    static const ::quillon::fuzz::Registration name##_registration(#name, &name##_body);                               \
    static void name##_body(const uint8_t* data, size_t size)

#define FUZZ_CHECK(condition)                                                                                          \
    ((condition) ? static_cast<void>(0) : ::quillon::fuzz::checkFailed(__FILE__, __LINE__, #condition))
