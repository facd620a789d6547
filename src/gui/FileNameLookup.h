#pragma once
// Which file a file name given as text stands for. The window holds file
// names as text (util/FileNameText.h keeps bytes outside UTF-8 in it), but
// names also arrive through Qt's own conversions, which put U+FFFD where
// such a byte was (file dialogs, QString::fromStdString), and the window
// shows such bytes as the characters of the ANSI code page, which the user
// may type back.

#include <QString>

#include <optional>
#include <string>

namespace quillon::gui {

// The bytes of the regular file that text names, tried in this order:
//  1. the text's own bytes (fileNameBytes);
//  2. when the text holds U+FFFD: each folder or name part holding one is
//     matched against the entries of its folder as Qt decodes them, and
//     taken when exactly one entry fits;
//  3. when the text is not ASCII: the text in the ANSI code page, the way
//     readableFileName shows bytes outside UTF-8.
// nullopt when none of them names a regular file.
std::optional<std::string> existingFileBytes(const QString& text);

} // namespace quillon::gui
