// The libFuzzer entry of a fuzz binary: it runs the one target linked into it.

#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const quillon::fuzz::TargetFunction run = [] {
        const auto& all = quillon::fuzz::targets();
        if (all.size() != 1) {
            std::fprintf(stderr, "a fuzz binary needs exactly one target, it has %zu\n", all.size());
            std::abort();
        }
        return all.front().run;
    }();
    run(data, size);
    return 0;
}
