#include "util/UGE_SISTEMA.h"

#include <QFile>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/dataset/ClientDataSet.h"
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

std::unique_ptr<TUtil_Sistema>& Shared() {
  static std::unique_ptr<TUtil_Sistema> shared;
  return shared;
}

// The components a window laid out: its descendants, without Qt's own inner parts
// (named "qt_...") and without other windows.
void ForEachComponent(QWidget* owner, const std::function<void(QWidget*)>& fn) {
  for (QObject* child : owner->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
    fn(w);
    ForEachComponent(w, fn);
  }
}

// Visible and enabled up to its window: what it takes to receive the focus at all.
bool Focusable(const QWidget* w) { return w->isVisible() && w->isEnabled(); }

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

bool TUtil_Sistema::questionDialog(const QString& mensagem) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmação"), mensagem,
                  QMessageBox::Yes | QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void TUtil_Sistema::messageDialog(const QString& mensagem) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Mensagem"), mensagem, QMessageBox::Ok);
  box.exec();
}

void TUtil_Sistema::Fechar_DataSet(QObject* pDM) {
  if (!pDM) return;
  for (QObject* component : pDM->children()) {
    if (auto* query = qobject_cast<FbQuery*>(component)) query->Close();
    if (auto* cds = qobject_cast<TClientDataSet*>(component)) cds->Close();
  }
}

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
  const QDateTime local(d, QTime(t.hour(), t.minute(), t.second(), 0), Qt::LocalTime);
  timespec ts{};
  ts.tv_sec = time_t(local.toSecsSinceEpoch());
  clock_settime(CLOCK_REALTIME, &ts);  // a refusal is not reported
#endif
}

void TUtil_Sistema::Acerta_Padrao_Data() {
  try {
    TFormatSettings fs = FormatSettings();
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    // The '/' of the format shows as the date separator, so that goes too.
    fs.DateSeparator = u'/';
    fs.DecimalSeparator = u',';
    fs.ThousandSeparator = u'.';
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
  if (hoje.size() == 10 && hoje.at(2) == u'/' && hoje.at(5) == u'/') return;
  TFormatSettings& fs = FormatSettings();
  fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  // Without the separator the corrected format would still show hyphens or dots.
  fs.DateSeparator = u'/';
  throw Exception(FormatoDataIncorreto());
}

bool TUtil_Sistema::UsuarioAtual_TemPrivilegioAdministrador() {
#ifdef Q_OS_WIN
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  if (!shell) return false;
  using IsUserAnAdminFn = BOOL(WINAPI*)();
  auto fn = reinterpret_cast<IsUserAnAdminFn>(GetProcAddress(shell, "IsUserAnAdmin"));
  const bool admin = fn && fn();
  FreeLibrary(shell);
  return admin;
#else
  return geteuid() == 0;
#endif
}

bool TUtil_Sistema::SetarFoco(QWidget* Controle, bool Mudar_para_aba_pai) {
  if (!Controle) return false;
  if (Mudar_para_aba_pai) {
    for (QWidget* w = Controle->parentWidget(); w; w = w->parentWidget()) {
      auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
      auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
      const int index = tabs ? tabs->indexOf(w) : -1;
      if (index < 0) continue;
      if (tabs->isTabVisible(index)) tabs->setCurrentIndex(index);
      break;
    }
  }
  if (Controle->isHidden() || !Focusable(Controle) || Controle->focusPolicy() == Qt::NoFocus)
    return false;
  if (QWidget* parent = Controle->parentWidget(); parent && !Focusable(parent)) return false;

  Controle->setFocus(Qt::OtherFocusReason);
  QWidget* target = Controle;
  while (target->focusProxy()) target = target->focusProxy();
  // In a window that is not active yet the focus waits there until it is activated.
  return target->hasFocus() || Controle->window()->focusWidget() == target;
}

bool TUtil_Sistema::PressButton(QObject* button) {
  auto* b = qobject_cast<QPushButton*>(button);
  if (!b || !b->isEnabled() || !SetarFoco(b, false)) return false;
  b->click();
  return true;
}

void TUtil_Sistema::HabilitaControles(QWidget* Objeto, bool Opcao) {
  if (!Objeto) return;
  ForEachComponent(Objeto, [Opcao](QWidget* w) { w->setEnabled(Opcao); });
}

void TUtil_Sistema::DesabilitaControlesComTag(QWidget* parent, int tagNumber, bool action) {
  if (!parent) return;
  ForEachComponent(parent, [&](QWidget* w) {
    if (w->property("Tag").toInt() == tagNumber) w->setEnabled(action);
  });
}

void TUtil_Sistema::Fechar_Form(QWidget* pForm) {
  if (!pForm) return;
  QMetaObject::invokeMethod(pForm, &QWidget::close, Qt::QueuedConnection);
}

bool TUtil_Sistema::IsDebugMode() {
#ifdef Q_OS_WIN
  HMODULE kernel = GetModuleHandleW(L"kernel32");
  if (!kernel) return false;
  using IsDebuggerPresentFn = BOOL(WINAPI*)();
  auto fn = reinterpret_cast<IsDebuggerPresentFn>(GetProcAddress(kernel, "IsDebuggerPresent"));
  return fn && fn();
#else
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  while (!status.atEnd()) {
    const QByteArray line = status.readLine();
    if (line.startsWith("TracerPid:")) return line.mid(10).trimmed().toLongLong() != 0;
  }
  return false;
#endif
}

bool TUtil_Sistema::IsObjectAvailable(const QString& ClassName) {
#ifdef Q_OS_WIN
  CLSID clsid;
  return SUCCEEDED(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(ClassName.utf16()), &clsid));
#else
  Q_UNUSED(ClassName);
  return false;  // no COM here
#endif
}

bool TUtil_Sistema::IsObjectActive(const QString& ClassName) {
#ifdef Q_OS_WIN
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(ClassName.utf16()), &clsid))) return false;
  IUnknown* unknown = nullptr;
  if (FAILED(GetActiveObject(clsid, nullptr, &unknown)) || !unknown) return false;
  unknown->Release();
  return true;
#else
  Q_UNUSED(ClassName);
  return false;
#endif
}

bool TUtil_Sistema::Excel_Esta_Instalado() {
  return IsObjectAvailable(QStringLiteral("Excel.Application"));
}
