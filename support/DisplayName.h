#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace vastrel::support {

// A name from the disk (raw bytes) as text to show. Valid UTF-8 decodes as
// such; every byte that is not part of valid UTF-8 becomes the code point
// U+DC80 + byte, so two different byte names never show as the same text and
// the bytes can be recovered with nameBytes().
QString displayName(std::string_view bytes);

// The raw bytes of a name made by displayName().
std::string nameBytes(QStringView shown);

} // namespace vastrel::support
