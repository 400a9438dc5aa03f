/*
 * Finds and loads the Firebird client library at run time and hands out its master interface.
 * DefaultCandidates lists the places to try. LoadFrom tries them in order through Open and stops
 * at the first whose fb_get_master_interface returns a master, writing one line for each place
 * that failed into the final message. Process runs that search once per process through a
 * function-local static, so Load and Master share its single result, success or failure, and no
 * later call searches again. On Windows the registry and the PE header are read to say why a place
 * failed; elsewhere dlerror's text is used.
 */
#include "platform/firebird/FbClient.h"

#include <firebird/Interface.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <string>

#include "platform/firebird/FbError.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

using namespace Qt::StringLiterals;

namespace FbClient {

namespace {

using MasterFn = Firebird::IMaster*(ISC_EXPORT*)();

// The folder of the running executable; works before any application object exists.
QString ProgramFolder() {
#ifdef Q_OS_WIN
  // Starts at MAX_PATH and doubles while the result fills the buffer. A path that is cut short
  // comes back with exactly the buffer's size, so n equal to the size means the buffer was too
  // small.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return QFileInfo(QString::fromStdWString(buffer)).absolutePath();
#else
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink does not add a terminator, so the length it returns sizes the byte array. A failure
  // gives an empty folder, and DefaultCandidates then leaves out the place beside the program.
  if (n <= 0) return {};
  return QFileInfo(QFile::decodeName(QByteArray(buffer, n))).absolutePath();
#endif
}

#ifdef Q_OS_WIN
QString SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  // FormatMessageW allocates the text itself and LocalFree frees it. The trailing line break of
  // the system text is trimmed off.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  QString out = n ? QString::fromWCharArray(text, int(n)).trimmed() : QString();
  LocalFree(text);
  return out;
}

// A 32-bit client, the usual mistake beside a 64-bit program: the machine in the PE header.
bool Is32Bit(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray dos = f.read(0x40);
  if (dos.size() < 0x40 || !dos.startsWith("MZ")) return false;
  const auto at = [&dos](int i) { return quint32(quint8(dos[i])); };
  // The 32-bit little-endian offset of the PE header is at 0x3C in the DOS header. The header must
  // begin with 'PE' and two zero bytes, followed by the machine field 0x014C stored low byte
  // first. Any failure to read answers false, and the generic load error is reported instead.
  const quint32 pe = at(0x3C) | at(0x3D) << 8 | at(0x3E) << 16 | at(0x3F) << 24;
  if (!f.seek(pe)) return false;
  const QByteArray head = f.read(6);
  return head.size() == 6 && head.startsWith(QByteArray("PE\0\0", 4)) && quint8(head[4]) == 0x4C &&
         quint8(head[5]) == 0x01;  // IMAGE_FILE_MACHINE_I386
}

// The install folder of the default Firebird instance, or why there is none.
Candidate RegisteredInstance() {
  // The path stays empty unless a non-empty registered folder fills it. Otherwise the reason is
  // set, and LoadFrom reports this place without trying to load it.
  Candidate c{u"pasta da instância padrão do Firebird (registro do Windows)"_s, {}, {}};
  const wchar_t* key = L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances";
  DWORD size = 0;
  // The first call only asks for the size in bytes, terminator included, so a size of one wchar_t
  // or less is an empty string.
  LSTATUS rc = RegGetValueW(HKEY_LOCAL_MACHINE, key, L"DefaultInstance", RRF_RT_REG_SZ, nullptr,
                            nullptr, &size);
  if (rc == ERROR_SUCCESS && size > sizeof(wchar_t)) {
    std::wstring folder(size / sizeof(wchar_t), L'\0');
    rc = RegGetValueW(HKEY_LOCAL_MACHINE, key, L"DefaultInstance", RRF_RT_REG_SZ, nullptr,
                      folder.data(), &size);
    if (rc == ERROR_SUCCESS) {
      // The size counts the terminating null, so the text is cut at the first null.
      folder.resize(wcsnlen(folder.c_str(), folder.size()));
      const QString path = QDir::cleanPath(QString::fromStdWString(folder).trimmed());
      if (!path.isEmpty()) {
        c.path = QDir::toNativeSeparators(QDir(path).filePath(FileName()));
        return c;
      }
    }
  }
  c.reason = u"nenhuma instância registrada"_s;
  return c;
}
#endif

// Loads one candidate: the library's entry point, or why not.
MasterFn Open(const Candidate& c, QString& reason) {
  // A name with no separator is left to the system's library search. It gets no existence check,
  // and its failure reads as not found.
  const bool bare = !c.path.contains(u'/') && !c.path.contains(u'\\');
  if (!bare && !QFileInfo::exists(c.path)) {
    reason = u"não existe"_s;
    return nullptr;
  }
#ifdef Q_OS_WIN
  const std::wstring name = QDir::toNativeSeparators(c.path).toStdWString();
  // A full path: the client's own run-time DLLs are taken from its folder.
  HMODULE lib = bare ? LoadLibraryW(name.c_str())
                     : LoadLibraryExW(name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!lib) {
    const DWORD code = GetLastError();
    // The error code is turned into a reason: not found for a bare name, a 32-bit library when the
    // PE header says so, and otherwise the code with the system's text.
    if (bare && (code == ERROR_MOD_NOT_FOUND || code == ERROR_FILE_NOT_FOUND))
      reason = u"não encontrado"_s;
    else if (code == ERROR_BAD_EXE_FORMAT && Is32Bit(c.path))
      reason = u"não pôde ser carregado: é de 32 bits, e este programa é de 64 bits"_s;
    else
      reason = u"não pôde ser carregado (erro %1: %2)"_s.arg(code).arg(SystemMessage(code));
    return nullptr;
  }
  // Through void(*)(): GetProcAddress's type says nothing about the function's own.
  auto fn = reinterpret_cast<MasterFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(lib, "fb_get_master_interface")));
#else
  // RTLD_NOW resolves every symbol at load time, so a library with missing dependencies fails here
  // with dlerror's text.
  void* lib = ::dlopen(QFile::encodeName(c.path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = ::dlerror();
    reason = bare ? u"não encontrado"_s
                  : u"não pôde ser carregado (%1)"_s.arg(QString::fromLocal8Bit(why ? why : ""));
    return nullptr;
  }
  auto fn = reinterpret_cast<MasterFn>(::dlsym(lib, "fb_get_master_interface"));
#endif
  // A library without the entry point is unloaded again, and the reason names the missing
  // function.
  if (!fn) {
    reason = u"não é o cliente do Firebird 3 ou posterior (não tem fb_get_master_interface)"_s;
#ifdef Q_OS_WIN
    FreeLibrary(lib);
#else
    ::dlclose(lib);
#endif
  }
  return fn;
}

}  // namespace

QString FileName() {
#ifdef Q_OS_WIN
  return u"fbclient.dll"_s;
#else
  return u"libfbclient.so.2"_s;
#endif
}

std::vector<Candidate> DefaultCandidates() {
  std::vector<Candidate> out;
  const QString folder = ProgramFolder();
  // The order matters because LoadFrom takes the first place that works. A client beside the
  // program wins over the registered instance, and that wins over the system's search.
  if (!folder.isEmpty())
    out.push_back({u"ao lado do programa"_s,
                   QDir::toNativeSeparators(QDir(folder).filePath(FileName())),
                   {}});
#ifdef Q_OS_WIN
  out.push_back(RegisteredInstance());
#endif
  out.push_back({u"caminho de busca do sistema"_s, FileName(), {}});
  return out;
}

LoadResult LoadFrom(const std::vector<Candidate>& candidates) {
  QStringList tried;
  for (const Candidate& c : candidates) {
    QString reason = c.reason;
    // A candidate that arrives with a reason already set is listed without any attempt to load it.
    if (reason.isEmpty()) {
      if (const MasterFn fn = Open(c, reason)) {
        // A library whose entry point returns null also counts as a failure, and the search moves
        // on to the next place.
        if (Firebird::IMaster* master = fn()) return {master, {}};
        reason = u"fb_get_master_interface não respondeu"_s;
      }
    }
    const bool bare = !c.path.contains(u'/') && !c.path.contains(u'\\');
    // Bare names and empty paths are listed without a path, since the description already says
    // where the library was looked for.
    tried << (c.path.isEmpty() || bare ? u"- %1: %2"_s.arg(c.description, reason)
                                       : u"- %1: %2 (%3)"_s.arg(c.description, c.path, reason));
  }
  return {nullptr,
          u"O cliente do Firebird (%1) não foi encontrado: sem ele o programa não acessa o "
          "banco de dados.\n\nLocais procurados:\n%2\n\nInstale o cliente do Firebird (versão 3 ou "
          "posterior, 64 bits) nesta estação e execute o programa novamente."_s.arg(
              FileName(), tried.join(u'\n'))};
}

namespace {

const LoadResult& Process() {
  // Initialization of a function-local static runs once and is thread-safe since C++11, so
  // concurrent first calls search once and all see the same result.
  static const LoadResult result = LoadFrom(DefaultCandidates());
  return result;
}

}  // namespace

// Empty text means the client loaded.
QString Load() { return Process().error; }

Firebird::IMaster* Master() {
  const LoadResult& r = Process();
  // Each call without a client throws again with the same stored message.
  if (!r.master) throw EFirebirdError(r.error);
  return r.master;
}

}  // namespace FbClient
