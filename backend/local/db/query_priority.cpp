/*
 * Holds a priority per thread, starting at Normal; a scope saves the old value and its destructor
 * restores it.
 */
#include "db/query_priority.h"

namespace kivoro::backend {

static thread_local QueryPriority t_priority = QueryPriority::Normal;

QueryPriority current_query_priority()
{
    return t_priority;
}

QueryPriorityScope::QueryPriorityScope(QueryPriority priority)
    : m_previous(t_priority)
{
    t_priority = priority;
}

QueryPriorityScope::~QueryPriorityScope()
{
    t_priority = m_previous;
}

}
