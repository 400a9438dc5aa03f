#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <optional>

// The fixed file version (major, minor, release, build) of a Windows executable or library,
// read from its version resource by parsing the file itself, on any platform. Nothing
// outside the given bytes is ever read: a truncated or malformed file gives no version.
using PeFileVersion = std::array<quint16, 4>;

std::optional<PeFileVersion> ReadPeFileVersion(const unsigned char* data, std::size_t size);
// A missing, unreadable or non-regular file gives no version.
std::optional<PeFileVersion> ReadPeFileVersionOfFile(const QString& fileName);
