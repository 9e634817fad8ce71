// Toolbar rows for tests that care only about the buttons' tags.
#pragma once

#include "ui/Toolbar.h"

#include <iterator>
#include <vector>

// The first count tags as rows without images or captions.
template <class Tags>
std::vector<ToolbarItem> plainRows(const Tags& tags, int count)
{
    std::vector<ToolbarItem> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({std::data(tags)[i]});
    return rows;
}
