// The utilities' checks that ask Windows itself: COM and the registry.
#include <objbase.h>
#include <windows.h>

#include <QTest>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "util/UGE_SISTEMA.h"

namespace {

const wchar_t* const kProgId = L"Quenar.TesteUtil";
const wchar_t* const kExcel = L"Excel.Application";
const wchar_t* const kClsid = L"{6B0F6D1E-3C51-4E57-9D43-0F8A53E1C0DE}";

// The classes' keys this test wrote, removed again after each case; a key that was there
// before (an installed Excel) is never written, so never removed.
std::vector<std::wstring> g_escritas;

// Written where Windows registers classes (new keys under HKCR go to HKLM's
// Software\Classes). False where that takes rights the test does not have.
bool Gravar(const std::wstring& raiz, const std::wstring& subchave, const std::wstring& valor) {
  HKEY h = nullptr;
  const std::wstring chave = raiz + L"\\" + subchave;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, chave.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                      nullptr) != ERROR_SUCCESS)
    return false;
  g_escritas.push_back(raiz);
  RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                 DWORD((valor.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(h);
  return true;
}

void Apagar() {
  for (const std::wstring& raiz : g_escritas) RegDeleteTreeW(HKEY_CLASSES_ROOT, raiz.c_str());
  g_escritas.clear();
}

// The least a COM object is, living on the creator's stack.
class Objeto : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** saida) override {
    if (!IsEqualIID(iid, IID_IUnknown)) {
      *saida = nullptr;
      return E_NOINTERFACE;
    }
    *saida = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override { return ULONG(InterlockedDecrement(&refs_)); }

 private:
  LONG refs_ = 1;
};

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
  void cleanup() { Apagar(); }

  // A class found through its ProgID from a thread without COM and from one that has it in
  // another apartment; either thread keeps the state it had.
  void comNaThreadDeQuemPergunta() {
    if (ExisteClasse(kProgId)) QSKIP("a class of that name is registered here");
    if (!Gravar(kProgId, L"CLSID", kClsid)) QSKIP("classes cannot be registered here");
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

  // A running object is seen from a thread that had no COM: asking needs COM on that thread.
  void objetoEmExecucao() {
    if (ExisteClasse(kProgId)) QSKIP("a class of that name is registered here");
    if (!Gravar(kProgId, L"CLSID", kClsid)) QSKIP("classes cannot be registered here");
    CLSID clsid{};
    QCOMPARE(CLSIDFromString(kClsid, &clsid), S_OK);
    Objeto objeto;
    std::latch registrado(1), perguntado(1);
    HRESULT registro = E_FAIL;
    std::thread dono([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      DWORD cookie = 0;
      registro = RegisterActiveObject(&objeto, clsid, ACTIVEOBJECT_STRONG, &cookie);
      registrado.count_down();
      perguntado.wait();
      if (SUCCEEDED(registro)) RevokeActiveObject(cookie, nullptr);
      CoUninitialize();
    });
    registrado.wait();
    bool ativo = false;
    std::thread([&ativo] {
      ativo = TUtil_Sistema::IsObjectActive(QStringLiteral("Quenar.TesteUtil"));
    }).join();
    perguntado.count_down();
    dono.join();
    QCOMPARE(registro, S_OK);
    QVERIFY(ativo);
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
    if ((progId && !Gravar(kExcel, L"CLSID", kClsid)) ||
        (servidor && !Gravar(std::wstring(L"CLSID\\") + kClsid, L"LocalServer32",
                             L"C:\\Office\\EXCEL.EXE /automation")))
      QSKIP("classes cannot be registered here");
    QCOMPARE(TUtil_Sistema::Excel_Esta_Instalado(), instalado);
  }
};

QTEST_GUILESS_MAIN(TstUtilWindows)
#include "tst_util_windows.moc"
