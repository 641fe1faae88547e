#pragma once

// The records getdents64 fills a buffer with, read without type-punning it;
// for the Linux listing's own files.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <dirent.h>

namespace vastrel::platform::records {

// Large enough that most directories come in one fill.
inline constexpr int BufferSize = 64 * 1024;
// A fill of a buffer stops when less room is left than this, well over the
// longest record.
inline constexpr int MinRoom = 2048;

// A field of the fixed head of the record at `record`.
template <class T> T field(const char *record, std::size_t offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

inline unsigned short length(const char *record)
{
    return field<unsigned short>(record, offsetof(dirent64, d_reclen));
}
// The directory position after the record.
inline std::int64_t next(const char *record)
{
    return field<std::int64_t>(record, offsetof(dirent64, d_off));
}
inline std::uint64_t inode(const char *record)
{
    return field<std::uint64_t>(record, offsetof(dirent64, d_ino));
}
inline unsigned char type(const char *record)
{
    return field<unsigned char>(record, offsetof(dirent64, d_type));
}
// The name, ended by a NUL.
inline const char *name(const char *record)
{
    return record + offsetof(dirent64, d_name);
}

} // namespace vastrel::platform::records
