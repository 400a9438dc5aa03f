#include "platform/PeVersion.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdint>

namespace {

constexpr std::uint32_t kVersionType = 16;  // the resource type of version information
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr int kMaxEntries = 4096;  // resource directory entries examined at one level

// Bounds-checked little-endian reads over the image; every read says whether it fit.
class Image {
 public:
  Image(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Size() const { return size_; }
  bool Fits(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  bool U16(std::uint64_t offset, std::uint32_t& out) const {
    if (!Fits(offset, 2)) return false;
    out = std::uint32_t(data_[offset]) | std::uint32_t(data_[offset + 1]) << 8;
    return true;
  }
  bool U32(std::uint64_t offset, std::uint32_t& out) const {
    if (!Fits(offset, 4)) return false;
    out = std::uint32_t(data_[offset]) | std::uint32_t(data_[offset + 1]) << 8 |
          std::uint32_t(data_[offset + 2]) << 16 | std::uint32_t(data_[offset + 3]) << 24;
    return true;
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
};

struct Section {
  std::uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

// The file offset of a relative virtual address, when a section holds it in the file.
std::optional<std::uint64_t> FileOffset(const Image& img, std::uint64_t sections, int count,
                                        std::uint32_t rva) {
  for (int i = 0; i < count; ++i) {
    const std::uint64_t at = sections + std::uint64_t(i) * 40;
    Section s{};
    if (!img.U32(at + 8, s.virtualSize) || !img.U32(at + 12, s.virtualAddress) ||
        !img.U32(at + 16, s.rawSize) || !img.U32(at + 20, s.rawOffset))
      return std::nullopt;
    const std::uint64_t extent = std::max(s.virtualSize, s.rawSize);
    if (rva < s.virtualAddress || rva - s.virtualAddress >= extent) continue;
    const std::uint64_t delta = rva - s.virtualAddress;
    if (delta >= s.rawSize) return std::nullopt;  // not stored in the file
    return std::uint64_t(s.rawOffset) + delta;
  }
  return std::nullopt;
}

// The entry of a resource directory: with id >= 0 the entry of that numeric id, else the
// first entry. The result is the entry's offset field.
std::optional<std::uint32_t> DirectoryEntry(const Image& img, std::uint64_t dir, long id) {
  std::uint32_t named = 0, ids = 0;
  if (!img.U16(dir + 12, named) || !img.U16(dir + 14, ids)) return std::nullopt;
  const std::uint32_t total = std::min<std::uint32_t>(named + ids, kMaxEntries);
  for (std::uint32_t i = 0; i < total; ++i) {
    const std::uint64_t entry = dir + 16 + std::uint64_t(i) * 8;
    std::uint32_t name = 0, offset = 0;
    if (!img.U32(entry, name) || !img.U32(entry + 4, offset)) return std::nullopt;
    if (id < 0) return offset;
    if (i >= named && !(name & 0x80000000u) && name == std::uint32_t(id)) return offset;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PeFileVersion> ReadPeFileVersion(const unsigned char* data, std::size_t size) {
  const Image img(data, data ? size : 0);
  std::uint32_t mz = 0, peAt = 0, peSig = 0, peSig2 = 0;
  if (!img.U16(0, mz) || mz != 0x5A4D || !img.U32(0x3C, peAt)) return std::nullopt;
  if (!img.U16(peAt, peSig) || !img.U16(std::uint64_t(peAt) + 2, peSig2) || peSig != 0x4550 ||
      peSig2 != 0)
    return std::nullopt;

  const std::uint64_t coff = std::uint64_t(peAt) + 4;
  std::uint32_t sectionCount = 0, optionalSize = 0, magic = 0;
  if (!img.U16(coff + 2, sectionCount) || !img.U16(coff + 16, optionalSize)) return std::nullopt;
  const std::uint64_t optional = coff + 20;
  if (!img.U16(optional, magic)) return std::nullopt;
  std::uint64_t dirCountAt, dirsAt;
  if (magic == 0x10B) {  // PE32
    dirCountAt = optional + 92;
    dirsAt = optional + 96;
  } else if (magic == 0x20B) {  // PE32+
    dirCountAt = optional + 108;
    dirsAt = optional + 112;
  } else {
    return std::nullopt;
  }
  std::uint32_t dirCount = 0, resourceRva = 0;
  if (!img.U32(dirCountAt, dirCount) || dirCount < 3) return std::nullopt;
  if (dirsAt + 3 * 8 > optional + optionalSize) return std::nullopt;
  if (!img.U32(dirsAt + 2 * 8, resourceRva) || resourceRva == 0) return std::nullopt;

  const std::uint64_t sections = optional + optionalSize;
  const int count = int(sectionCount);
  const auto root = FileOffset(img, sections, count, resourceRva);
  if (!root) return std::nullopt;

  // Type, then name, then language; the first two must be directories, the last a leaf.
  std::uint64_t dir = *root;
  std::optional<std::uint32_t> entry;
  for (int level = 0; level < 3; ++level) {
    entry = DirectoryEntry(img, dir, level == 0 ? long(kVersionType) : -1);
    if (!entry) return std::nullopt;
    const bool subdirectory = (*entry & 0x80000000u) != 0;
    if (subdirectory != (level < 2)) return std::nullopt;
    dir = *root + (*entry & 0x7FFFFFFFu);
  }
  std::uint32_t dataRva = 0, dataSize = 0;
  if (!img.U32(dir, dataRva) || !img.U32(dir + 4, dataSize)) return std::nullopt;
  const auto version = FileOffset(img, sections, count, dataRva);
  if (!version || !img.Fits(*version, dataSize)) return std::nullopt;

  // VS_VERSIONINFO: length, value length, type, the key "VS_VERSION_INFO" in UTF-16 with its
  // terminator, padding to 32 bits, then the fixed part.
  static const char16_t kKey[] = u"VS_VERSION_INFO";
  std::uint32_t valueLength = 0;
  if (dataSize < 6 || !img.U16(*version + 2, valueLength)) return std::nullopt;
  std::uint64_t at = *version + 6;
  for (std::size_t i = 0; i < sizeof(kKey) / sizeof(kKey[0]); ++i, at += 2) {
    std::uint32_t c = 0;
    if (!img.U16(at, c) || c != kKey[i]) return std::nullopt;
  }
  at = *version + ((at - *version + 3) & ~std::uint64_t(3));
  if (valueLength < 52 || at + 52 > *version + dataSize) return std::nullopt;
  std::uint32_t signature = 0, ms = 0, ls = 0;
  if (!img.U32(at, signature) || signature != kFixedInfoSignature || !img.U32(at + 8, ms) ||
      !img.U32(at + 12, ls))
    return std::nullopt;
  return PeFileVersion{quint16(ms >> 16), quint16(ms & 0xFFFF), quint16(ls >> 16),
                       quint16(ls & 0xFFFF)};
}

std::optional<PeFileVersion> ReadPeFileVersionOfFile(const QString& fileName) {
  if (!QFileInfo(fileName).isFile()) return std::nullopt;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly) || file.size() == 0) return std::nullopt;
  // Mapped rather than read: a library may be large and only a few pages are looked at.
  const uchar* data = file.map(0, file.size());
  if (!data) return std::nullopt;
  auto version = ReadPeFileVersion(data, std::size_t(file.size()));
  file.unmap(const_cast<uchar*>(data));
  return version;
}
