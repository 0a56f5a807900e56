#pragma once

#include "data/rows/Dataset.h"
#include "workshop/login/UserContext.h"

// What the work screen and the parts request screen work on, both owned by
// the problems screen: the chosen service order's header row (the board's
// columns for that one order) and the problem items with the current one;
// and the person who logged in to act there, in whose name both write.
struct WorkContext
{
    data::Dataset* header = nullptr;  // one row: numped, placa, cliente, ... (the board's fields)
    data::Dataset* problem = nullptr; // problemaitens of the order; its current row is the problem item
    workshop::UserContext user;
};
