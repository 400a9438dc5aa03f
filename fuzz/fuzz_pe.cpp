// libFuzzer target for the version reader of Windows executables: any bytes, no crash, no
// read outside them (AddressSanitizer watches).
#include <QByteArray>
#include <QFile>
#include <cstdint>
#include <cstdlib>

#include "PeImage.h"
#include "platform/PeVersion.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Seeds in the shapes a real file takes, written where the script asks.
  if (const char* dir = std::getenv("QUENAR_FUZZ_SEEDS")) {
    const auto write = [&](const char* name, const QByteArray& bytes) {
      QFile f(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
      if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    };
    write("seed-pe32", PeImage::Build(std::array<quint16, 4>{1, 2, 0, 15}));
    write("seed-pe32plus", PeImage::Build(std::array<quint16, 4>{10, 0, 3, 7}, true));
    write("seed-noversion", PeImage::Build(std::nullopt));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Copied so that the buffer ends exactly where the input does.
  QByteArray copy(reinterpret_cast<const char*>(data), qsizetype(size));
  (void)ReadPeFileVersion(reinterpret_cast<const unsigned char*>(copy.constData()), size);
  return 0;
}
