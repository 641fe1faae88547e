#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vastrel::views {

// An append-only array of trivially copyable items kept in fixed chunks of
// 2^ChunkBits items, so that growing never moves what is stored and never
// needs one huge block. Items are reached by their 32-bit position.
template <class T, unsigned ChunkBits> class ChunkedVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr std::size_t chunkSize = std::size_t{1} << ChunkBits;

    // Appends `item`; returns its position.
    std::uint32_t push(const T &item)
    {
        if ((m_size & (chunkSize - 1)) == 0)
            m_chunks.push_back(std::make_unique_for_overwrite<T[]>(chunkSize));
        m_chunks.back()[m_size & (chunkSize - 1)] = item;
        return m_size++;
    }
    T &operator[](std::uint32_t i)
    {
        assert(i < m_size);
        return m_chunks[i >> ChunkBits][i & (chunkSize - 1)];
    }
    const T &operator[](std::uint32_t i) const
    {
        assert(i < m_size);
        return m_chunks[i >> ChunkBits][i & (chunkSize - 1)];
    }
    // Number of items.
    std::uint32_t size() const { return m_size; }
    // Drops every item and gives the memory back.
    void clear()
    {
        m_chunks.clear();
        m_chunks.shrink_to_fit();
        m_size = 0;
    }
    // Bytes held, chunk table included.
    std::size_t memoryBytes() const
    {
        return m_chunks.size() * chunkSize * sizeof(T) +
               m_chunks.capacity() * sizeof(std::unique_ptr<T[]>);
    }

private:
    std::vector<std::unique_ptr<T[]>> m_chunks;
    std::uint32_t m_size = 0;
};

// Raw names kept one after another in large shared blocks, each behind a
// one- or two-byte length (any bytes, NUL included). A name is reached by a
// 48-bit reference: block number in the high 24 bits, place in the low 24.
class NamePool {
public:
    static constexpr std::size_t blockSize = std::size_t{1} << 20;
    // Longest name the pool takes; longer names are cut to it.
    static constexpr std::size_t maxName = 0x7fff;

    // Stores `name` (cut to maxName bytes); returns its reference.
    std::uint64_t add(std::string_view name)
    {
        if (name.size() > maxName)
            name = name.substr(0, maxName);
        const std::size_t need = name.size() + 2;
        if (m_blocks.empty() || m_used + need > blockSize) {
            m_blocks.push_back(std::make_unique_for_overwrite<unsigned char[]>(blockSize));
            m_used = 0;
        }
        unsigned char *at = m_blocks.back().get() + m_used;
        const std::uint64_t ref = (std::uint64_t(m_blocks.size() - 1) << 24) | m_used;
        if (name.size() < 0x80) {
            *at++ = static_cast<unsigned char>(name.size());
            ++m_used;
        } else {
            *at++ = static_cast<unsigned char>(0x80 | (name.size() >> 8));
            *at++ = static_cast<unsigned char>(name.size() & 0xff);
            m_used += 2;
        }
        if (!name.empty())
            std::memcpy(at, name.data(), name.size());
        m_used += name.size();
        return ref;
    }
    // The name stored under `ref`; valid until clear().
    std::string_view at(std::uint64_t ref) const
    {
        const unsigned char *p = m_blocks[ref >> 24].get() + (ref & 0xffffff);
        std::size_t length = *p++;
        if (length & 0x80)
            length = ((length & 0x7f) << 8) | *p++;
        return {reinterpret_cast<const char *>(p), length};
    }
    // Drops every name and gives the memory back.
    void clear()
    {
        m_blocks.clear();
        m_blocks.shrink_to_fit();
        m_used = 0;
    }
    // Bytes held.
    std::size_t memoryBytes() const
    {
        return m_blocks.size() * blockSize +
               m_blocks.capacity() * sizeof(std::unique_ptr<unsigned char[]>);
    }

private:
    std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
    std::size_t m_used = 0;
};

} // namespace vastrel::views
