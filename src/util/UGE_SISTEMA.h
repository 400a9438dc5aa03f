#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class QWidget;

// Type descriptors for the variant type codes that Retornar_TypeInfo maps.
enum class TTipoInfo {
  Nenhum,
  Variant,
  SmallInt,  // 16-bit signed
  Integer,   // 32-bit signed
  Single,
  Double,
  Currency,
  Date,
  OleVariant,
  Boolean,
  Time,
  ShortInt,  // 8-bit signed
  Byte,      // 8-bit unsigned
  Word,      // 16-bit unsigned
  Cardinal,  // 32-bit unsigned
  Int64,
  UInt64,
  String,
};

// General utilities of the suite's windows and modules. The operations keep no state, so
// they are static: a module may call them before the shared instance exists.
class TUtil_Sistema {
 public:
  TUtil_Sistema() = default;

  // Dialogs.
  static bool questionDialog(const QString& mensagem);
  static void messageDialog(const QString& mensagem);

  // Data.
  static void Fechar_DataSet(QObject* pDM);
  static TTipoInfo Retornar_TypeInfo(int pTipoVariavel);

  // System.
  static void Alterar_Data_Hora_Windows(const QDateTime& pDataHora);
  static void Acerta_Padrao_Data();
  static void VerificaFormatoData();
  static bool UsuarioAtual_TemPrivilegioAdministrador();

  // Controls and windows. A window's components are its named descendant widgets; a
  // control's tag is its dynamic property "Tag" (0 when unset).
  static bool SetarFoco(QWidget* Controle, bool Mudar_para_aba_pai);
  static bool PressButton(QObject* button);
  static void HabilitaControles(QWidget* Objeto, bool Opcao);
  static void DesabilitaControlesComTag(QWidget* parent, int tagNumber, bool action);
  static void Fechar_Form(QWidget* pForm);

  // Tests.
  static bool IsDebugMode();
  static bool IsObjectAvailable(const QString& ClassName);
  static bool IsObjectActive(const QString& ClassName);
  static bool Excel_Esta_Instalado();

  // The operating system's input-blocking function, looked up by the keyboard pair.
  void* xBlockInput = nullptr;
};

// The shared utilities object, created on first need.
TUtil_Sistema& Util_Sistema();
bool Util_Sistema_Existe();
