#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>

// The options of every mode, so that --help lists them all and an unknown
// option is refused the same way with or without a display.
struct CommandLineOptions
{
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Desenha a janela principal após a primeira atualização no PNG "
                                                 "ARQUIVO e termina."),
                                  QStringLiteral("ARQUIVO")};
    QCommandLineOption check{QStringLiteral("check"),
                             QStringLiteral("Confere as configurações e o banco de dados e diz onde fica o log. Sai com 0 "
                                            "se está tudo certo, 3 se nada falta mas há avisos (AVISO), 1 se falta "
                                            "algo ou não conectou.")};
    QCommandLineOption printBoard{QStringLiteral("print-board"),
                                  QStringLiteral("Imprime o quadro e a lista de espera como texto separado por "
                                                 "tabulações.")};
    QCommandLineOption report{QStringLiteral("report"),
                              QStringLiteral("Imprime por técnico os consertos iniciados e finalizados, o tempo "
                                             "trabalhado, as reaberturas e as pausas das datas DE [ATE], separados "
                                             "por tabulações.")};
    QCommandLineOption painel{QStringLiteral("painel"),
                              QStringLiteral("Mostra o quadro para a TV da oficina, em tela cheia: só leitura, sem "
                                             "login e sem ações, passando as páginas a cada 15 s.")};
    QCommandLineOption reportHtml{QStringLiteral("report-html"),
                                  QStringLiteral("Com --report: grava também o relatório como uma página HTML em "
                                                 "ARQUIVO."),
                                  QStringLiteral("ARQUIVO")};

    // Sets the description (where the settings come from, the board's keys)
    // and every option on `parser`.
    void addTo(QCommandLineParser& parser);
};

// Modes that never open a window: they must work without a display. An
// option the window does not know is refused here too, before any display is
// needed. Qt's own window options (-platform, -style...) go to the window.
bool windowless(int argc, char* argv[]);
