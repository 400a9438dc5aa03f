#pragma once

// The journal of a run that writes the CFOP tables: one CSV file per run, one line per code
// with its values before and the values written, so that the run can be undone. One header
// for all of its parts.
#include "cfop/DiarioArquivo.h"
#include "cfop/DiarioBanco.h"
#include "cfop/DiarioColunas.h"
#include "cfop/DiarioFormato.h"
#include "cfop/DiarioLeitor.h"
