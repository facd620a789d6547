#pragma once
// A list of names in file order, kept as one block of text: each name
// followed by a zero byte, which no name holds (the readers end a name at its
// first zero byte). A name costs its length plus one byte, against 32 bytes
// or more for a std::string in a vector: a compiled package may hold tens of
// millions of one-byte names, and the list then stays as big as the names
// are in the file.

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

namespace quillon {

class DcpNameList {
public:
    // Walks the names in order; each is a view into the list.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view*;
        using reference = std::string_view;

        const_iterator() = default;
        std::string_view operator*() const { return {m_at, m_length}; }
        const_iterator& operator++()
        {
            m_at += m_length + 1;
            measure();
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& o) const { return m_at == o.m_at; }

    private:
        friend class DcpNameList;
        const_iterator(const char* at, const char* end) : m_at(at), m_end(end) { measure(); }
        void measure()
        {
            // Every name in the block is followed by its zero byte.
            m_length = m_at < m_end ? std::strlen(m_at) : 0;
        }
        const char* m_at = nullptr;
        const char* m_end = nullptr;
        size_t m_length = 0;
    };

    DcpNameList() = default;
    DcpNameList(std::initializer_list<std::string_view> names)
    {
        for (std::string_view n : names)
            push_back(n);
    }

    // Adds a name; a zero byte in it would end it there.
    void push_back(std::string_view name)
    {
        m_block.append(name.substr(0, name.find('\0')));
        m_block.push_back('\0');
        ++m_count;
    }

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const_iterator begin() const { return {m_block.data(), m_block.data() + m_block.size()}; }
    const_iterator end() const
    {
        const char* e = m_block.data() + m_block.size();
        return {e, e};
    }

    bool operator==(const DcpNameList& o) const = default;

private:
    std::string m_block;
    size_t m_count = 0;
};

} // namespace quillon
