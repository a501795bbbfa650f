#!/usr/bin/env bash
# Fuzzes the REST query-string parser, with the planner and SQL builder behind it (tests/fuzz/rest-query).
exec "$(dirname "$0")/../fuzz/run.sh" rest-query 4096
