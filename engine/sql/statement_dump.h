#pragma once
// A readable picture of a parsed statement: each query's kind and flags,
// its lists and its trees as text, one item per line. Tests compare parsed
// statements through it; it is also handy in a debugger. A table password
// never appears in it.
//
//   statement SELECT parameters 1
//   #1 SELECT master select-star
//     column * 
//     source 1 t as t in ""
//     where (a = ?)
//
// Trees: columns as (table.)name, operators as (left OP right) or (OP x),
// functions as NAME(arguments), predicates as (tested WORDS arguments),
// string constants quoted, "?" for a parameter, a sub-select as
// (SELECT #n) with n its place in the statement's query list.

#include <string>

namespace molvex {

class TExpToken;

namespace sql {

class TDataQuery;
class TQueryStatement;

std::string DumpStatement(const TQueryStatement& statement);
std::string DumpQuery(const TDataQuery& query);
std::string DumpExpression(const TExpToken* tree);

}  // namespace sql
}  // namespace molvex
