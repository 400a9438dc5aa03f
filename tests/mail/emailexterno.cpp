// Stands in for the suite's e-mail program: writes the arguments it got to the file named
// by QUENAR_EMAIL_ARGUMENTOS, one per record, each record ended by a NUL byte.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* destino = std::getenv("QUENAR_EMAIL_ARGUMENTOS");
  if (!destino) return 2;
  char temporario[4096];
  std::snprintf(temporario, sizeof temporario, "%s.tmp", destino);
  FILE* f = std::fopen(temporario, "wb");
  if (!f) return 3;
  for (int i = 1; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, f);
  std::fclose(f);
  return std::rename(temporario, destino) == 0 ? 0 : 4;
}
