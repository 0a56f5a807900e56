#pragma once

#include "data/rows/Dataset.h"
#include "screens/WorkContext.h"
#include "workshop/board/BoardQueries.h"
#include "workshop/repair/Problems.h"

#include <memory>

// The two datasets the problems screen hands to the work screen, for one
// service order: its header row and its problem items.
struct OrderDatasets
{
    std::unique_ptr<data::Dataset> header;
    std::unique_ptr<data::Dataset> problem;

    OrderDatasets(data::Database& db, qint64 order)
        : header(std::make_unique<data::Dataset>(db))
        , problem(std::make_unique<data::Dataset>(db))
    {
        header->setSql(workshop::orderHeaderSql());
        header->setParam(QStringLiteral("numped"), order);
        problem->setSql(workshop::problemItemsSql());
        problem->setParam(QStringLiteral("numped"), order);
        problem->setKeyField(QStringLiteral("codproblema"));
    }

    // Reads both and makes the problem item current; false when the order
    // has no such item.
    bool open(qint64 codproblema)
    {
        header->open();
        problem->open();
        return problem->locate(QStringLiteral("codproblema"), codproblema);
    }

    // Who the screens act for.
    workshop::UserContext user;

    WorkContext context() const { return WorkContext{header.get(), problem.get(), user}; }
};
