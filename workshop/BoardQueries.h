#pragma once

#include <QString>

namespace workshop {

// Statements behind the board and the waiting list. Table names are lower
// case: servers on Linux compare them with case.
QString boardSql();                 // qryOS, fixed for the program's life
QString waitingListInitialSql();    // qryPendentes as the window is created
QString waitingListFilteredSql();   // rebuilt by the plate filter; binds :placa
QString orderHeaderSql();          // the board's columns for one service order; binds :numped
QString companySql();               // qryEmpresa

} // namespace workshop
