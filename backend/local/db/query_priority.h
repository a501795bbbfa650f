#pragma once

namespace kivoro::backend {

// How urgent the database work of the current handler thread is. A caller that keeps several handlers busy for a
// while gets Background: its statements then run on connections the system schedules after everyone else's, so a
// single heavy user no longer sets how long a light request waits for the processor.
enum class QueryPriority {
    Normal,
    Background,
};

QueryPriority current_query_priority();

// The current thread's priority while one job runs.
class QueryPriorityScope {
public:
    explicit QueryPriorityScope(QueryPriority);
    ~QueryPriorityScope();
    QueryPriorityScope(QueryPriorityScope const&) = delete;
    QueryPriorityScope& operator=(QueryPriorityScope const&) = delete;

private:
    QueryPriority m_previous;
};

}
