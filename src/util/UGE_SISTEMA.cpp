/*
 * Gathers the application's system utilities into one shared TUtil_Sistema, created on first use.
 * It covers closing datasets, the machine's clock and date-format settings, focus and enabling
 * across a window's components, COM and registry probes on Windows, small run-time input dialogs,
 * CSV export of a TClientDataSet, grid sorting and key positioning, and starting programs. The
 * component walk (Colocados, ForEachComponent) treats only Qt's page containers and plain panels
 * as containers, so compound controls count as one component. The input dialogs share
 * CaixaEntrada, which sizes everything in average-character units from ValorMedioCaractere through
 * MulDiv.
 */
#include "util/UGE_SISTEMA.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMetaObject>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStringList>
#include <QTabWidget>
#include <QToolBox>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/IniFileWriter.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/PeVersion.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/Win1252.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetTableModel.h"
#include "platform/firebird/FbDatabase.h"

#ifdef Q_OS_WIN
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>
#else
#include <time.h>
#include <unistd.h>
#endif

namespace {

// The instance lives in a function-local static, so Util_Sistema can create it lazily and
// Util_Sistema_Existe can test it without creating it.
std::unique_ptr<TUtil_Sistema>& Shared() {
  static std::unique_ptr<TUtil_Sistema> shared;
  return shared;
}

// The first of Qt's own classes ("Q" and a capital) in a widget's ancestry, past the
// system's classes derived from it.
const QMetaObject* ClasseQt(const QWidget* w) {
  // The walk starts at the most derived class and climbs. For example, a form class derived from
  // QDialog stops at QDialog. A chain with no such name ends at the root class.
  const QMetaObject* mo = w->metaObject();
  for (; mo->superClass(); mo = mo->superClass()) {
    const char* nome = mo->className();
    if (nome[0] == 'Q' && nome[1] >= 'A' && nome[1] <= 'Z') break;
  }
  return mo;
}

// What a window placed inside w: the pages of Qt's page containers, the contents of a
// scroll area, the children of a plain panel, frame or group box. Any other widget is a
// control whose children are its own parts (scroll bars, header views, corner buttons, an
// editable combo's edit, a tab bar's buttons): nothing of it is a component.
QList<QWidget*> Colocados(QWidget* w) {
  QList<QWidget*> colocados;
  // Works for any container exposing count() and widget(i), which holds for all four page
  // containers below.
  const auto paginas = [&colocados](auto* recipiente) {
    for (int i = 0; i < recipiente->count(); ++i) colocados << recipiente->widget(i);
  };
  if (auto* abas = qobject_cast<QTabWidget*>(w)) {
    paginas(abas);
  } else if (auto* pilha = qobject_cast<QStackedWidget*>(w)) {
    paginas(pilha);
  } else if (auto* caixa = qobject_cast<QToolBox*>(w)) {
    paginas(caixa);
  } else if (auto* divisor = qobject_cast<QSplitter*>(w)) {
    paginas(divisor);
  } else if (auto* rolagem = qobject_cast<QScrollArea*>(w)) {
    if (rolagem->widget()) colocados << rolagem->widget();
  } else {
    const QMetaObject* qt = ClasseQt(w);
    // The comparison is by exact meta object, so a QFrame subclass such as QLabel resolves to its
    // own class and is not opened.
    if (qt == &QWidget::staticMetaObject || qt == &QFrame::staticMetaObject ||
        qt == &QGroupBox::staticMetaObject || qt == &QDialog::staticMetaObject ||
        qt == &QMainWindow::staticMetaObject) {
      // Children named with the "qt_" prefix are Qt's internal parts and are skipped.
      for (QObject* filho : w->children())
        if (auto* fw = qobject_cast<QWidget*>(filho);
            fw && !fw->objectName().startsWith(QLatin1String("qt_")))
          colocados << fw;
    }
  }
  // Null pages and widgets that are windows of their own, such as dialogs parented to a form, are
  // dropped, so the walk never leaves the window.
  colocados.removeIf([](const QWidget* c) { return !c || c->isWindow(); });
  return colocados;
}

// The components of a window: the controls it placed, at any depth of containers.
void ForEachComponent(QWidget* owner, const std::function<void(QWidget*)>& fn) {
  // Pre-order: fn sees a container before the components inside it, at every depth.
  for (QWidget* w : Colocados(owner)) {
    fn(w);
    ForEachComponent(w, fn);
  }
}

// Visible and enabled up to its window: what it takes to receive the focus at all.
bool Focusable(const QWidget* w) { return w->isVisible() && w->isEnabled(); }

// The lines are joined with CR LF for the message box.
QString FormatoDataIncorreto() {
  return QStringList{
      QStringLiteral("O Formato da Data configurada no Sistema Operacional está incorreta!"),
      QStringLiteral("Para corrigir este problema siga os seguintes passos:"),
      QStringLiteral(" "),
      QStringLiteral("WINDOWS 95/98:"),
      QStringLiteral("1º Clique em Iniciar >Configurações >Painel de Controle >Configurações "
                     "regionais"),
      QStringLiteral("2º Clique na Aba \"Data\""),
      QStringLiteral("3º No Campo \"Estilo Data Abreviada\", digite: dd/mm/yyyy, e no Campo "
                     "\"Separador de Data\", digite: /"),
      QStringLiteral(" "),
      QStringLiteral("WINDOWS XP/2000/2003:"),
      QStringLiteral("1º Clique em Iniciar >Configurações >Painel de Controle >Opções Regionais "
                     "e de Idioma"),
      QStringLiteral("2º Clique no botão \"Personalizar\", depois clique na Aba \"Data\""),
      QStringLiteral("3º No Campo \"Formato de data Abreviada\", digite: dd/mm/yyyy, e no Campo "
                     "\"Separador de Data\", digite: /"),
  }
      .join(QStringLiteral("\r\n"));
}

}  // namespace

TUtil_Sistema& Util_Sistema() {
  auto& shared = Shared();
  if (!shared) shared = std::make_unique<TUtil_Sistema>();
  return *shared;
}

bool Util_Sistema_Existe() { return Shared() != nullptr; }

// Returns true only when the user answers yes.
bool TUtil_Sistema::questionDialog(const QString& mensagem) {
  return AskYesNo(mensagem, {QStringLiteral("Confirmação")});
}

void TUtil_Sistema::messageDialog(const QString& mensagem) {
  ShowBox(mensagem, BoxIcon::Warning, QStringLiteral("Mensagem"));
}

// Only direct children are closed; datasets nested deeper under other objects are left as they
// are.
void TUtil_Sistema::Fechar_DataSet(QObject* pDM) {
  if (!pDM) return;
  for (QObject* component : pDM->children()) {
    if (auto* query = qobject_cast<FbQuery*>(component)) query->Close();
    if (auto* cds = qobject_cast<TClientDataSet*>(component)) cds->Close();
  }
}

// Several codes share the Variant result; any code not listed gives TTipoInfo::Nenhum.
TTipoInfo TUtil_Sistema::Retornar_TypeInfo(int pTipoVariavel) {
  switch (pTipoVariavel) {
    case 0:
    case 1:
    case 9:
    case 10:
    case 12:
    case 72:
    case 257:
    case 4095:
    case 8192:
    case 16384:
      return TTipoInfo::Variant;
    case 2:
      return TTipoInfo::SmallInt;
    case 3:
      return TTipoInfo::Integer;
    case 4:
      return TTipoInfo::Single;
    case 5:
      return TTipoInfo::Double;
    case 6:
      return TTipoInfo::Currency;
    case 7:
      return TTipoInfo::Date;
    case 8:
      return TTipoInfo::OleVariant;
    case 11:
      return TTipoInfo::Boolean;
    case 13:
      return TTipoInfo::Time;
    case 16:
      return TTipoInfo::ShortInt;
    case 17:
      return TTipoInfo::Byte;
    case 18:
      return TTipoInfo::Word;
    case 19:
      return TTipoInfo::Cardinal;
    case 20:
      return TTipoInfo::Int64;
    case 21:
      return TTipoInfo::UInt64;
    case 256:
    case 258:
      return TTipoInfo::String;
    default:
      return TTipoInfo::Nenhum;
  }
}

void TUtil_Sistema::Alterar_Data_Hora_Windows(const QDateTime& pDataHora) {
  const QDate d = pDataHora.date();
  const QTime t = pDataHora.time();
  // An invalid date or time leaves the clock untouched. Milliseconds are never passed on.
  if (!d.isValid() || !t.isValid()) return;
#ifdef Q_OS_WIN
  SYSTEMTIME st{};
  st.wYear = WORD(d.year());
  st.wMonth = WORD(d.month());
  st.wDay = WORD(d.day());
  st.wHour = WORD(t.hour());
  st.wMinute = WORD(t.minute());
  st.wSecond = WORD(t.second());
  SetLocalTime(&st);  // a refusal is not reported
#else
  // Elsewhere the local wall time is converted to seconds since the epoch, with tv_nsec left at
  // zero.
  const QDateTime local(d, QTime(t.hour(), t.minute(), t.second(), 0), Qt::LocalTime);
  timespec ts{};
  ts.tv_sec = time_t(local.toSecsSinceEpoch());
  clock_settime(CLOCK_REALTIME, &ts);  // a refusal is not reported
#endif
}

void TUtil_Sistema::Acerta_Padrao_Data() {
  try {
    // The settings are copied, edited and installed by SetFormatSettings. Any exception on the way
    // is replaced by one carrying the support message.
    TFormatSettings fs = FormatSettings();
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    // The '/' of the format shows as the date separator, so that goes too.
    fs.DateSeparator = u'/';
    fs.DecimalSeparator = u',';
    fs.ThousandSeparator = u'.';
    // Both day lists start on Sunday.
    fs.ShortDayNames = {QStringLiteral("Dom"), QStringLiteral("Seg"), QStringLiteral("Ter"),
                        QStringLiteral("Qua"), QStringLiteral("Qui"), QStringLiteral("Sex"),
                        QStringLiteral("Sab")};
    fs.LongDayNames = {QStringLiteral("Domingo"),      QStringLiteral("Segunda Feira"),
                       QStringLiteral("Terça Feira"),  QStringLiteral("Quarta Feira"),
                       QStringLiteral("Quinta Feira"), QStringLiteral("Sexta Feira"),
                       QStringLiteral("Sábado")};
    fs.ShortMonthNames = {QStringLiteral("Jan"), QStringLiteral("Fev"), QStringLiteral("Mar"),
                          QStringLiteral("Abr"), QStringLiteral("Mai"), QStringLiteral("Jun"),
                          QStringLiteral("Jul"), QStringLiteral("Ago"), QStringLiteral("Set"),
                          QStringLiteral("Out"), QStringLiteral("Nov"), QStringLiteral("Dez")};
    fs.LongMonthNames = {
        QStringLiteral("Janeiro"), QStringLiteral("Fevereiro"), QStringLiteral("Março"),
        QStringLiteral("Abril"),   QStringLiteral("Maio"),      QStringLiteral("Junho"),
        QStringLiteral("Julho"),   QStringLiteral("Agosto"),    QStringLiteral("Setembro"),
        QStringLiteral("Outubro"), QStringLiteral("Novembro"),  QStringLiteral("Dezembro")};
    SetFormatSettings(fs);
  } catch (...) {
    throw Exception(QStringLiteral(
        "Não foi possível configurar o padrão de datas do windows. Contate o suporte !"));
  }
}

void TUtil_Sistema::VerificaFormatoData() {
  const QString hoje = DateToStr(Clock::Date());
  // Passes when today's date renders as two characters, '/', two characters, '/', four characters,
  // for example in the shape dd/mm/yyyy.
  if (hoje.size() == 10 && hoje.at(2) == u'/' && hoje.at(5) == u'/') return;
  // This is a reference, so the fix applies at once. The exception is still thrown to show the
  // instructions, and a later call passes the check.
  TFormatSettings& fs = FormatSettings();
  fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  // Without the separator the corrected format would still show hyphens or dots.
  fs.DateSeparator = u'/';
  throw Exception(FormatoDataIncorreto());
}

bool TUtil_Sistema::UsuarioAtual_TemPrivilegioAdministrador() {
#ifdef Q_OS_WIN
  // IsUserAnAdmin is resolved at run time; a missing library or function answers false. The
  // library is freed after the call.
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  if (!shell) return false;
  using IsUserAnAdminFn = BOOL(WINAPI*)();
  // Through void(*)(): GetProcAddress's type says nothing about the function's own.
  auto fn = reinterpret_cast<IsUserAnAdminFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(shell, "IsUserAnAdmin")));
  const bool admin = fn && fn();
  FreeLibrary(shell);
  return admin;
#else
  // Elsewhere only an effective uid of 0 counts as administrator.
  return geteuid() == 0;
#endif
}

bool TUtil_Sistema::SetarFoco(QWidget* Controle, bool Mudar_para_aba_pai) {
  if (!Controle) return false;
  if (Mudar_para_aba_pai) {
    // A tab page's parent is the QTabWidget's internal QStackedWidget, so the tab widget is the
    // grandparent. The innermost tab holding the control is chosen, and it is made current only if
    // that tab is visible.
    for (QWidget* w = Controle->parentWidget(); w; w = w->parentWidget()) {
      auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
      auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
      const int index = tabs ? tabs->indexOf(w) : -1;
      if (index < 0) continue;
      if (tabs->isTabVisible(index)) tabs->setCurrentIndex(index);
      break;
    }
  }
  // isHidden catches an explicit hide, and Focusable catches a hidden ancestor or a disabled one.
  // Switching the tab first is what lets a control on a background page pass.
  if (Controle->isHidden() || !Focusable(Controle) || Controle->focusPolicy() == Qt::NoFocus)
    return false;
  if (QWidget* parent = Controle->parentWidget(); parent && !Focusable(parent)) return false;

  Controle->setFocus(Qt::OtherFocusReason);
  // The focus proxy chain is followed, because setFocus lands on the last proxy.
  QWidget* target = Controle;
  while (target->focusProxy()) target = target->focusProxy();
  // In a window that is not active yet the focus waits there until it is activated.
  return target->hasFocus() || Controle->window()->focusWidget() == target;
}

bool TUtil_Sistema::PressButton(QObject* button) {
  auto* b = qobject_cast<QPushButton*>(button);
  // Only an enabled QPushButton that can take the focus is clicked. click() emits clicked before
  // this returns.
  if (!b || !b->isEnabled() || !SetarFoco(b, false)) return false;
  b->click();
  return true;
}

void TUtil_Sistema::HabilitaControles(QWidget* Objeto, bool Opcao) {
  if (!Objeto) return;
  // Windowed controls only: a label is drawn on its parent and keeps its state.
  ForEachComponent(Objeto, [Opcao](QWidget* w) {
    if (!qobject_cast<QLabel*>(w)) w->setEnabled(Opcao);
  });
}

void TUtil_Sistema::DesabilitaControlesComTag(QWidget* parent, int tagNumber, bool action) {
  if (!parent) return;
  ForEachComponent(parent, [&](QWidget* w) {
    // A component without a "Tag" property reads as 0, so tagNumber 0 also matches every untagged
    // component.
    if (w->property("Tag").toInt() == tagNumber) w->setEnabled(action);
  });
}

void TUtil_Sistema::Fechar_Form(QWidget* pForm) {
  if (!pForm) return;
  // Queued, so the form closes after control returns to the event loop, even when called from the
  // form's own handler.
  QMetaObject::invokeMethod(pForm, &QWidget::close, Qt::QueuedConnection);
}

bool TUtil_Sistema::IsDebugMode() {
#ifdef Q_OS_WIN
  return IsDebuggerPresent() != FALSE;
#else
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  // A /proc file reports size 0, so atEnd() holds before the first read: read it whole.
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("TracerPid:")) return line.mid(10).trimmed().toLongLong() != 0;
  return false;
#endif
}

#ifdef Q_OS_WIN
namespace {

// COM for the calling thread while the object lives. A thread that already has it, in
// whichever apartment, keeps it as it was.
class ComDaThread {
 public:
  // CoUninitialize is called only when this object's CoInitializeEx succeeded, so a thread already
  // in another apartment is left as it was.
  ComDaThread() : proprio_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComDaThread() {
    if (proprio_) CoUninitialize();
  }
  ComDaThread(const ComDaThread&) = delete;
  ComDaThread& operator=(const ComDaThread&) = delete;

 private:
  bool proprio_;  // S_OK and S_FALSE both take a reference to give back
};

// The default value of a key of HKEY_CLASSES_ROOT in the given registry view.
std::optional<std::wstring> ValorClasse(const std::wstring& chave, REGSAM visao) {
  // Returns nullopt when the key cannot be opened. It returns an empty string when the key exists
  // but its default value cannot be read as REG_SZ within 256 characters. Excel_Esta_Instalado
  // relies on that difference.
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, chave.c_str(), 0, KEY_QUERY_VALUE | visao, &h) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::wstring valor(256, L'\0');
  // RegGetValueW takes the buffer size in bytes, not characters.
  DWORD tamanho = DWORD(valor.size() * sizeof(wchar_t));
  const LSTATUS rc =
      RegGetValueW(h, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, valor.data(), &tamanho);
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS) return std::wstring();
  // The returned size counts the terminator, so the text is cut at the first null instead.
  valor.resize(wcsnlen(valor.c_str(), valor.size()));
  return valor;
}

}  // namespace
#endif

bool TUtil_Sistema::IsObjectAvailable(const QString& ClassName) {
#ifdef Q_OS_WIN
  const ComDaThread com;
  CLSID clsid;
  // On Windows, QString's UTF-16 code units match wchar_t, so the cast passes the ProgID as is.
  // The answer is only whether the ProgID maps to a CLSID.
  return SUCCEEDED(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(ClassName.utf16()), &clsid));
#else
  Q_UNUSED(ClassName);
  return false;  // no COM here
#endif
}

bool TUtil_Sistema::IsObjectActive(const QString& ClassName) {
#ifdef Q_OS_WIN
  const ComDaThread com;
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(ClassName.utf16()), &clsid))) return false;
  IUnknown* unknown = nullptr;
  // Looks only for an instance registered as active; the reference obtained is released at once.
  if (FAILED(GetActiveObject(clsid, nullptr, &unknown)) || !unknown) return false;
  unknown->Release();
  return true;
#else
  Q_UNUSED(ClassName);
  return false;
#endif
}

bool TUtil_Sistema::Excel_Esta_Instalado() {
#ifdef Q_OS_WIN
  // Read from the registry, without starting COM: the ProgID names a class that has a
  // server. A 32-bit Excel registers its class in the 32-bit view, so both views count.
  const auto clsid = ValorClasse(L"Excel.Application\\CLSID", 0);
  // A missing key and an unreadable CLSID both count as not installed.
  if (!clsid || clsid->empty()) return false;
  const std::wstring servidor = L"CLSID\\" + *clsid + L"\\LocalServer32";
  // The key only has to exist in either view; its value, even an empty one, is not checked.
  return ValorClasse(servidor, KEY_WOW64_64KEY) || ValorClasse(servidor, KEY_WOW64_32KEY);
#else
  return false;  // no Excel here
#endif
}

// ---- run-time dialogs

QSize ValorMedioCaractere(const QFont& font) {
  static const QString kLetras =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const QFontMetrics fm(font);
  // The width is the average over the 52 letters, by integer division. For example, letters
  // spanning 364 pixels give 7. The height is the full line height.
  return QSize(fm.horizontalAdvance(kLetras) / 52, fm.height());
}

namespace {

// n * numerator / denominator rounded to the nearest integer, halves away from zero.
int MulDiv(int number, int numerator, int denominator) {
  // Example: MulDiv(7, 10, 4) gives product 70 and (70 + 2) / 4 = 18, so 17.5 rounds to 18.
  // MulDiv(-7, 10, 4) gives -18. A zero denominator yields -1.
  if (denominator == 0) return -1;
  const qint64 product = qint64(number) * numerator;
  const qint64 d = denominator < 0 ? -qint64(denominator) : qint64(denominator);
  const qint64 q = ((product < 0 ? -product : product) + d / 2) / d;
  return int((product < 0) != (denominator < 0) ? -q : q);
}

QString TextoBotaoPadrao(QDialogButtonBox::StandardButton which) {
  // A throwaway button box supplies the standard button's text in the application's language.
  QDialogButtonBox box(which);
  return box.button(which)->text();
}

// The digit filter of a numbers-only text dialog, on the edit's key presses.
class FiltroNumerico : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only key presses are filtered; every other event reaches the edit.
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Escape:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        return false;  // the dialog's keys, never typed
      default:
        break;
    }
    QChar c;
    if (key->key() == Qt::Key_Backspace)
      c = QChar(u'\b');
    else if (!key->text().isEmpty())
      c = key->text().at(0);
    else
      return false;  // keys that type nothing (Delete, arrows) are not filtered
    // EditKeyPress may change c. For example, '5' stays, while 'a' becomes the null character.
    TUtil_Sistema::EditKeyPress(watched, c);
    // Returning true swallows the key before the edit sees it.
    return c.isNull();
  }
};

// The form every run-time dialog shares: caption, prompt, one input control, OK and Cancel,
// laid out in average-character units.
class CaixaEntrada {
 public:
  // The active window is the parent, so the dialog is modal over it.
  CaixaEntrada(const QString& caption, const QString& prompt)
      : form_(QApplication::activeWindow(),
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    form_.setWindowTitle(caption);
    m_ = ValorMedioCaractere(form_.font());
    label_ = new QLabel(prompt, &form_);
    label_->setObjectName(QStringLiteral("Prompt"));
    label_->setWordWrap(true);
    // The very tall box lets the prompt wrap at X(164) and report the height it needs.
    const QRect fits = label_->fontMetrics().boundingRect(QRect(0, 0, X(164), 1 << 20),
                                                          Qt::TextWordWrap | Qt::AlignLeft, prompt);
    label_->setGeometry(X(8), Y(8), fits.width(), fits.height());
  }

  QDialog& Form() { return form_; }
  // X counts quarter characters and Y eighths of a line. With m_ of 7 by 16, X(164) = 287 and
  // Y(14) = 28.
  int X(int n) const { return MulDiv(n, m_.width(), 4); }
  int Y(int n) const { return MulDiv(n, m_.height(), 8); }

  // Places the input control under the prompt, the buttons under it, and runs the dialog.
  bool Executar(QWidget* input) {
    // QRect::bottom() is one less than top plus height, hence the +1 before the 5-pixel gap.
    const int inputTop = label_->geometry().bottom() + 1 + 5;
    input->setGeometry(X(8), inputTop, X(164), input->sizeHint().height());
    const int buttonTop = inputTop + input->height() + 15;
    auto* ok = new QPushButton(TextoBotaoPadrao(QDialogButtonBox::Ok), &form_);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(X(38), buttonTop, X(50), Y(14));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &form_, &QDialog::accept);
    auto* cancel = new QPushButton(TextoBotaoPadrao(QDialogButtonBox::Cancel), &form_);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setGeometry(X(92), buttonTop, X(50), Y(14));
    QObject::connect(cancel, &QPushButton::clicked, &form_, &QDialog::reject);
    // The width is fixed at X(180), and the height ends 13 pixels below the buttons.
    form_.setFixedSize(X(180), cancel->geometry().bottom() + 1 + 13);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      // The dialog is centred on the primary screen's available area, not over its parent.
      form_.move(area.center() - QPoint(form_.width() / 2, form_.height() / 2));
    }
    // The focus is set before exec, so the dialog opens with the preselected text in the input.
    input->setFocus();
    return form_.exec() == QDialog::Accepted;
  }

 private:
  QDialog form_;
  QSize m_;
  QLabel* label_;
};

// The short date format in Qt's letters, for a date edit.
QString FormatoQtDaData() {
  const TFormatSettings& fs = FormatSettings();
  QString out;
  for (const QChar c : fs.ShortDateFormat) {
    // Letters are matched case-insensitively. 'm' becomes Qt's 'M' because Qt's lowercase 'm'
    // means minutes.
    const char16_t u = c.toLower().unicode();
    if (u == u'd')
      out += u'd';
    else if (u == u'm')
      out += u'M';
    else if (u == u'y')
      out += u'y';
    else if (c == u'/')
      out += QStringLiteral("'") + fs.DateSeparator + u'\'';
    else
      out += QStringLiteral("'") + c + u'\'';
  }
  return out;
}

}  // namespace

QString TUtil_Sistema::InputBoxTexto(const QString& ACaption, const QString& APrompt,
                                     const QString& Value, int maxWidth, bool somenteNumeros) {
  CaixaEntrada caixa(ACaption, APrompt);
  auto* edit = new QLineEdit(&caixa.Form());
  edit->setObjectName(QStringLiteral("Edit"));
  // A maxWidth below 1 falls back to 255 characters.
  edit->setMaxLength(maxWidth >= 1 ? maxWidth : 255);
  edit->setText(Value);
  // The filter is parented to the edit, so it is deleted with the dialog.
  if (somenteNumeros) edit->installEventFilter(new FiltroNumerico(edit));
  edit->selectAll();
  // Cancel returns an empty string, the same as accepting an empty text.
  return caixa.Executar(edit) ? edit->text() : QString();
}

QDateTime TUtil_Sistema::InputBoxData(const QString& ACaption, const QString& APrompt,
                                      const QDateTime& Value) {
  CaixaEntrada caixa(ACaption, APrompt);
  auto* edit = new QDateEdit(&caixa.Form());
  edit->setObjectName(QStringLiteral("Edit"));
  edit->setCalendarPopup(true);
  edit->setDisplayFormat(FormatoQtDaData());
  // An invalid Value starts the edit at today's date.
  edit->setDate(Value.isValid() ? Value.date() : Clock::Date());
  edit->selectAll();
  if (!caixa.Executar(edit)) return {};
  // Only the date is kept, at midnight; cancel gives an invalid QDateTime.
  return Clock::WallClock(edit->date(), QTime(0, 0));
}

QString TUtil_Sistema::InputBoxCombo(const QString& ACaption, const QString& APrompt,
                                     const QStringList& Opcoes, int indiceOpcaoPadrao,
                                     bool permiteNovaOpcao) {
  CaixaEntrada caixa(ACaption, APrompt);
  auto* combo = new QComboBox(&caixa.Form());
  combo->setObjectName(QStringLiteral("Combo"));
  combo->setEditable(permiteNovaOpcao);
  combo->addItems(Opcoes);
  // An index outside Opcoes leaves nothing selected.
  combo->setCurrentIndex(
      indiceOpcaoPadrao >= 0 && indiceOpcaoPadrao < Opcoes.size() ? indiceOpcaoPadrao : -1);
  if (combo->lineEdit()) combo->lineEdit()->selectAll();
  // When new options are allowed, the typed text is returned even if it matches no option.
  return caixa.Executar(combo) ? combo->currentText() : QString();
}

void TUtil_Sistema::EditKeyPress(QObject* Sender, QChar& Key) {
  Q_UNUSED(Sender);
  // Only digits and ',' survive; anything else becomes the null character, which FiltroNumerico
  // takes as a key to swallow.
  if (!((Key >= u'0' && Key <= u'9') || Key == u',')) Key = QChar(u'\0');
}

// ---- CSV export

namespace {

// These types are the ones whose text follows a DisplayFormat.
bool CampoFormatado(TFieldType type) {
  switch (type) {
    case TFieldType::SmallInt:
    case TFieldType::Integer:
    case TFieldType::LargeInt:
    case TFieldType::Float:
    case TFieldType::BCD:
    case TFieldType::Date:
    case TFieldType::Time:
    case TFieldType::DateTime:
      return true;
    default:
      return false;
  }
}

QString TextoCelula(const TField& f) {
  // The display text is used only when such a type has a non-blank DisplayFormat; otherwise the
  // raw value's string is used.
  const bool formatado = CampoFormatado(f.DataType()) && !f.DisplayFormat().trimmed().isEmpty();
  QString t = Trim(formatado ? f.DisplayText() : f.AsString());
  // ';' is the column separator and cells are not quoted, so it is replaced. For example, "a;b" is
  // written as "a-b".
  t.replace(u';', u'-');
  return t;
}

// The line in Windows-1252; a character it cannot hold names its place.
QByteArray LinhaCsv(const QStringList& cells, const QStringList& fields, const QString& where) {
  // Each whole cell is checked first; only a failing cell is scanned for its first unencodable
  // character.
  for (qsizetype i = 0; i < cells.size(); ++i) {
    if (Win1252::CanEncode(cells[i])) continue;
    for (const QChar c : cells[i]) {
      if (Win1252::CanEncode(QString(c))) continue;
      // The code is shown in hexadecimal, padded to four digits: 0xA gives "000A".
      const QString codigo = QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
      throw Exception(QStringLiteral("Não foi possível gerar o arquivo CSV: %1, campo %2, contém "
                                     "o caractere \"%3\" (U+%4), que o arquivo não comporta.")
                          .arg(where, fields[i], QString(c), codigo));
    }
  }
  return Win1252::Encode(cells.join(u';')) + "\r\n";
}

// Cursor and views as they were, whatever happens in between.
class RestauraExportacao {
 public:
  explicit RestauraExportacao(TClientDataSet* ds) : ds_(ds) {
    // The wait cursor is used only in a GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      cursor_ = true;
    }
    // Controls stay disabled until the destructor, which also runs when the export throws.
    ds_->DisableControls();
  }
  ~RestauraExportacao() {
    ds_->EnableControls();
    if (cursor_) QGuiApplication::restoreOverrideCursor();
  }

 private:
  TClientDataSet* ds_;
  bool cursor_ = false;
};

}  // namespace

void TUtil_Sistema::Gerar_CSV_DataSet(TClientDataSet* pDataSet, const QString& pNomeArquivo,
                                      bool pMensagem) {
  // Checks are made in order, and each failure only informs the user and returns.
  if (!pDataSet || !pDataSet->Active() || pDataSet->IsEmpty()) {
    ShowInformationBox(QStringLiteral("Não existem dados para geração do arquivo CSV"));
    return;
  }
  if (pNomeArquivo.trimmed().isEmpty()) {
    ShowInformationBox(QStringLiteral("O nome do arquivo deve ser informado"));
    return;
  }
  // This is a case-sensitive containment test, not a check of the name's ending.
  if (!pNomeArquivo.contains(QLatin1String(".csv"))) {
    ShowInformationBox(QStringLiteral("O nome do arquivo precisa ter a extensão .csv"));
    return;
  }
  // Only a name: a folder in it ("../x.csv") would write outside the CSV folder. Both
  // platforms' separators count, so a name behaves the same on Windows and elsewhere.
  if (pNomeArquivo.contains(u'/') || pNomeArquivo.contains(u'\\') ||
      pNomeArquivo.contains(QLatin1String(".."))) {
    ShowInformationBox(QStringLiteral(
        "O nome do arquivo não pode conter pastas (\"/\", \"\\\" ou \"..\"): informe "
        "somente o nome do arquivo"));
    return;
  }
  // The folder is CSV under the executable's directory. mkpath also succeeds when the folder
  // already exists.
  const QString pasta =
      QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/CSV/"));
  if (!QDir().mkpath(pasta)) {
    ShowInformationBox(QStringLiteral("Falha ao criar o caminho para geração do arquivo CSV: ") +
                       pasta);
    return;
  }
  const QString arquivo = pasta + pNomeArquivo;
  // Declining the overwrite returns without any message.
  if (QFileInfo::exists(arquivo) &&
      !AskYesNo(QStringLiteral("Atenção!\r\nO arquivo anterior [ ") + pNomeArquivo +
                QStringLiteral(" ] será excluído para geração do novo arquivo.Confirma ? ")))
    return;

  {
    RestauraExportacao restaura(pDataSet);
    // The previous file is replaced only once the new one is complete: a failed export
    // leaves it as it was and no partial file behind.
    QSaveFile file(arquivo);
    if (!file.open(QIODevice::WriteOnly))
      throw Exception(QStringLiteral("Não foi possível criar o arquivo %1: %2")
                          .arg(arquivo, file.errorString()));
    const auto grava = [&](const QByteArray& linha) {
      if (file.write(linha) != linha.size())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                            .arg(arquivo, file.errorString()));
    };

    std::vector<const TField*> campos;
    QStringList cabecalho, nomes;
    for (int i = 0; i < pDataSet->FieldCount(); ++i) {
      const TField& f = pDataSet->Fields(i);
      // Hidden fields and any field whose name contains "SENHA", case-sensitively, are left out of
      // both header and rows.
      if (!f.Visible() || f.FieldName().contains(QLatin1String("SENHA"))) continue;
      campos.push_back(&f);
      // Field names travel alongside for LinhaCsv's error message, in column order.
      nomes << f.FieldName();
      // A blank label keeps its place with an empty heading, so header and rows align.
      cabecalho << (f.DisplayName().trimmed().isEmpty() ? QString() : f.DisplayName());
    }
    grava(LinhaCsv(cabecalho, nomes, QStringLiteral("o cabeçalho")));

    // The export moves the dataset's current record to the end; only the controls are re-enabled
    // afterwards.
    pDataSet->First();
    while (!pDataSet->Eof()) {
      QStringList celulas;
      for (const TField* f : campos) celulas << TextoCelula(*f);
      grava(LinhaCsv(celulas, nomes, QStringLiteral("o registro %1").arg(pDataSet->RecNo())));
      pDataSet->Next();
    }
    // commit moves the finished temporary file over the target; an exception before this discards
    // it.
    if (!file.commit())
      throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                          .arg(arquivo, file.errorString()));
  }
  // This comes after the block, so the cursor and controls are restored before the message shows.
  if (pMensagem)
    ShowInformationBox(QStringLiteral("Arquivo gerado com Sucesso.\r\n") +
                       QDir::toNativeSeparators(QFileInfo(arquivo).absoluteFilePath()));
}

// ---- grids

void TUtil_Sistema::Define_Ordenacao_Grid(TClientDataSet* pCDS, const TGridColumn& pColuna) {
  if (!pCDS) return;
  // The index is named after the column ID. Clicking the same column again adds 'D' for
  // descending. For ID 5 the name goes "5", "5D", then back to "5" because "5D" no longer equals
  // "5".
  QString nome = QString::number(pColuna.ID);
  if (pCDS->IndexName() == nome) nome += u'D';
  // Only one index exists at a time.
  pCDS->ClearIndexes();
  pCDS->AddIndex(nome, pColuna.FieldName,
                 nome.contains(u'D') ? TIndexOptions(ixDescending) : TIndexOptions(0));
  pCDS->SetIndexName(nome);
}

void TUtil_Sistema::Posicionar_No_Grid(quint16 pKey, TClientDataSet* pCDS,
                                       const QString& pNomeCampo) {
  if (!pCDS) return;
  QString valor;
  // These are CodigoTeclaVirtual's codes. 65 to 90 are the letters, and 96 to 105 are keypad
  // digits, so 98 becomes "2". Any other code leaves the position unchanged.
  if (pKey >= 65 && pKey <= 90)
    valor = QChar(char16_t(pKey));
  else if (pKey >= 96 && pKey <= 105)
    valor = QChar(char16_t(u'0' + (pKey - 96)));
  else
    return;
  pCDS->SetIndexFieldNames(pNomeCampo);
  // The search is by the single character on the given field, landing on the nearest match.
  pCDS->FindNearest({valor});
}

quint16 TUtil_Sistema::CodigoTeclaVirtual(const QKeyEvent& event) {
  const int key = event.key();
  // Qt's letter keys have the same values 65 to 90 as uppercase ASCII, so they pass through.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return quint16(key);  // 'A'..'Z' as on Windows
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return quint16(event.modifiers() & Qt::KeypadModifier ? 96 + (key - Qt::Key_0) : key);
  // F1 gives 112 and F24 gives 135; any key not listed gives 0.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return quint16(112 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
      return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Delete:
      return 46;
    default:
      return 0;
  }
}

// ---- programs

namespace {

// SW_HIDE and SW_SHOWNORMAL of Windows.
constexpr int kJanelaOculta = 0;
constexpr int kJanelaNormal = 1;

// The program's path as the first word of a command line, read back unchanged.
QString ProgramaNaLinha(const QString& programa) {
#ifdef Q_OS_WIN
  // On Windows, double quotes keep a path with blanks as one word; elsewhere
  // Process::QuotePosixArgument does the quoting.
  return QLatin1Char('"') + programa + QLatin1Char('"');
#else
  return Process::QuotePosixArgument(programa);
#endif
}

}  // namespace

void TUtil_Sistema::dgCreateProcess(const QString& FileName, bool pHide) {
  Process::StartOptions options;
  // FileName is a whole command line, split into program and arguments.
  options.showWindow = pHide ? kJanelaOculta : kJanelaNormal;
  Process::StartDetached(Process::SplitCommandLine(FileName), options);  // not reported
}

bool TUtil_Sistema::Executar_Aplicativo(const QString& FileName, const QString& Params,
                                        quint16 WindowState) {
  Process::StartOptions options;
  // The program runs in its own folder, in a new console, with WindowState as its window mode.
  options.workingDirectory = QFileInfo(FileName).absolutePath();
  options.newConsole = true;
  options.showWindow = WindowState;
  // Params is appended with no blank in between. The call returns true whatever the start does.
  Process::StartDetached(Process::SplitCommandLine(ProgramaNaLinha(FileName) + Params), options);
  return true;
}

void TUtil_Sistema::ExecutarProjetoManutencao(
    const QString& pCaminhoAplicativo, const QString& pCaminhoBackups, const QString& pCaminhoGDB,
    const QString& pNomeProjeto, bool pHabilitarBackup, bool pHabilitarRestore,
    bool pHabilitarManutencao, const QString& pLogCodigoUsuario, const QString& pLogNomeTabela,
    const QString& pLogNomeGenerator, const QString& pLogNomeCampoCodigo,
    const QString& pLogNomeCampoData, const QString& pLogNomeCampoHora,
    const QString& pLogNomeCampoUsuario, const QString& pLogNomeCampoDescricao) {
  // pCaminhoAplicativo is joined directly to the file name, so it must end with a separator.
  const QString programa = pCaminhoAplicativo + QStringLiteral("MANUTENCAOGDB.EXE");
  if (!QFileInfo(programa).isFile())
    throw Exception(QStringLiteral("O Aplicativo ") + programa +
                    QStringLiteral(" não foi instalado. Contate o Suporte!"));

  const QString arquivo = pCaminhoAplicativo + QStringLiteral("MANUTENCAOGDB.INI");
  const bool novo = !QFileInfo::exists(arquivo);
  IniFileWriter ini(arquivo);
  const QString config = QStringLiteral("CONFIG"), log = QStringLiteral("LOG");
  // Paths and project name are written only to a new INI. Later calls keep the file's values,
  // while the flags and LOG keys are rewritten every time.
  if (novo) {
    ini.WriteString(config, QStringLiteral("CaminhoBackups"), pCaminhoBackups);
    ini.WriteString(config, QStringLiteral("CaminhoGDB"), pCaminhoGDB);
    ini.WriteString(config, QStringLiteral("NomeProjeto"), pNomeProjeto);
  }
  ini.WriteBool(config, QStringLiteral("Habilitar Backup"), pHabilitarBackup);
  ini.WriteBool(config, QStringLiteral("Habilitar Restore"), pHabilitarRestore);
  ini.WriteBool(config, QStringLiteral("Habilitar Manutencao"), pHabilitarManutencao);
  ini.WriteBool(config, QStringLiteral("Execucao Automatica"), true);
  ini.WriteString(log, QStringLiteral("Tabela"), pLogNomeTabela);
  ini.WriteString(log, QStringLiteral("Generator"), pLogNomeGenerator);
  ini.WriteString(log, QStringLiteral("Campo Codigo"), pLogNomeCampoCodigo);
  ini.WriteString(log, QStringLiteral("Campo Data"), pLogNomeCampoData);
  ini.WriteString(log, QStringLiteral("Campo Hora"), pLogNomeCampoHora);
  ini.WriteString(log, QStringLiteral("Campo Usuario"), pLogNomeCampoUsuario);
  ini.WriteString(log, QStringLiteral("Campo Descricao"), pLogNomeCampoDescricao);
  ini.WriteString(log, QStringLiteral("Codigo Usuario"), pLogCodigoUsuario);
  // The INI is saved before the launch, so the program reads the new values.
  ini.Save();

  // Quoted: a folder with blanks must stay one program path.
  dgCreateProcess(ProgramaNaLinha(programa), false);
}

QString TUtil_Sistema::ObterVersion_DLL_EXE(const QString& pExeFile) {
  const auto versao = ReadPeFileVersionOfFile(pExeFile);
  if (!versao) return {};
  QStringList partes;
  for (const quint16 parte : *versao)
    partes << QStringLiteral("%1").arg(parte, 2, 10, QLatin1Char('0'));
  return partes.join(u'.');
}

// ---- keyboard

bool TUtil_Sistema::CarregarFuncaoDLL(const QString& pBiblioteca, const QString& pFuncao,
                                      void*& pDestino) {
  // Never resolves: blocking all input from a utility is not something to do by accident.
  Q_UNUSED(pBiblioteca);
  Q_UNUSED(pFuncao);
  Q_UNUSED(pDestino);
  return false;
}

void TUtil_Sistema::BloquearEntrada(bool bloquear) {
  // Input is blocked only when CarregarFuncaoDLL reports success and fills xBlockInput; otherwise
  // the call does nothing.
  if (!CarregarFuncaoDLL(QStringLiteral("USER32.DLL"), QStringLiteral("BlockInput"), xBlockInput))
    return;
#ifdef Q_OS_WIN
  if (xBlockInput) reinterpret_cast<BOOL(WINAPI*)(BOOL)>(xBlockInput)(bloquear ? TRUE : FALSE);
#else
  Q_UNUSED(bloquear);
#endif
}

// Locking and unlocking differ only in the flag passed to BloquearEntrada.
void TUtil_Sistema::TravaTeclado() { BloquearEntrada(true); }

void TUtil_Sistema::DestravaTeclado() { BloquearEntrada(false); }
