// The utilities' checks that ask Windows itself: COM and the registry.
#include <objbase.h>
#include <windows.h>

#include <QTest>
#include <string>
#include <thread>

#include "util/UGE_SISTEMA.h"

namespace {

const wchar_t* const kProgId = L"Software\\Classes\\Quenar.TesteUtil";
const wchar_t* const kExcel = L"Software\\Classes\\Excel.Application";
const wchar_t* const kClsid = L"{6B0F6D1E-3C51-4E57-9D43-0F8A53E1C0DE}";

void Gravar(const std::wstring& chave, const std::wstring& valor) {
  HKEY h = nullptr;
  QCOMPARE(RegCreateKeyExW(HKEY_CURRENT_USER, chave.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                           nullptr),
           LSTATUS(ERROR_SUCCESS));
  RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                 DWORD((valor.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(h);
}

void Apagar() {
  RegDeleteTreeW(HKEY_CURRENT_USER, kProgId);
  RegDeleteTreeW(HKEY_CURRENT_USER, kExcel);
  RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(L"Software\\Classes\\CLSID\\") + kClsid).c_str());
}

bool ExisteClasse(const wchar_t* chave) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, chave, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

}  // namespace

class TstUtilWindows : public QObject {
  Q_OBJECT

 private slots:
  void init() { Apagar(); }
  void cleanup() { Apagar(); }

  // A class found through its ProgID from a thread without COM and from one that has it in
  // another apartment; either thread keeps the state it had.
  void comNaThreadDeQuemPergunta() {
    Gravar(std::wstring(kProgId) + L"\\CLSID", kClsid);
    struct Resultado {
      bool registrada = false, desconhecida = true, ativa = true;
      HRESULT depois = E_FAIL;
    };
    const auto perguntar = [](bool mta) {
      Resultado r;
      std::thread t([&r, mta] {
        if (mta) CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        r.registrada = TUtil_Sistema::IsObjectAvailable(QStringLiteral("Quenar.TesteUtil"));
        r.desconhecida = TUtil_Sistema::IsObjectAvailable(QStringLiteral("Quenar.NaoExiste"));
        r.ativa = TUtil_Sistema::IsObjectActive(QStringLiteral("Quenar.TesteUtil"));
        // S_OK: the thread had no COM left; S_FALSE: it still has its own apartment.
        r.depois = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(r.depois)) CoUninitialize();
        if (mta) CoUninitialize();
      });
      t.join();
      return r;
    };
    for (const bool mta : {false, true}) {
      const Resultado r = perguntar(mta);
      QVERIFY2(r.registrada, mta ? "MTA" : "sem COM");
      QVERIFY(!r.desconhecida);
      QVERIFY(!r.ativa);  // registered, never started
      QCOMPARE(r.depois, mta ? S_FALSE : S_OK);
    }
  }

  // Installed means a ProgID whose class has a server; a ProgID left behind is not enough.
  void excelPeloRegistro_data() {
    QTest::addColumn<bool>("progId");
    QTest::addColumn<bool>("servidor");
    QTest::addColumn<bool>("instalado");
    QTest::newRow("nada") << false << false << false;
    QTest::newRow("ProgID sem servidor") << true << false << false;
    QTest::newRow("ProgID e servidor") << true << true << true;
  }
  void excelPeloRegistro() {
    if (ExisteClasse(L"Excel.Application")) QSKIP("Excel is installed on this machine");
    QFETCH(bool, progId);
    QFETCH(bool, servidor);
    QFETCH(bool, instalado);
    if (progId) Gravar(std::wstring(kExcel) + L"\\CLSID", kClsid);
    if (servidor)
      Gravar(std::wstring(L"Software\\Classes\\CLSID\\") + kClsid + L"\\LocalServer32",
             L"C:\\Office\\EXCEL.EXE /automation");
    QCOMPARE(TUtil_Sistema::Excel_Esta_Instalado(), instalado);
  }
};

QTEST_GUILESS_MAIN(TstUtilWindows)
#include "tst_util_windows.moc"
