#pragma once
// The file mask of the folder search, matched against one name at a time:
// "*" stands for any run of characters (the empty run included), "?" for
// exactly one character, and every other character for itself without
// regard to letter case (Unicode simple case folding, so "*.dpl" finds
// "VCL30.DPL" and "ä*" finds "Äpfel"). There is no escape: "*" and "?" are
// always wildcards, as in a Windows file mask.
//
// Masks and names are UTF-8 bytes as the file system holds them; a byte
// that does not belong to a valid UTF-8 sequence counts as one character
// that matches only the same byte.

#include <string>
#include <string_view>

namespace quillon {

class FileMask {
public:
    explicit FileMask(std::string_view mask);

    bool matches(std::string_view name) const;

private:
    std::string m_asciiFolded; // the mask with A-Z lowered, when it is all ASCII
    std::u32string m_folded;   // the mask's characters, case-folded
    bool m_ascii = true;
};

inline bool matchesMask(std::string_view name, std::string_view mask)
{
    return FileMask(mask).matches(name);
}

} // namespace quillon
