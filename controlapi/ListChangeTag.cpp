/*
 * Keeps a list's change tag by comparing names, order included, with those last returned under it.
 */
#include "controlapi/ListChangeTag.h"

uint64_t CListChangeTag::Current(const std::vector<std::wstring>& names)
{
    if (!returned) {
        returned = names;
    } else if (*returned != names) {
        tag.fetch_add(1);
        returned = names;
    }
    return tag.load();
}

void CListChangeTag::Move()
{
    tag.fetch_add(1);
    returned.reset();
}
