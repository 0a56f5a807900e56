#pragma once

#include <QString>

namespace workshop {

// Statements of the problems screen and the vehicle history.

// qryDefeito: the problem items of one service order, newest first; binds :numped.
QString problemItemsSql();

// qryLista: the other service orders of the vehicle's plate, one row per
// model and brand, plates longer than three characters only; binds :placa
// and :numped (the service order shown, which is left out).
QString otherOrdersSql();

// QryPedido: every item of the service orders with that plate, model and
// brand, newest service order first; binds :placa, :modelo and :marca.
QString vehicleHistorySql();

// qryProblemas: the problem items of the history's first service order;
// binds :numped.
QString historyProblemsSql();

// The re-read of one problem item before it is worked on; binds :codproblema.
QString problemItemSql();

} // namespace workshop
