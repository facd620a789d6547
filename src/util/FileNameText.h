#pragma once
// File names on Linux are bytes. Most are UTF-8, but nothing makes them so:
// a file copied from an old Latin-1 disk may be called "Caf\xE9.dpl". Qt's
// own conversions (QFile::decodeName, encodeName, QString::fromStdString)
// turn every byte outside valid UTF-8 into U+FFFD, so such a name can no
// longer name its file once it has been text.
//
// fileNameText keeps every byte: valid UTF-8 is decoded, and each byte
// outside it becomes the lone surrogate U+DC00 + byte, which decoding valid
// UTF-8 never yields. fileNameBytes turns such a text back into the very
// same bytes; text without those surrogates simply becomes UTF-8.

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace quillon {

QString fileNameText(std::string_view bytes);
std::string fileNameBytes(QStringView text);

// True when text holds a byte that is not UTF-8 (see above).
bool holdsForeignBytes(QStringView text);

// For showing a file name to the user: as fileNameText, but each byte
// outside UTF-8 as the character the ANSI code page gives it ("Caf\xE9.dpl"
// shows as "Café.dpl"). Not for opening: the text may name another file.
QString readableFileName(std::string_view bytes);

} // namespace quillon
