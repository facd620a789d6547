#pragma once
// Bitmaps, icons and cursors of a module as the files an image reader
// takes.
//
// A BITMAP resource is a device-independent bitmap without the 14-byte
// file header ("BM", u32 file size, two reserved u16, u32 offset of the
// pixels); the header is put back in front, the pixels found after the
// info header and the colour table. An icon (or cursor) is a group
// resource (GROUP_ICON, GROUP_CURSOR: u16 reserved, u16 type 1 icon / 2
// cursor, u16 count, then per image 14 bytes: the icon's size, colours,
// planes, bits, byte count and the number of its ICON or CURSOR resource)
// whose images are resources of their own; the .ico / .cur file is the
// same header with 16-byte entries that give each image's offset in the
// file, then the images. A CURSOR resource starts with its hot spot
// (u16 x, u16 y), which goes into the file's entry instead.

#include "resources/ResourceDirectory.h"
#include "util/ByteView.h"
#include "util/Result.h"

#include <string>
#include <vector>

namespace quillon {

// A .bmp file of a BITMAP resource's data. Fails (Malformed) when the info
// header or colour table runs past the data.
Result<std::string> bitmapFileBytes(ByteView dib);

// An .ico (or .cur) file of a GROUP_ICON (or GROUP_CURSOR) resource, its
// images taken from resources (the same language first, else any). Fails
// (Malformed or NotFound) when the group is damaged or names an image
// that is not there.
Result<std::string> iconFileBytes(const ResourceEntry& group, const std::vector<ResourceEntry>& resources);

// An .ico file of one ICON resource's image (a DIB with its mask, or a
// PNG): the sizes in its entry come from the image's own header. Fails
// (Malformed) for data too short to be an image.
Result<std::string> singleIconFileBytes(ByteView image);

} // namespace quillon
