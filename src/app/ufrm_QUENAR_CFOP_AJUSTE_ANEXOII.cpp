#include "app/ufrm_QUENAR_CFOP_AJUSTE_ANEXOII.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ModeloPlano.h"
#include "app/QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "assistant/sca_AgenteErro.h"
#include "cfop/DiarioCFOP.h"
#include "cfop/SessaoAtualizacao.h"
#include "cfop/sca_DMCFOPANALITICO.h"
#include "cfop/sca_DMCFOPSINTETICO.h"
#include "config/SCA_QUENAR_INI.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/LongWork.h"
#include "platform/dataset/DataSetTableModel.h"

Tfrm_Altera_CFOP* frm_Altera_CFOP = nullptr;

namespace {

const QString kQuebra = QStringLiteral("\r\n");
// After the progress line when the user tries to close the window during the update.
const QString kAguarde = QStringLiteral(" — aguarde o fim da atualização para fechar a janela.");

// Design-time client size; the anchored components follow the difference.
constexpr int kLargura = 789;
constexpr int kAltura = 570;

const QColor kAzul(0, 0, 255);

QPixmap DesenharFaixa() {
  QPixmap faixa(815, 88);
  QPainter p(&faixa);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fundo(0, 0, 815, 88);
  fundo.setColorAt(0.0, QColor(8, 38, 92));
  fundo.setColorAt(0.55, QColor(22, 84, 160));
  fundo.setColorAt(1.0, QColor(40, 130, 200));
  p.fillRect(faixa.rect(), fundo);
  // Light diagonal bands behind the title.
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 6; ++i) {
    QPainterPath faixaDiagonal;
    const int x = 260 + i * 95;
    faixaDiagonal.moveTo(x, 88);
    faixaDiagonal.lineTo(x + 60, 0);
    faixaDiagonal.lineTo(x + 100, 0);
    faixaDiagonal.lineTo(x + 40, 88);
    p.fillPath(faixaDiagonal, QColor(255, 255, 255, 14 + 4 * i));
  }
  // Emblem: a document sheet with the code notation.
  const QRectF folha(52, 16, 46, 58);
  p.setBrush(QColor(255, 255, 255, 235));
  p.drawRoundedRect(folha, 4, 4);
  p.setPen(QPen(QColor(22, 84, 160), 2));
  for (int i = 0; i < 4; ++i) p.drawLine(QPointF(60, 44 + i * 7), QPointF(90, 44 + i * 7));
  QFont fonte(QStringLiteral("Tahoma"));
  fonte.setPixelSize(12);
  fonte.setBold(true);
  p.setFont(fonte);
  p.drawText(QRectF(52, 20, 46, 18), Qt::AlignCenter, QStringLiteral("CFOP"));
  fonte.setPixelSize(22);
  p.setFont(fonte);
  p.setPen(Qt::white);
  p.drawText(QRectF(112, 14, 200, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QUENAR"));
  fonte.setPixelSize(12);
  fonte.setBold(false);
  p.setFont(fonte);
  p.setPen(QColor(200, 225, 255));
  p.drawText(QRectF(112, 44, 200, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Atualização do CFOP"));
  return faixa;
}

QIcon DesenharGlifo() {
  QPixmap glifo(32, 32);
  glifo.fill(Qt::transparent);
  QPainter p(&glifo);
  p.setRenderHint(QPainter::Antialiasing);
  // A sheet with two circling arrows: the table being rewritten.
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(3.5, 2.5, 20, 26), 2, 2);
  p.setPen(QPen(QColor(150, 150, 150), 1.5));
  for (int i = 0; i < 4; ++i) p.drawLine(QPointF(7, 8 + i * 4), QPointF(19, 8 + i * 4));
  p.setPen(QPen(QColor(20, 140, 40), 3, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const QRectF circulo(13, 13, 16, 16);
  p.drawArc(circulo, 30 * 16, 140 * 16);
  p.drawArc(circulo, 210 * 16, 140 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(20, 140, 40));
  QPolygonF ponta1{{12, 17}, {17, 17}, {13.5, 22}};
  QPolygonF ponta2{{30, 25}, {25, 25}, {28.5, 20}};
  p.drawPolygon(ponta1);
  p.drawPolygon(ponta2);
  return QIcon(glifo);
}

QTableView* CriarGrade(QGroupBox* dono, const QFont& fonte) {
  auto* grade = new QTableView(dono);
  QFont normal = fonte;
  normal.setBold(false);  // not the box's bold caption font
  grade->setFont(normal);
  grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grade->setSelectionBehavior(QAbstractItemView::SelectRows);
  grade->setSelectionMode(QAbstractItemView::SingleSelection);
  grade->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
  grade->setTabKeyNavigation(true);
  grade->setShowGrid(true);
  grade->setWordWrap(false);
  grade->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grade->horizontalHeader()->setHighlightSections(false);
  grade->verticalHeader()->setDefaultSectionSize(18);
  grade->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QPalette cores = grade->palette();
  cores.setColor(QPalette::Base, cores.color(QPalette::ToolTipBase));
  cores.setColor(QPalette::Text, cores.color(QPalette::ToolTipText));
  grade->setPalette(cores);
  QPalette titulos = grade->horizontalHeader()->palette();
  titulos.setColor(QPalette::ButtonText, kAzul);
  grade->horizontalHeader()->setPalette(titulos);
  auto* layout = new QVBoxLayout(dono);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(grade);
  return grade;
}

QGroupBox* CriarGrupo(QWidget* dono, const QString& titulo, const QFont& fonte) {
  auto* grupo = new QGroupBox(titulo, dono);
  QFont negrito = fonte;
  negrito.setBold(true);
  grupo->setFont(negrito);
  QPalette cores = grupo->palette();
  cores.setColor(QPalette::WindowText, kAzul);
  grupo->setPalette(cores);
  return grupo;
}

// The rows of an amendment list, read by position: an empty or closed list gives none.
std::vector<Emenda> Emendas(TClientDataSet* lista) {
  std::vector<Emenda> r;
  if (!lista || !lista->Active()) return r;
  const int codigo = lista->FieldByName(QStringLiteral("CODIGO")).Index();
  const int titulo = lista->FieldByName(QStringLiteral("DESCRICAO")).Index();
  const TField* nota = lista->FindField(QStringLiteral("DESCRICAO_COMPLETA"));
  for (int i = 0; i < lista->RecordCount(); ++i)
    r.push_back({lista->ValueAt(i, codigo).toString().trimmed(),
                 lista->ValueAt(i, titulo).toString().trimmed(),
                 nota ? lista->ValueAt(i, nota->Index()).toString().trimmed() : QString()});
  return r;
}

// Counts on one line, as the workstation writes numbers.
QString Contagens(const std::vector<std::pair<QString, int>>& partes) {
  QStringList r;
  for (const auto& [rotulo, n] : partes)
    r << rotulo + QStringLiteral(": ") + FormatFloat(QStringLiteral("###,##0"), n);
  return r.join(QStringLiteral("   ·   "));
}

FiltroPlano* Filtro(QTableView* grade) { return qobject_cast<FiltroPlano*>(grade->model()); }

// The list's current row in the grid, when the grid shows it.
void SelecionarAtual(QTableView* grade) {
  FiltroPlano* filtro = Filtro(grade);
  const int linha = filtro ? filtro->LinhaAtual() : -1;
  if (linha >= 0 && grade->currentIndex().row() != linha) grade->selectRow(linha);
}

void PrimeiraLinha(TClientDataSet* lista) {
  if (lista && lista->Active()) lista->First();
}

}  // namespace

Tfrm_Altera_CFOP::Tfrm_Altera_CFOP(QWidget* parent) : QWidget(parent) {
  frm_Altera_CFOP = this;
  MontarComponentes();
  RunGuarded([this] { FormCreate(); });
  if (!preparada_) SetExitCode(kSaidaFalhaInicio);
}

Tfrm_Altera_CFOP::~Tfrm_Altera_CFOP() {
  FormDestroy();
  if (frm_Altera_CFOP == this) frm_Altera_CFOP = nullptr;
}

void Tfrm_Altera_CFOP::MontarComponentes() {
  setWindowTitle(QStringLiteral("QUENAR CORDANE - Alterações no CFOP conforme Ajuste SINIEF"));
  // Without the customize hint the platform adds minimise and maximise buttons anyway.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont fonte(QStringLiteral("Tahoma"));
  fonte.setPointSize(8);
  setFont(fonte);
  resize(kLargura, kAltura);

  imgExtendida = new QLabel(this);
  imgExtendida->setGeometry(-22, -10, 815, 88);
  imgExtendida->setPixmap(DesenharFaixa());

  Label1 = new QLabel(QStringLiteral("AJUSTE SINIEF Nº 3, 7 DE ABRIL DE 2022"), this);
  Label1->setGeometry(324, 25, 404, 23);
  QFont titulo(QStringLiteral("Tahoma"));
  titulo.setPixelSize(19);
  titulo.setBold(true);
  Label1->setFont(titulo);
  // Where Tahoma is missing the substitute font runs wider: never cut the caption.
  Label1->resize(std::max(404, Label1->sizeHint().width()), 23);
  QPalette branco = Label1->palette();
  branco.setColor(QPalette::WindowText, Qt::white);
  Label1->setPalette(branco);

  GroupBox1 = CriarGrupo(this, QStringLiteral(" CFOP Sintético com as Alterações "), fonte);
  DBGrid1 = CriarGrade(GroupBox1, fonte);
  gbx_CFOPAnalitico = CriarGrupo(this, QStringLiteral(" CFOP Analítico com as Alterações "), fonte);
  dbgrid_CFOPAnalitico = CriarGrade(gbx_CFOPAnalitico, fonte);

  btn_Incluir = new QPushButton(DesenharGlifo(), QStringLiteral(" F6 - Alterar CFOP"), this);
  btn_Incluir->setIconSize(QSize(32, 32));
  QPalette azul = btn_Incluir->palette();
  azul.setColor(QPalette::ButtonText, kAzul);
  btn_Incluir->setPalette(azul);
  connect(btn_Incluir, &QPushButton::clicked, this, [this] { AtualizarComGuarda(); });

  pnl_Progresso = new QFrame(this);
  pnl_Progresso->setFrameShape(QFrame::NoFrame);
  lbl_Progresso = new QLabel(pnl_Progresso);
  lbl_Progresso->setTextFormat(Qt::PlainText);
  lbl_Progresso->setGeometry(0, 2, 590, 18);
  pgb_Progresso = new QProgressBar(pnl_Progresso);
  pgb_Progresso->setTextVisible(false);
  pgb_Progresso->setGeometry(0, 22, 590, 18);
  pnl_Progresso->hide();

  pnl_Plano = new QFrame(this);
  pnl_Plano->setFrameShape(QFrame::NoFrame);
  lbl_Plano = new QLabel(pnl_Plano);
  lbl_Plano->setTextFormat(Qt::PlainText);
  chk_SomenteMudancas = new QCheckBox(QStringLiteral("Mostrar somente o que muda"), pnl_Plano);
  chk_SomenteMudancas->setToolTip(
      QStringLiteral("Esconde nas duas listas os CFOPs que já têm o texto atualizado (=)."));
  chk_SomenteMudancas->setFocusPolicy(Qt::ClickFocus);
  connect(chk_SomenteMudancas, &QCheckBox::toggled, this,
          [this](bool somente) { SomenteMudancas(somente); });
  lbl_Legenda = new QLabel(LegendaMarcas(), pnl_Plano);
  lbl_Legenda->setTextFormat(Qt::PlainText);
  lbl_Diario = new QLabel(pnl_Plano);
  lbl_Diario->setTextFormat(Qt::PlainText);
  lbl_Diario->hide();
  btn_AbrirDiario = new QPushButton(QStringLiteral("Abrir diário"), pnl_Plano);
  btn_AbrirDiario->setFocusPolicy(Qt::ClickFocus);
  btn_AbrirDiario->hide();
  // The workstation's program for .csv files, a spreadsheet as a rule.
  connect(btn_AbrirDiario, &QPushButton::clicked, this, [this] {
    if (!caminhoDiario_.isEmpty())
      QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(caminhoDiario_)));
  });
  pnl_Plano->hide();

  // Key preview: F6 anywhere in the window, whatever modifiers are held.
  const Qt::KeyboardModifier modificadores[] = {Qt::ShiftModifier, Qt::ControlModifier,
                                                Qt::AltModifier, Qt::MetaModifier};
  for (int combinacao = 0; combinacao < 16; ++combinacao) {
    Qt::KeyboardModifiers mods;
    for (int i = 0; i < 4; ++i)
      if (combinacao & (1 << i)) mods |= modificadores[i];
    auto* atalho = new QShortcut(QKeySequence(QKeyCombination(mods, Qt::Key_F6)), this);
    atalho->setContext(Qt::WindowShortcut);
    connect(atalho, &QShortcut::activated, this, [this] { AtualizarComGuarda(); });
  }
  resizeEvent(nullptr);
}

void Tfrm_Altera_CFOP::resizeEvent(QResizeEvent* event) {
  if (event) QWidget::resizeEvent(event);
  // Both boxes are anchored on every side: they share the extra height in their design
  // proportion, and the button keeps its distance to the bottom right corner.
  const int dw = width() - kLargura;
  const int dh = height() - kAltura;
  const int dh1 = dh * 171 / (171 + 256);
  GroupBox1->setGeometry(5, 81, 780 + dw, 171 + dh1);
  gbx_CFOPAnalitico->setGeometry(5, 255 + dh1, 780 + dw, 256 + dh - dh1);
  btn_Incluir->setGeometry(608 + dw, 520 + dh, 173, 42);
  pnl_Progresso->setGeometry(8, 521 + dh, 590 + dw, 40);
  lbl_Progresso->resize(pnl_Progresso->width(), lbl_Progresso->height());
  pgb_Progresso->resize(pnl_Progresso->width(), pgb_Progresso->height());
  pnl_Plano->setGeometry(pnl_Progresso->geometry());
  PosicionarPlano();
}

void Tfrm_Altera_CFOP::PosicionarPlano() {
  // Two lines: the counts with the check box on the right; the legend, or the journal with
  // its button on the right.
  const int w = pnl_Plano->width();
  const int caixa = std::max(175, chk_SomenteMudancas->sizeHint().width());
  const int botao = std::max(90, btn_AbrirDiario->sizeHint().width());
  lbl_Plano->setGeometry(0, 2, w - caixa - 8, 18);
  chk_SomenteMudancas->setGeometry(w - caixa, 2, caixa, 18);
  lbl_Legenda->setGeometry(0, 22, w, 18);
  lbl_Diario->setGeometry(0, 22, w - botao - 8, 18);
  btn_AbrirDiario->setGeometry(w - botao, 20, botao, 21);
  if (!caminhoDiario_.isEmpty())
    lbl_Diario->setText(lbl_Diario->fontMetrics().elidedText(
        QStringLiteral("Diário: ") + caminhoDiario_, Qt::ElideMiddle, lbl_Diario->width()));
}

void Tfrm_Altera_CFOP::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centralizada_) return;
  centralizada_ = true;
  if (QScreen* tela = screen()) {
    QRect area = frameGeometry();
    area.moveCenter(tela->availableGeometry().center());
    move(area.topLeft());
  }
}

TDataSetTableModel* Tfrm_Altera_CFOP::Vincular(QTableView* grid, TClientDataSet* lista,
                                               bool comDescricaoCompleta) {
  auto* fonte = new TDataSetTableModel(lista, this);
  const auto centro = Qt::AlignHCenter | Qt::AlignVCenter;
  fonte->AddColumn(QStringLiteral("CODIGO"), QStringLiteral("Código"), centro);
  fonte->AddColumn(QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"));
  if (comDescricaoCompleta)
    fonte->AddColumn(QStringLiteral("DESCRICAO_COMPLETA"), QStringLiteral("Descrição Completa"));
  // The detail list is the only one with the full description.
  auto* marcas = new MarcasPlano(fonte, comDescricaoCompleta, this);
  (comDescricaoCompleta ? marcasAnalitico_ : marcasSintetico_) = marcas;
  auto* filtro = new FiltroPlano(marcas, this);
  grid->setModel(filtro);
  // The mark column first and narrow; the list's columns as they always were.
  grid->horizontalHeader()->setMinimumSectionSize(
      std::min(20, grid->horizontalHeader()->minimumSectionSize()));
  grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  grid->setColumnWidth(0, 20);
  grid->setColumnWidth(1, 50);
  grid->setColumnWidth(2, comDescricaoCompleta ? 550 : 690);
  if (comDescricaoCompleta) grid->setColumnWidth(3, 10000);

  // The grid shows the list's current row, and a row picked in the grid becomes current.
  // Not while the update walks the lists: scrolling and repainting the grids for every row
  // would cost more than writing it. The lists are back on their first row afterwards.
  connect(fonte, &TDataSetTableModel::currentRowChanged, grid, [this, grid](int linha) {
    if (!trabalho_ && linha >= 0) SelecionarAtual(grid);
  });
  connect(fonte, &QAbstractItemModel::modelReset, grid, [grid] { SelecionarAtual(grid); });
  connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
          [fonte, filtro](const QModelIndex& atual) {
            TClientDataSet* ds = fonte->DataSet();
            const int linha = atual.isValid() ? filtro->LinhaLista(atual.row()) : -1;
            if (ds && ds->Active() && linha >= 0 && ds->CurrentRow() != linha)
              ds->SetRecNo(linha + 1);
          });
  return fonte;
}

void Tfrm_Altera_CFOP::MostrarPlano() {
  const Plano& p = sessao_.PlanoAtual();
  marcasSintetico_->DefinirPlano(&p);
  marcasAnalitico_->DefinirPlano(&p);
  // "A alterar" counts the rows whose texts change; the rows already up to date are rewritten
  // too (the dry run's "Alterados" counts both), so A alterar + Já atualizados = Alterados.
  std::vector<std::pair<QString, int>> partes{
      {QStringLiteral("A incluir"), p.incluir},
      {QStringLiteral("A alterar"), p.alterar - p.jaAtualizados},
      {QStringLiteral("Já atualizados"), p.jaAtualizados}};
  if (p.semGrupo > 0) partes.push_back({QStringLiteral("Sem grupo"), p.semGrupo});
  lbl_Plano->setText(Contagens(partes));
  lbl_Plano->setToolTip(QStringLiteral("O que F6 fará nas tabelas de CFOP do banco de dados."));
  SelecionarAtual(DBGrid1);
  SelecionarAtual(dbgrid_CFOPAnalitico);
  pnl_Plano->show();
}

void Tfrm_Altera_CFOP::MostrarGravados(const ContadoresAtualizacao& c) {
  // The run's own counters, in the summary's words: what was written, not what was planned.
  std::vector<std::pair<QString, int>> partes{{QStringLiteral("Incluídos"), c.incluidos},
                                              {QStringLiteral("Alterados"), c.alterados}};
  if (c.erros > 0) partes.push_back({QStringLiteral("Erros"), c.erros});
  lbl_Plano->setText(Contagens(partes));
  lbl_Plano->setToolTip(QStringLiteral("Gravados pela atualização."));
  lbl_Legenda->hide();
  lbl_Diario->setToolTip(caminhoDiario_);
  lbl_Diario->show();
  btn_AbrirDiario->show();
  PosicionarPlano();
  pnl_Plano->show();
}

void Tfrm_Altera_CFOP::SomenteMudancas(bool somente) {
  for (QTableView* grade : {DBGrid1, dbgrid_CFOPAnalitico})
    if (FiltroPlano* filtro = Filtro(grade)) {
      filtro->MostrarSomenteOQueMuda(somente);
      SelecionarAtual(grade);
    }
}

void Tfrm_Altera_CFOP::FormCreate() {
  // Configuration, connection and the three column changes (not committed).
  try {
    SessaoAtualizacao::Conectar();
    SessaoAtualizacao::AlterarColunas();
  } catch (const EFalhaInicio& e) {
    MostraErro(e.Aviso(), e.Message());
    RequestTermination();
    Abort();
  }

  DM_CFOPANALITICO = std::make_unique<TDM_CFOPANALITICO>();
  DS_CFOPANALITICO =
      Vincular(dbgrid_CFOPAnalitico, DM_CFOPANALITICO->CDS_CFOPANALITICO_ALTERACOES, true);
  DM_CFOPANALITICO->SelecionarCFOPAnalitico(QString(), DM_CFOPANALITICO->lcst_Campo_Codigo);
  DM_CFOPANALITICO->Cadastrar_Alteracoes_CFOP_AnexoII();

  DM_CFOPSINTETICO = std::make_unique<TDM_CFOPSINTETICO>();
  DS_CFOPSINTETICO = Vincular(DBGrid1, DM_CFOPSINTETICO->CDS_CFOPSINTETICO_ALTERACOES, false);
  DM_CFOPSINTETICO->SelecionarCFOPSintetico(QString(), DM_CFOPSINTETICO->lcst_Campo_Codigo);
  DM_CFOPSINTETICO->Cadastrar_Alteracoes_CFOP_AnexoII();
  sessao_.DefinirEmendas(Emendas(DM_CFOPSINTETICO->CDS_CFOPSINTETICO_ALTERACOES),
                         Emendas(DM_CFOPANALITICO->CDS_CFOPANALITICO_ALTERACOES));
  sessao_.Planejar();
  preparada_ = true;
  MostrarPlano();
}

void Tfrm_Altera_CFOP::FormDestroy() {
  // Client-side datasets only: the connection may already be gone.
  if (DM_CFOPSINTETICO) {
    DM_CFOPSINTETICO->CDS_CFOPSINTETICO_ALTERACOES->Close();
    DM_CFOPSINTETICO->CDS_CFOPSINTETICO->Close();
    DM_CFOPSINTETICO.reset();
  }
  if (DM_CFOPANALITICO) {
    DM_CFOPANALITICO->CDS_CFOPANALITICO_ALTERACOES->Close();
    DM_CFOPANALITICO->CDS_CFOPANALITICO->Close();
    DM_CFOPANALITICO.reset();
  }
}

QString Tfrm_Altera_CFOP::PerguntaConfirmacao(const QDate& hoje) {
  // Built as dates: the workstation's date format must not change what they mean.
  const QDate inicio(2022, 6, 1);
  const QDate fim(2023, 4, 2);
  if (hoje < inicio)
    return QStringLiteral(
        "Atenção!\r\nAs alterações serão necessárias somente à partir de 01/06/2022. Só "
        "realize essas alterações se realmente aproximar o prazo para entrar em vigor as "
        "informações. Confirma?");
  if (hoje <= fim) return QStringLiteral("Confirma a atualização das informações do CFOP?");
  return QStringLiteral(
      "Atenção!\r\nAs alterações aqui contidas terão validade somente até 02/04/2023. Se "
      "realizar essas alterações, elas não terão mais validade para o cadastro do CFOP. "
      "Confirma?");
}

void Tfrm_Altera_CFOP::AtualizarComGuarda() {
  // The update runs to its end before another F6 or click may start one.
  if (atualizando_) return;
  atualizando_ = true;
  RunGuarded([this] { btn_IncluirClick(this); });
  atualizando_ = false;
}

void Tfrm_Altera_CFOP::btn_IncluirClick(QObject* Sender) {
  Q_UNUSED(Sender);
  // A preparation that stopped halfway would update one table and call it a success.
  if (!preparada_) {
    MostraErro(kAvisoFalhaAtualizacao,
               QStringLiteral("A preparação das tabelas de CFOP não foi concluída. Nenhuma "
                              "alteração foi feita."));
    return;
  }
  if (!AskYesNo(PerguntaConfirmacao(Clock::Date()).replace(kQuebra, QStringLiteral("\n")),
                {QStringLiteral("Confirmação"), this, /*yesIsDefault=*/true}))
    return;

  QApplication::setOverrideCursor(Qt::WaitCursor);
  ContadoresAtualizacao contadores;
  const bool concluida = Atualizar(contadores);
  if (concluida)
    MostraErro(kAvisoSucesso, TextoResumo(contadores) + kQuebra + kQuebra +
                                  QStringLiteral("Diário: ") + caminhoDiario_ +
                                  (avisoDiario_.isEmpty() ? QString() : kQuebra + avisoDiario_));
  QApplication::restoreOverrideCursor();
  PrimeiraLinha(DM_CFOPANALITICO ? DM_CFOPANALITICO->CDS_CFOPANALITICO_ALTERACOES : nullptr);
  PrimeiraLinha(DM_CFOPSINTETICO ? DM_CFOPSINTETICO->CDS_CFOPSINTETICO_ALTERACOES : nullptr);
  if (!concluida) Abort();
  // The marks say again what another F6 would do; the counts stay those written.
  try {
    sessao_.Planejar();
    marcasSintetico_->DefinirPlano(&sessao_.PlanoAtual());
    marcasAnalitico_->DefinirPlano(&sessao_.PlanoAtual());
  } catch (const std::exception&) {
    // Unread, the database's state is unknown: no mark is better than a stale one.
    marcasSintetico_->DefinirPlano(nullptr);
    marcasAnalitico_->DefinirPlano(nullptr);
  }
}

bool Tfrm_Altera_CFOP::Atualizar(ContadoresAtualizacao& contadores) {
  ResultadoAtualizacao r;
  {
    // The window keeps painting and answering the window system, but takes no input and
    // stays open until the last row.
    aguardeFechar_ = false;
    LongWork trabalho([this] {
      if (aguardeFechar_) return;
      aguardeFechar_ = true;
      lbl_Progresso->setText(lbl_Progresso->text() + kAguarde);
    });
    trabalho_ = &trabalho;
    pnl_Plano->hide();
    // What the lists hold now: a list closed since start-up is skipped.
    sessao_.DefinirEmendas(
        Emendas(DM_CFOPSINTETICO ? DM_CFOPSINTETICO->CDS_CFOPSINTETICO_ALTERACOES : nullptr),
        Emendas(DM_CFOPANALITICO ? DM_CFOPANALITICO->CDS_CFOPANALITICO_ALTERACOES : nullptr));
    r = sessao_.Gravar([this](int linha, int linhas,
                              const QString& codigo) { MostrarProgresso(linha, linhas, codigo); },
                       Diario::Pasta());
    trabalho_ = nullptr;
  }
  contadores = r.contadores;
  caminhoDiario_ = r.diario;
  avisoDiario_ = r.aviso;
  pnl_Progresso->hide();
  // A run that wrote no journal wrote nothing: the plan still stands.
  if (caminhoDiario_.isEmpty())
    pnl_Plano->show();
  else
    MostrarGravados(contadores);
  if (r.concluida) {
    if (r.saida != kSaidaNormal) SetExitCode(r.saida);
    return true;
  }
  QString falha = r.falha;
  if (r.saida != kSaidaFalhaInicio && !caminhoDiario_.isEmpty())
    falha += kQuebra + kQuebra + QStringLiteral("Diário: ") + caminhoDiario_;
  MostraErro(kAvisoFalhaAtualizacao, falha);
  SetExitCode(r.saida);
  RequestTermination();
  return false;
}

void Tfrm_Altera_CFOP::MostrarProgresso(int linha, int linhas, const QString& codigo) {
  // Painting every row would cost more than writing it under a real window system: the panel
  // follows at most about 30 times a second, and always shows the last row.
  if (trabalho_ && (trabalho_->Due() || linha == linhas)) {
    if (pnl_Progresso->isHidden()) {
      pgb_Progresso->setRange(0, linhas);
      pnl_Progresso->show();
    }
    pgb_Progresso->setValue(linha);
    lbl_Progresso->setText(QStringLiteral("%1 de %2 — CFOP %3").arg(linha).arg(linhas).arg(codigo) +
                           (aguardeFechar_ ? kAguarde : QString()));
    trabalho_->PumpNow();
  }
  emit progressoPintado(linha, linhas, codigo);
}
