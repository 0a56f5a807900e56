#pragma once

namespace ui {

class DataGrid;

// Shows the waiting list's rows in the colours of their rule (state, kind and
// warranty), the current row in bold.
void showWaitingListColours(DataGrid* grid);

} // namespace ui
