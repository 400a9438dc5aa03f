#pragma once

#include <QByteArray>
#include <array>
#include <optional>

// A minimal Windows executable image: headers, one ".rsrc" section and, when a version is
// given, a version resource carrying it as the fixed file version. Without one the resource
// section holds an icon type only. Header-only, so the fuzz seeds use it too.
namespace PeImage {

inline void Put16(QByteArray& b, int at, quint32 v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char((v >> 8) & 0xFF);
}
inline void Put32(QByteArray& b, int at, quint32 v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

inline QByteArray Build(std::optional<std::array<quint16, 4>> version, bool pe32plus = false) {
  constexpr int kPe = 0x40, kRawResource = 0x200, kResourceRva = 0x1000;
  const int optionalSize = pe32plus ? 240 : 224;
  const int optional = kPe + 4 + 20;
  const int sectionTable = optional + optionalSize;

  // Resource section: root (type) -> name -> language -> data entry -> VS_VERSIONINFO.
  QByteArray rsrc(0x58 + 92, '\0');
  Put16(rsrc, 14, 1);                 // root: one id entry
  Put32(rsrc, 16, version ? 16 : 3);  // version type, or an icon type only
  Put32(rsrc, 20, 0x80000000u | 0x18);
  Put16(rsrc, 0x18 + 14, 1);  // name directory
  Put32(rsrc, 0x18 + 16, 1);
  Put32(rsrc, 0x18 + 20, 0x80000000u | 0x30);
  Put16(rsrc, 0x30 + 14, 1);  // language directory
  Put32(rsrc, 0x30 + 16, 0x0416);
  Put32(rsrc, 0x30 + 20, 0x48);            // a leaf: the data entry
  Put32(rsrc, 0x48, kResourceRva + 0x58);  // data entry: where and how long
  Put32(rsrc, 0x48 + 4, 92);
  const int vs = 0x58;
  Put16(rsrc, vs, 92);
  Put16(rsrc, vs + 2, 52);
  const char16_t key[] = u"VS_VERSION_INFO";
  for (int i = 0; i < 16; ++i) Put16(rsrc, vs + 6 + 2 * i, key[i]);
  const int fixed = vs + 40;
  Put32(rsrc, fixed, 0xFEEF04BD);
  Put32(rsrc, fixed + 4, 0x00010000);
  if (version) {
    const auto& v = *version;
    Put32(rsrc, fixed + 8, quint32(v[0]) << 16 | v[1]);
    Put32(rsrc, fixed + 12, quint32(v[2]) << 16 | v[3]);
  }

  QByteArray img(kRawResource + rsrc.size(), '\0');
  img[0] = 'M';
  img[1] = 'Z';
  Put32(img, 0x3C, kPe);
  img[kPe] = 'P';
  img[kPe + 1] = 'E';
  Put16(img, kPe + 4, pe32plus ? 0x8664 : 0x14C);  // machine
  Put16(img, kPe + 6, 1);                          // one section
  Put16(img, kPe + 20, quint32(optionalSize));
  Put16(img, kPe + 22, 0x0102);
  Put16(img, optional, pe32plus ? 0x20B : 0x10B);
  const int dirCount = optional + (pe32plus ? 108 : 92);
  Put32(img, dirCount, 16);
  Put32(img, dirCount + 4 + 2 * 8, kResourceRva);  // resource directory
  Put32(img, dirCount + 4 + 2 * 8 + 4, quint32(rsrc.size()));
  img.replace(sectionTable, 6, ".rsrc\0", 6);
  Put32(img, sectionTable + 8, quint32(rsrc.size()));  // virtual size
  Put32(img, sectionTable + 12, kResourceRva);
  Put32(img, sectionTable + 16, quint32(rsrc.size()));  // raw size
  Put32(img, sectionTable + 20, kRawResource);
  img.replace(kRawResource, rsrc.size(), rsrc);
  return img;
}

}  // namespace PeImage
