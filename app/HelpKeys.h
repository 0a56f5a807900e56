/*
 * Help text of the board's keyboard keys, which addTo appends to the settings description in
 * --help.
 */
#pragma once

#include <QString>

// The board's keys, for --help: the same actions as the clicks.
inline QString boardKeysHelp()
{
    // The keys are padded with spaces so the actions line up in a terminal.
    return QStringLiteral("Teclas do quadro:\n"
                          "  Setas, Page Up/Page Down  mudam o painel atual\n"
                          "  Enter                     problemas da O.S. do painel atual (pede o login)\n"
                          "  F7                        coloca a O.S. como AGUARDANDO APROVAÇÃO\n"
                          "  F8                        assume o serviço\n"
                          "  F5                        atualiza o quadro e a lista");
}
