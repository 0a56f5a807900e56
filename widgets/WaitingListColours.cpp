/*
 * Gives a DataGrid's model a row rule that colours the waiting list's rows, then installs a
 * RowStyleDelegate to draw those colours.
 */
#include "widgets/WaitingListColours.h"

#include "widgets/DataGrid.h"
#include "widgets/RowStyleDelegate.h"
#include "workshop/board/BoardRules.h"

#include <QColor>

namespace ui {

void showWaitingListColours(DataGrid* grid)
{
    grid->datasetModel()->setRowRule(
        {QStringLiteral("status"), QStringLiteral("dtfatura"), QStringLiteral("tipopedido"), QStringLiteral("osgarantia")},
        [](int role, int, const QStringList& t) -> QVariant {
            if (role != Qt::BackgroundRole && role != Qt::ForegroundRole)
                return {};
            const workshop::RowColours c = workshop::waitingListColours(t.at(0), t.at(1), t.at(2), t.at(3));
            // Rule 0 means no colouring, so an invalid variant leaves the row in the default
            // colours.
            if (c.rule == 0)
                return {};
            // The role picks which 0xRRGGBB value fromRgb turns into the colour.
            return QColor::fromRgb(role == Qt::BackgroundRole ? c.background : c.text);
        });
    grid->setItemDelegate(new RowStyleDelegate(grid));
}

} // namespace ui
