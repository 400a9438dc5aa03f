#pragma once

#include <QHash>
#include <QIdentityProxyModel>
#include <QSortFilterProxyModel>
#include <QString>

class TDataSetTableModel;
struct Plano;

// What F6 will do to one row of a list.
enum class MarcaPlano {
  Nenhuma,     // no plan yet, or the code is not in it
  Incluir,     // "+"
  Alterar,     // "≠": the row differs from the amendment and is rewritten
  Atualizado,  // "=": already holds the amended texts (rewritten all the same)
  SemGrupo,    // "!": missing and without its group: not written
};

// The glyph of a mark: readable without colour.
QString SimboloMarca(MarcaPlano marca);
// What a mark means, as the legend and the mark's tooltip say it.
QString SignificadoMarca(MarcaPlano marca);
// Every mark with its meaning, on one line.
QString LegendaMarcas();

// A list's grid columns behind one narrow column of marks. The rows are the list's, in its
// order. A row to rewrite has the database's current title as its tooltip.
class MarcasPlano : public QIdentityProxyModel {
  Q_OBJECT
 public:
  MarcasPlano(TDataSetTableModel* lista, bool detalhe, QObject* parent = nullptr);

  // Takes what it shows from the plan (a copy: the update replaces its plan while it
  // runs and the grids still paint). Null clears every mark.
  void DefinirPlano(const Plano* plano);
  MarcaPlano Marca(int linhaLista) const;
  TDataSetTableModel* Lista() const { return lista_; }

  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
  QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
  QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  void marcasMudaram();

 private:
  struct Linha {
    MarcaPlano marca = MarcaPlano::Nenhuma;
    QString tituloAtual, titulo;
  };
  const Linha* LinhaDe(int linhaLista) const;

  TDataSetTableModel* lista_;
  bool detalhe_;
  QHash<QString, Linha> porCodigo_;
};

// The marked rows, and on demand only those F6 changes: the rows already up to date are
// hidden, nothing else.
class FiltroPlano : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit FiltroPlano(MarcasPlano* marcas, QObject* parent = nullptr);

  void MostrarSomenteOQueMuda(bool somente);
  bool SomenteOQueMuda() const { return somente_; }
  // The list's row at a grid row, and the grid row of a list row (-1: hidden or none).
  int LinhaLista(int linhaGrade) const;
  int LinhaGrade(int linhaLista) const;
  // The grid row of the list's current row (-1: hidden or none).
  int LinhaAtual() const;

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  MarcasPlano* marcas_;
  bool somente_ = false;
};
