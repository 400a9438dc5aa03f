#pragma once

#include <QString>
#include <cstdint>

// Small network and workstation routines.
bool Servidor_Responde_Porta(const QString& host, std::uint16_t port);
QString Retorna_Servidor_Caminho(const QString& caminho);
QString Retorna_Nome_Computador();
QString Retorna_IP_Local();
QString Retorna_Dominio_Usuario();
bool Estacao_Desenvolvedor();

// Connect time-out of Servidor_Responde_Porta, so an unreachable host never freezes the program.
inline constexpr int kTempoLimiteConexaoMs = 3000;
