/*
 * Marks each row of a dataset-backed list with what the plan will do to it. MarcasPlano adds a
 * column 0 holding the mark and shifts the list's columns one to the right. It finds a row's mark
 * by the row's trimmed CODIGO in a hash that DefinirPlano fills from the plan lines of its own
 * detail kind. FiltroPlano sits on top and, on demand, hides rows marked Atualizado, refiltering
 * whenever marcasMudaram fires. Row numbers convert between list and grid through both proxies.
 */
#include "app/ModeloPlano.h"

#include <QBrush>
#include <QColor>

#include "cfop/PlanoCFOP.h"
#include "platform/dataset/DataSetTableModel.h"

// Nenhuma yields an empty string, so an unmarked row shows a blank mark cell.
QString SimboloMarca(MarcaPlano marca) {
  switch (marca) {
    case MarcaPlano::Incluir:
      return QStringLiteral("+");
    case MarcaPlano::Alterar:
      return QStringLiteral("≠");
    case MarcaPlano::Atualizado:
      return QStringLiteral("=");
    case MarcaPlano::SemGrupo:
      return QStringLiteral("!");
    case MarcaPlano::Nenhuma:
      break;
  }
  return {};
}

// Nenhuma yields an empty string; data turns that case into no tooltip at all.
QString SignificadoMarca(MarcaPlano marca) {
  switch (marca) {
    case MarcaPlano::Incluir:
      return QStringLiteral("a incluir");
    case MarcaPlano::Alterar:
      return QStringLiteral("a alterar");
    case MarcaPlano::Atualizado:
      return QStringLiteral("já atualizado");
    case MarcaPlano::SemGrupo:
      return QStringLiteral("sem grupo, não será incluído");
    case MarcaPlano::Nenhuma:
      break;
  }
  return {};
}

// Marks appear in the order Incluir, Alterar, Atualizado, SemGrupo, e.g. "+ a incluir     ≠ a
// alterar …"; the text is the tooltip of the mark column's header.
QString LegendaMarcas() {
  QStringList partes;
  for (MarcaPlano m :
       {MarcaPlano::Incluir, MarcaPlano::Alterar, MarcaPlano::Atualizado, MarcaPlano::SemGrupo})
    partes << SimboloMarca(m) + u' ' + SignificadoMarca(m);
  return partes.join(QStringLiteral("     "));
}

namespace {

// Beside the glyph, never instead of it.
QColor CorMarca(MarcaPlano marca) {
  // Nenhuma gets an invalid colour, but data checks for Nenhuma before asking for a colour.
  switch (marca) {
    case MarcaPlano::Incluir:
      return QColor(0, 120, 0);
    case MarcaPlano::Alterar:
      return QColor(0, 0, 255);
    case MarcaPlano::Atualizado:
      return QColor(110, 110, 110);
    case MarcaPlano::SemGrupo:
      return QColor(190, 0, 0);
    case MarcaPlano::Nenhuma:
      break;
  }
  return {};
}

// An Alterar line whose row already holds the amended texts is shown as Atualizado. Nenhuma is
// reached only for a value outside AcaoPlano.
MarcaPlano MarcaDe(const LinhaPlano& l) {
  switch (l.acao) {
    case AcaoPlano::Incluir:
      return MarcaPlano::Incluir;
    case AcaoPlano::Alterar:
      return l.jaAtualizado ? MarcaPlano::Atualizado : MarcaPlano::Alterar;
    case AcaoPlano::SemGrupo:
      return MarcaPlano::SemGrupo;
  }
  return MarcaPlano::Nenhuma;
}

}  // namespace

MarcasPlano::MarcasPlano(TDataSetTableModel* lista, bool detalhe, QObject* parent)
    : QIdentityProxyModel(parent), lista_(lista), detalhe_(detalhe) {
  setSourceModel(lista);
}

// Lines of the other detail kind are skipped. A later line with the same code replaces an earlier
// one in the hash.
void MarcasPlano::DefinirPlano(const Plano* plano) {
  porCodigo_.clear();
  if (plano)
    for (const LinhaPlano& l : plano->linhas)
      if (l.Detalhe() == detalhe_)
        porCodigo_.insert(l.codigo, {MarcaDe(l), l.TituloAtual(), l.Titulo()});
  // Marks and tooltips of every row.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  emit marcasMudaram();
}

// Null when there is no plan, the dataset is missing or inactive, the row is out of range, there
// is no CODIGO field, or the code is not in the plan. The code is read straight from the dataset
// at the list row and trimmed, so "1.000 " matches "1.000". The pointer stays valid until the next
// DefinirPlano.
const MarcasPlano::Linha* MarcasPlano::LinhaDe(int linhaLista) const {
  if (porCodigo_.isEmpty()) return nullptr;
  TClientDataSet* ds = lista_->DataSet();
  if (!ds || !ds->Active() || linhaLista < 0 || linhaLista >= ds->RecordCount()) return nullptr;
  const TField* codigo = ds->FindField(QStringLiteral("CODIGO"));
  if (!codigo) return nullptr;
  const auto it =
      porCodigo_.constFind(ds->ValueAt(linhaLista, codigo->Index()).toString().trimmed());
  return it == porCodigo_.constEnd() ? nullptr : &*it;
}

MarcaPlano MarcasPlano::Marca(int linhaLista) const {
  const Linha* l = LinhaDe(linhaLista);
  return l ? l->marca : MarcaPlano::Nenhuma;
}

int MarcasPlano::columnCount(const QModelIndex& parent) const {
  // Flat list: only the top level has columns, one more than the source.
  return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount() + 1;
}

QModelIndex MarcasPlano::index(int row, int column, const QModelIndex& parent) const {
  if (!hasIndex(row, column, parent)) return {};
  // Built here because the base class would ask the source, which has one column fewer, and refuse
  // the last column.
  return createIndex(row, column);
}

QModelIndex MarcasPlano::sibling(int row, int column, const QModelIndex& idx) const {
  return index(row, column, idx.parent());
}

QModelIndex MarcasPlano::mapToSource(const QModelIndex& proxyIndex) const {
  // Column 0 has no source counterpart; proxy column n is source column n-1.
  if (!proxyIndex.isValid() || proxyIndex.column() == 0 || !sourceModel()) return {};
  return sourceModel()->index(proxyIndex.row(), proxyIndex.column() - 1);
}

QModelIndex MarcasPlano::mapFromSource(const QModelIndex& sourceIndex) const {
  if (!sourceIndex.isValid()) return {};
  return createIndex(sourceIndex.row(), sourceIndex.column() + 1);
}

QVariant MarcasPlano::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const Linha* l = LinhaDe(index.row());
  // Checked before the column test, so hovering any cell of a row to rewrite shows both titles.
  if (role == Qt::ToolTipRole && l && l->marca == MarcaPlano::Alterar)
    // The first line holds no markup, so the tooltip stays plain text whatever the titles hold.
    return QStringLiteral("%1 %2\nTítulo atual no banco:\n%3\n\nTítulo após a alteração:\n%4")
        .arg(SimboloMarca(l->marca), SignificadoMarca(l->marca), l->tituloAtual, l->titulo);
  // Other columns delegate to the base class, which reaches the list through mapToSource.
  if (index.column() > 0) return QIdentityProxyModel::data(index, role);
  const MarcaPlano marca = l ? l->marca : MarcaPlano::Nenhuma;
  switch (role) {
    case Qt::DisplayRole:
      return SimboloMarca(marca);
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
      return marca == MarcaPlano::Nenhuma ? QVariant() : QVariant(SignificadoMarca(marca));
    case Qt::TextAlignmentRole:
      return int(Qt::AlignCenter);
    case Qt::ForegroundRole:
      return marca == MarcaPlano::Nenhuma ? QVariant() : QVariant(QBrush(CorMarca(marca)));
    default:
      return {};
  }
}

QVariant MarcasPlano::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers come from the base class. Horizontal section n is the list's section n-1;
  // section 0 has no title, only the legend tooltip.
  if (orientation != Qt::Horizontal || !sourceModel())
    return QIdentityProxyModel::headerData(section, orientation, role);
  if (section > 0) return sourceModel()->headerData(section - 1, orientation, role);
  if (role == Qt::ToolTipRole) return LegendaMarcas();
  return {};
}

Qt::ItemFlags MarcasPlano::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Replaces the list's flags for every column: cells can be selected but not edited.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

FiltroPlano::FiltroPlano(MarcasPlano* marcas, QObject* parent)
    : QSortFilterProxyModel(parent), marcas_(marcas) {
  setSourceModel(marcas);
  // New marks can change which rows are Atualizado, so the filter is rerun.
  connect(marcas, &MarcasPlano::marcasMudaram, this, [this] { invalidateRowsFilter(); });
}

void FiltroPlano::MostrarSomenteOQueMuda(bool somente) {
  if (somente == somente_) return;
  somente_ = somente;
  invalidateRowsFilter();
}

bool FiltroPlano::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  // Only top-level rows are filtered. With the filter off every row passes, and unmarked rows
  // always stay visible.
  return !somente_ || sourceParent.isValid() || marcas_->Marca(sourceRow) != MarcaPlano::Atualizado;
}

int FiltroPlano::LinhaLista(int linhaGrade) const {
  // Column 0 of this proxy maps to MarcasPlano's row, which equals the list's row because
  // MarcasPlano keeps the list's order.
  const QModelIndex i = mapToSource(index(linhaGrade, 0));
  return i.isValid() ? i.row() : -1;
}

int FiltroPlano::LinhaGrade(int linhaLista) const {
  const QModelIndex i = mapFromSource(marcas_->index(linhaLista, 0));
  return i.isValid() ? i.row() : -1;
}

// -1 when the list's current row is hidden by the filter or there is none.
int FiltroPlano::LinhaAtual() const { return LinhaGrade(marcas_->Lista()->CurrentRow()); }
