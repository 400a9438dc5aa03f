#pragma once

#include <QString>
#include <QStringList>

#include "platform/Text.h"

// The text of a list: every entry followed by a carriage return and a line feed.
QString TextoDaLista(const QStringList& lista);

// A text split into lines at CR LF, CR or LF; a final line break adds no empty line.
QStringList LinhasDoTexto(const QString& texto);
