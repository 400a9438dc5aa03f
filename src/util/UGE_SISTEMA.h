#pragma once

#include <QDateTime>
#include <QFont>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

class QKeyEvent;
class QWidget;
class TClientDataSet;
struct TGridColumn;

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

  // Dialogs built at run time. Cancel gives the empty text, or a null date-time.
  static QString InputBoxTexto(const QString& ACaption, const QString& APrompt,
                               const QString& Value, int maxWidth, bool somenteNumeros);
  static QDateTime InputBoxData(const QString& ACaption, const QString& APrompt,
                                const QDateTime& Value);
  static QString InputBoxCombo(const QString& ACaption, const QString& APrompt,
                               const QStringList& Opcoes, int indiceOpcaoPadrao,
                               bool permiteNovaOpcao);
  // Digits and ',' only; anything else (backspace too) becomes the null character.
  static void EditKeyPress(QObject* Sender, QChar& Key);

  // Data.
  static void Fechar_DataSet(QObject* pDM);
  static TTipoInfo Retornar_TypeInfo(int pTipoVariavel);
  // The file goes to the folder "CSV" beside the program.
  static void Gerar_CSV_DataSet(TClientDataSet* pDataSet, const QString& pNomeArquivo,
                                bool pMensagem);
  static void Define_Ordenacao_Grid(TClientDataSet* pCDS, const TGridColumn& pColuna);
  // pKey is a Windows virtual key code (CodigoTeclaVirtual turns a Qt key event into one).
  static void Posicionar_No_Grid(quint16 pKey, TClientDataSet* pCDS, const QString& pNomeCampo);
  static quint16 CodigoTeclaVirtual(const QKeyEvent& event);

  // Programs. None of them goes through a shell.
  static void dgCreateProcess(const QString& FileName, bool pHide);
  static bool Executar_Aplicativo(const QString& FileName, const QString& Params,
                                  quint16 WindowState);
  static void ExecutarProjetoManutencao(
      const QString& pCaminhoAplicativo, const QString& pCaminhoBackups, const QString& pCaminhoGDB,
      const QString& pNomeProjeto, bool pHabilitarBackup, bool pHabilitarRestore,
      bool pHabilitarManutencao, const QString& pLogCodigoUsuario, const QString& pLogNomeTabela,
      const QString& pLogNomeGenerator, const QString& pLogNomeCampoCodigo,
      const QString& pLogNomeCampoData, const QString& pLogNomeCampoHora,
      const QString& pLogNomeCampoUsuario, const QString& pLogNomeCampoDescricao);
  // "01.02.00.15"; the empty text when the file is missing, is no Windows executable or
  // library, or carries no version.
  static QString ObterVersion_DLL_EXE(const QString& pExeFile);

  // System.
  static void Alterar_Data_Hora_Windows(const QDateTime& pDataHora);
  static void Acerta_Padrao_Data();
  static void VerificaFormatoData();
  static bool UsuarioAtual_TemPrivilegioAdministrador();

  // Controls and windows. A window's components are the controls it placed, inside panels,
  // group boxes, tab pages and scroll areas too, never a control's own inner parts; a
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

  // Meant to block and unblock keyboard and mouse input; the function is never resolved,
  // so input stays as it is.
  void TravaTeclado();
  void DestravaTeclado();

  // The operating system's input-blocking function, looked up by the keyboard pair.
  void* xBlockInput = nullptr;

 private:
  bool CarregarFuncaoDLL(const QString& pBiblioteca, const QString& pFuncao, void*& pDestino);
  void BloquearEntrada(bool bloquear);
};

// The average character of a font: the width of "A".."Z" "a".."z" divided by 52, and that
// text's height. The run-time dialogs size themselves in its units.
QSize ValorMedioCaractere(const QFont& font);

// The shared utilities object, created on first need.
TUtil_Sistema& Util_Sistema();
bool Util_Sistema_Existe();
