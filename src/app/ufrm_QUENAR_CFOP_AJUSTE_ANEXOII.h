#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "cfop/SessaoAtualizacao.h"

class MarcasPlano;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class TClientDataSet;
class TDataSetTableModel;
class TDM_CFOPANALITICO;
class TDM_CFOPSINTETICO;
class LongWork;
struct ContadoresAtualizacao;

// The program's working window: prepares the database and both amendment lists when it is
// created, shows the lists, and applies them on F6.
class Tfrm_Altera_CFOP : public QWidget {
  Q_OBJECT
 public:
  explicit Tfrm_Altera_CFOP(QWidget* parent = nullptr);
  ~Tfrm_Altera_CFOP() override;

  QLabel* imgExtendida;
  QLabel* Label1;
  QGroupBox* GroupBox1;
  QTableView* DBGrid1;
  QGroupBox* gbx_CFOPAnalitico;
  QTableView* dbgrid_CFOPAnalitico;
  QPushButton* btn_Incluir;
  // Shown only while F6 writes: a bar and "n de 696 — CFOP x.xxx"; a close refused during the
  // run adds " — aguarde o fim da atualização para fechar a janela.".
  QFrame* pnl_Progresso;
  QLabel* lbl_Progresso;
  QProgressBar* pgb_Progresso;
  // Where pnl_Progresso shows during a run, before and after it: the plan's counts ("A incluir",
  // "A alterar", "Já atualizados"), then the run's written counts; the legend of the grids'
  // marks, then the run's journal with a button that opens it.
  QFrame* pnl_Plano;
  QLabel* lbl_Plano;
  QCheckBox* chk_SomenteMudancas;
  QLabel* lbl_Legenda;
  QLabel* lbl_Diario;
  QPushButton* btn_AbrirDiario;
  // Bound once the module of each list exists; null until then.
  TDataSetTableModel* DS_CFOPSINTETICO = nullptr;
  TDataSetTableModel* DS_CFOPANALITICO = nullptr;

  void FormCreate();
  void FormDestroy();
  void btn_IncluirClick(QObject* Sender);

  // F6 and Yes without the question and without the summary: every row, the progress panel,
  // and on a failure the notice, exit status 1 and termination. False when a row failed.
  bool Atualizar(ContadoresAtualizacao& contadores);
  // The journal of the last update run (empty when none was created).
  const QString& CaminhoDiario() const { return caminhoDiario_; }
  // Both modules created and loaded: only then may an update write anything.
  bool Preparada() const { return preparada_; }

  // The question F6 asks on the given day.
  static QString PerguntaConfirmacao(const QDate& hoje);

  TDM_CFOPANALITICO* ModuloAnalitico() const { return DM_CFOPANALITICO.get(); }
  TDM_CFOPSINTETICO* ModuloSintetico() const { return DM_CFOPSINTETICO.get(); }
  // The update behind the window: its plan is what F6 will do.
  SessaoAtualizacao& Sessao() { return sessao_; }

 signals:
  // For every row, once the progress panel has taken it (the panel is painted at most about
  // 30 times a second, and for the last row).
  void progressoPintado(int linha, int linhas, const QString& codigo);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void MontarComponentes();
  TDataSetTableModel* Vincular(QTableView* grid, TClientDataSet* lista, bool comDescricaoCompleta);
  // The grids' marks and the counts of the update's plan.
  void MostrarPlano();
  void MostrarGravados(const ContadoresAtualizacao& contadores);
  void SomenteMudancas(bool somente);
  void PosicionarPlano();
  void AtualizarComGuarda();
  void MostrarProgresso(int linha, int linhas, const QString& codigo);

  MarcasPlano* marcasSintetico_ = nullptr;
  MarcasPlano* marcasAnalitico_ = nullptr;
  std::unique_ptr<TDM_CFOPANALITICO> DM_CFOPANALITICO;
  std::unique_ptr<TDM_CFOPSINTETICO> DM_CFOPSINTETICO;
  SessaoAtualizacao sessao_;
  LongWork* trabalho_ = nullptr;  // while Atualizar runs
  bool aguardeFechar_ = false;    // a close was refused during this run
  QString caminhoDiario_;
  QString avisoDiario_;  // a complete run whose journal lacks its closing line
  bool atualizando_ = false;
  bool preparada_ = false;
  bool centralizada_ = false;
};

// The single instance while it exists.
extern Tfrm_Altera_CFOP* frm_Altera_CFOP;
