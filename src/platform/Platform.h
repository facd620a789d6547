#pragma once
// The Windows platform a module or a Wine prefix's programs are built for.

#include <cstdint>

namespace quillon {

enum class Platform : uint8_t { Win32, Win64 };

// "Win32" or "Win64".
constexpr const char* platformText(Platform platform)
{
    return platform == Platform::Win64 ? "Win64" : "Win32";
}

} // namespace quillon
