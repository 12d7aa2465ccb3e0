// zip_format.h -- the ZIP records' fixed layouts, as the .ZIP file format note defines them:
// signatures, flag bits, methods, the sizes of the fixed parts, the ZIP64 markers, and how a
// member name without the UTF-8 flag is read. Every ZIP reader and writer of the tree uses these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kendor::zip {

inline constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
inline constexpr uint32_t kDataDescriptorSignature = 0x08074B50;
inline constexpr uint32_t kArchiveExtraDataSignature = 0x08064B50;
inline constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
inline constexpr uint32_t kZip64EndSignature = 0x06064B50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
inline constexpr uint32_t kEndOfCentralSignature = 0x06054B50;

// Flag bit 0: the member is encrypted.
inline constexpr uint16_t kFlagEncrypted = 0x0001;
// Flag bit 3: the sizes and CRC-32 follow the data in a data descriptor.
inline constexpr uint16_t kFlagDataDescriptor = 0x0008;
// Flag bit 11: the name is UTF-8.
inline constexpr uint16_t kFlagUtf8Name = 0x0800;

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;

// Sizes of the fixed parts, signatures included.
inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndOfCentralSize = 22;
inline constexpr std::size_t kZip64LocatorSize = 20;
inline constexpr std::size_t kZip64EndSize = 56;

// Header id of the ZIP64 extended-information extra entry, and the version a reader needs.
inline constexpr uint16_t kZip64ExtraId = 0x0001;
inline constexpr uint16_t kZip64Version = 45;
// A 32-bit size or offset field that defers to the ZIP64 extended-information entry.
inline constexpr uint32_t kZip64Marker = 0xFFFFFFFF;

// A member name as UTF-8 text: the stored bytes when they are well-formed UTF-8 (whatever the
// flag says: many writers store UTF-8 without it), else code page 437, the encoding the format
// gives names without the UTF-8 flag.
std::string DecodeMemberName(std::string_view stored);

}  // namespace kendor::zip
