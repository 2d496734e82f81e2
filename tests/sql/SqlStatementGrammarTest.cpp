// The grammar of the statements beyond SELECT, family by family: each text
// gives the tree described field by field (SqlTreeDescription.h), or the
// parser's whole message with its line and position. Rows marked parse-only
// are texts this language reads that Firebird 3 does not run, with the reason.
#include "SqlTreeDescription.h"

#include "sql/SqlParser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace kx {
namespace {

// Checks the SQL parser by text comparison: a row pairs one SQL text with the exact string it must
// yield. The rows sit in three constant tables, and each table is handed to the same parameterised
// test, which sends the text through ParseOutcome and compares the result with the expected
// string. ParseOutcome flattens success and failure into one string, so it loses the exception's
// class; a separate test lets exceptions through to check that. A last test builds very deep
// procedure bodies in code, since such texts are too long for a table. Each text gets its own
// stream and parser, so rows do not affect each other and may run in any order.
struct TGrammarCase {
  // Becomes the last part of the test's name through CaseName. GoogleTest accepts only ASCII
  // letters, digits and underscores there, and the name must be non-empty and unique within its
  // table, so a row copied without renaming breaks the registration of the tests and not just that
  // row.
  const char* Name;
  const char* Sql;
  // Compared whole, so spacing and quoting count. A position is the column of the offending
  // token's last character: in "insert into t default values" the word default fills columns 15 to
  // 21, hence pos 21. At the end of the text it is the text's length: "grant select on t" gives
  // pos 17. In trees, plain names are in upper case and quoted ones keep their case and quotes.
  // Zero values are left out: a trigger with BEFORE shows no Moment, one with AFTER shows
  // Moment=1, and decimal(9, 0) shows no Scale.
  const char* Expected; // the tree's description, or the error message
};

// clang-format off
const TGrammarCase DataCases[] = {
    {"InsertWithColumnsAndValues", "insert into t (a, b) values (1, 2)",
     "Insert{TableName=T, Fields=[A, B], Values=[Lit(1), Lit(2)]}"},
    {"InsertFromSelect", "insert into t select a from u",
     "Insert{TableName=T, Select=SelectStatement{Fields=[Field{Expression=Col(A)}], Tables=[Table{ObjectName=U}]}}"},
    // Parse-only: Firebird refuses an empty list.
    {"InsertEmptyValuesKeepsAnEmptyList", "insert into t values ()",
     "Insert{TableName=T, Values=[]}"},
    {"InsertValueListDropsAnEmptyPosition", "insert into t values (1,)",
     "Insert{TableName=T, Values=[Lit(1)]}"},
    {"InsertDefaultValuesRefused", "insert into t default values",
     "Error: line 1, pos 21: Unexpected token: default, expected one of SELECT,VALUES"},
    {"InsertColumnListNeedsCommas", "insert into t (a b) values (1)",
     "Error: line 1, pos 18: Unexpected token: b, expected one of ),,"},
    {"InsertNeedsInto", "insert t values (1)",
     "Error: line 1, pos 8: Unexpected token: 't', expected: 'INTO'"},
    {"UpdateTwoPairsTheSecondQualified", "update t set a = 1, t.b = 2 where id = 3",
     "Update{TableName=T, Values=[Pair{FieldName=A, Value=Lit(1)}, Pair{FieldName=T.B, Value=Lit(2)}], WhereClause=(Col(ID) = Lit(3))}"},
    {"UpdateWithoutWhere", "update t set a = 1",
     "Update{TableName=T, Values=[Pair{FieldName=A, Value=Lit(1)}]}"},
    {"UpdateNameWithTwoQualifiersRefused", "update t set a.b.c = 1",
     "Error: line 1, pos 17: Unexpected token: '.', expected: '='"},
    {"UpdateNeedsSet", "update t a = 1",
     "Error: line 1, pos 10: Unexpected token: 'a', expected: 'SET'"},
    {"DeleteKeepsItsAlias", "delete from t x where x.id = 1",
     "Delete{TableName=T, AliasName=X, WhereClause=(Col(X.ID) = Lit(1))}"},
    {"DeleteEveryRow", "delete from t",
     "Delete{TableName=T}"},
    {"DeleteNeedsFrom", "delete t where a = 1",
     "Error: line 1, pos 8: Unexpected token: 't', expected: 'FROM'"},
    {"Commit", "commit",
     "Commit"},
    {"CommitWorkRetainSnapshot", "commit work retain snapshot",
     "Commit{Work=true, Retain=true}"},
    // Parse-only: transaction names and RELEASE are embedded SQL.
    {"CommitInItsFixedOrder", "commit work transaction tr release retain",
     "Commit{Release=true, TransactionName=TR, Work=true, Retain=true}"},
    {"CommitRetainBeforeWorkRefused", "commit retain work",
     "Error: line 1, pos 18: Unexpected token: work"},
    {"RollbackTransactionMustComeFirst", "rollback work transaction tr",
     "Error: line 1, pos 25: Unexpected token: transaction"},
    // Parse-only: embedded SQL.
    {"RollbackInItsFixedOrder", "rollback transaction tr work release",
     "Rollback{Release=true, TransactionName=TR, Work=true}"},
    {"ExecuteProcedureWithoutParentheses", "execute procedure p 1, 2 returning_values :a, :b",
     "ExecuteProcedure{ProcedureName=P, Params=[Lit(1), Lit(2)], OutParams=[A, B]}"},
    {"ExecuteProcedureWithParentheses", "execute procedure p (1, 2) returning_values (:a, :b)",
     "ExecuteProcedure{ProcedureName=P, Params=[Lit(1), Lit(2)], OutParams=[A, B]}"},
    {"ExecuteProcedureWithoutArguments", "execute procedure p",
     "ExecuteProcedure{ProcedureName=P}"},
    // Parse-only: embedded SQL.
    {"ExecuteProcedureInATransaction", "execute procedure transaction tr p (1)",
     "ExecuteProcedure{TransactionName=TR, ProcedureName=P, Params=[Lit(1)]}"},
    {"ExecuteProcedureWithASubSelect", "execute procedure p (select max(a) from t)",
     "ExecuteProcedure{ProcedureName=P, Params=[SelectExpression{Select=SelectStatement{Fields=[Field{Expression=Aggregate{Aggregate=3, Expression=Col(A)}}], Tables=[Table{ObjectName=T}]}}]}"},
    {"ExecuteProcedureOutputWithoutColon", "execute procedure p 1 returning_values a",
     "ExecuteProcedure{ProcedureName=P, Params=[Lit(1)], OutParams=[A]}"},
    {"ExecuteProcedureStrayParenthesis", "execute procedure p 1)",
     "Error: line 1, pos 22: Unexpected token: )"},
    {"ExecuteProcedureUnclosedParenthesis", "execute procedure p (1",
     "Error: line 1, pos 22: Unexpected token: , expected one of )"},
    {"ExecuteProcedureExpressionAfterParentheses", "execute procedure p (1) * 2",
     "Error: line 1, pos 25: Unexpected token: *"},
    {"ExecuteProcedureEmptyParentheses", "execute procedure p ()",
     "Error: line 1, pos 22: Unexpected token: )"},
    {"ExecuteStatementRefused", "execute statement 'x'",
     "Error: line 1, pos 17: Unexpected token: 'statement', expected: 'PROCEDURE'"},
    {"SetGenerator", "set generator g to 5",
     "SetGenerator{ObjectName=G, NewValue=5}"},
    {"SetGeneratorSmallestValue", "set generator g to -2147483648",
     "SetGenerator{ObjectName=G, NewValue=-2147483648}"},
    // Kept as specified: 32-bit values only.
    {"SetGeneratorBeyond32BitsRefused", "set generator g to 2147483648",
     "\"2147483648\" is an invalid integer"},
    {"SetGeneratorNeedsTo", "set generator g 5",
     "Error: line 1, pos 17: Unexpected token: '5', expected: 'TO'"},
    {"SetTermRefused", "set term ^",
     "Error: line 1, pos 8: Unexpected token: term"},
    {"SetStatisticsRefused", "set statistics index ix",
     "Error: line 1, pos 14: Unexpected token: statistics"},
    {"Connect", "connect 'db.fdb'",
     "Connect{DatabaseName='db.fdb'}"},
    {"ConnectWithEveryClause", "connect 'db.fdb' user 'u' password 'p' role 'r' cache 100",
     "Connect{DatabaseName='db.fdb', UserName='u', Password='p', Role='r', Cache=100}"},
    {"ConnectCacheBeyond32BitsIsZero", "connect 'db.fdb' cache 99999999999",
     "Connect{DatabaseName='db.fdb'}"},
    {"ConnectRoleBeforeUserRefused", "connect 'db.fdb' role 'r' user 'u'",
     "Error: line 1, pos 30: Unexpected token: user"},
    {"ConnectNeedsAString", "connect db",
     "Error: line 1, pos 10: Unexpected token: 'db', expected: 'String'"},
    {"GrantPrivilegesWithColumnsAndGrantOption", "grant select, update (a, b) on t to user u, public with grant option",
     "TableGrant{Grantees=[User(U), Public(PUBLIC)], GrantOption=true, Privileges=[SelectPrivilege, UpdatePrivilege{Columns=[A, B]}], TableName=T}"},
    {"GrantAllToObjectsAndGroups", "grant all on t to procedure p, trigger tr, view v, group g",
     "TableGrant{Grantees=[Procedure(P), Trigger(TR), View(V), Group(G)], Privileges=[AllPrivilege], TableName=T}"},
    {"GrantAllPrivileges", "grant all privileges on t to u",
     "TableGrant{Grantees=[User(U)], Privileges=[AllPrivilege], TableName=T}"},
    {"GrantInsertDeleteReferences", "grant insert, delete, references (id) on t to u",
     "TableGrant{Grantees=[User(U)], Privileges=[InsertPrivilege, DeletePrivilege, ReferencePrivilege{Columns=[ID]}], TableName=T}"},
    {"GrantToQuotedUser", "grant select on t to \"Mixed\"",
     "TableGrant{Grantees=[User(\"Mixed\")], Privileges=[SelectPrivilege], TableName=T}"},
    {"GrantRoles", "grant r1, r2 to u, public with admin option",
     "RoleGrant{Grantees=[User(U), Public(PUBLIC)], AdminOption=true, Roles=[R1, R2]}"},
    {"GrantRoleToGroupRefused", "grant r to group g",
     "Error: line 1, pos 16: Unexpected token: group, expected one of identifier,PUBLIC,USER"},
    {"GrantRoleToProcedureRefused", "grant r to procedure p",
     "Error: line 1, pos 20: Unexpected token: procedure, expected one of identifier,PUBLIC,USER"},
    {"GrantExecuteToObjects", "grant execute on procedure p to procedure q, trigger tr, view v, public with grant option",
     "ProcedureGrant{Grantees=[Procedure(Q), Trigger(TR), View(V), Public(PUBLIC)], GrantOption=true, ProcedureName=P}"},
    {"GrantExecuteToGroupRefused", "grant execute on procedure p to group g",
     "Error: line 1, pos 37: Unexpected token: group, expected one of identifier,PROCEDURE,PUBLIC,TRIGGER,USER,VIEW"},
    {"GrantWithoutGranteesRefused", "grant select on t",
     "Error: line 1, pos 17: Unexpected token: '', expected: 'TO'"},
    {"GrantOfAStringRefused", "grant 'x' on t to u",
     "Error: line 1, pos 9: Unexpected token: x, expected one of identifier,ALL,DELETE,EXECUTE,INSERT,REFERENCES,SELECT,UPDATE"},
    {"GrantExecuteAmongTablePrivilegesRefused", "grant select, execute on t to u",
     "Error: line 1, pos 21: Unexpected token: execute, expected one of DELETE,INSERT,REFERENCES,SELECT,UPDATE"},
    {"GrantToAStringRefused", "grant select on t to 'u'",
     "Error: line 1, pos 24: Unexpected token: u, expected one of identifier,GROUP,PROCEDURE,PUBLIC,TRIGGER,USER,VIEW"},
    {"RevokeGrantOption", "revoke grant option for select on t from u",
     "TableRevoke{Grantees=[User(U)], GrantOption=true, Privileges=[SelectPrivilege], TableName=T}"},
    {"RevokeAllFromGroupAndPublic", "revoke all on t from group g, public",
     "TableRevoke{Grantees=[Group(G), Public(PUBLIC)], Privileges=[AllPrivilege], TableName=T}"},
    // Kept as specified: the option is not printed.
    {"RevokeExecuteKeepsItsGrantOption", "revoke execute on procedure p from u with grant option",
     "ProcedureRevoke{Grantees=[User(U)], GrantOption=true, ProcedureName=P}"},
    {"RevokeRole", "revoke r from u, public",
     "RoleRevoke{Grantees=[User(U), Public(PUBLIC)], Roles=[R]}"},
    {"RevokeRoleHasNoAdminOption", "revoke r from u with admin option",
     "Error: line 1, pos 20: Unexpected token: with"},
    {"RevokeNeedsFrom", "revoke select on t to u",
     "Error: line 1, pos 21: Unexpected token: 'to', expected: 'FROM'"},
    {"RevokeOfAStringRefused", "revoke 'x' from u",
     "Error: line 1, pos 10: Unexpected token: x, expected one of identifier,ALL,DELETE,EXECUTE,GRANT,INSERT,REFERENCES,SELECT,UPDATE"},
};
// clang-format on

// clang-format off
const TGrammarCase SchemaCases[] = {
    {"CreateTableWithColumnsAndATableConstraint", "create table t (id integer not null primary key, name varchar(40) character set utf8, constraint fk foreign key (x) references u (id) on delete cascade)",
     "CreateTable{ObjectName=T, FieldDefs=[FieldDef{FieldName=ID, FieldType=Type{DataType=INT, NotNull=true, Constraint=PrimaryKeyField}}, FieldDef{FieldName=NAME, FieldType=Type{DataType=VARCHAR, Len=40, CharSet=UTF8}}], Constraints=[TableForeignKey{ConstraintName=FK, FieldList=[X], Definition=References{TableName=U, FieldList=[ID], OnDelete=2}}]}"},
    {"ColumnAfterTableConstraintRefused", "create table t (constraint pk primary key (id), id integer)",
     "Error: line 1, pos 50: Unexpected token: id"},
    {"PrimaryKeyAndUniqueOnOneColumnRefused", "create table t (id integer primary key unique)",
     "Error: line 1, pos 45: Only one primary/unique field constraint allowed"},
    {"NamedPrimaryKeyAfterUniqueRefused", "create table t (id integer unique constraint pk primary key)",
     "Error: line 1, pos 55: Only one primary/unique field constraint allowed"},
    {"ColumnConstraintsCollectInAList", "create table t (id integer constraint u1 unique check (id > 0) references u)",
     "CreateTable{ObjectName=T, FieldDefs=[FieldDef{FieldName=ID, FieldType=Type{DataType=INT, Constraint=FieldConstraints{List=[UniqueField{ConstraintName=U1}, CheckField{Expression=(Col(ID) > Lit(0))}, ForeignKeyField{Definition=References{TableName=U}}]}}}]}"},
    {"ColumnWithoutTypeRefused", "create table t (id integer, foo)",
     "Error: line 1, pos 32: Unexpected token: )"},
    {"ColumnCheckNamesTheColumn", "create table t (a integer check (a > 0))",
     "CreateTable{ObjectName=T, FieldDefs=[FieldDef{FieldName=A, FieldType=Type{DataType=INT, Constraint=CheckField{Expression=(Col(A) > Lit(0))}}}]}"},
    {"ColumnDefaultNotNullCollate", "create table t (a varchar(10) default 1 not null collate unicode)",
     "CreateTable{ObjectName=T, FieldDefs=[FieldDef{FieldName=A, FieldType=Type{DataType=VARCHAR, Len=10, Collation=Collation(UNICODE), DefaultValue=1, NotNull=true}}]}"},
    {"CollateOfAnIntegerColumnRefused", "create table t (a integer default 1 not null collate x)",
     "Error: line 1, pos 52: Invalid use of COLLATE"},
    {"ComputedColumns", "create table t (c computed by (a + 1), d computed (a * 2))",
     "CreateTable{ObjectName=T, FieldDefs=[FieldDef{FieldName=C, ComputedBy=(Col(A) + Lit(1))}, FieldDef{FieldName=D, ComputedBy=(Col(A) * Lit(2))}]}"},
    {"ComputedColumnParameterRefused", "create table t (c computed by (:p))",
     "Error: line 1, pos 32: Unexpected token: :"},
    // Parse-only: Firebird 3 refuses external files by default (ExternalFileAccess = None).
    {"ExternalFileTable", "create table t external file 'x.txt' (a char(10))",
     "CreateTable{ObjectName=T, ExternalFileName='x.txt', FieldDefs=[FieldDef{FieldName=A, FieldType=Type{DataType=CHAR, Len=10}}]}"},
    // Parse-only: as above.
    {"ExternalTableWithoutFile", "create table t external 'x.txt' (a char(10))",
     "CreateTable{ObjectName=T, ExternalFileName='x.txt', FieldDefs=[FieldDef{FieldName=A, FieldType=Type{DataType=CHAR, Len=10}}]}"},
    {"DomainColumnsQuotedAndPlain", "create table t (a \"My Domain\" not null, b d_name)",
     "CreateTable{ObjectName=T, FieldDefs=[FieldDef{FieldName=A, FieldType=Type{DataType=domain \"My Domain\", NotNull=true}}, FieldDef{FieldName=B, FieldType=Type{DataType=domain D_NAME}}]}"},
    {"NumericAndDecimalScales", "create table t (a numeric(15, 2), b numeric(15), c decimal(9, 0))",
     "CreateTable{ObjectName=T, FieldDefs=[FieldDef{FieldName=A, FieldType=Type{DataType=NUMERIC, Len=15, Scale=2}}, FieldDef{FieldName=B, FieldType=Type{DataType=NUMERIC, Len=15}}, FieldDef{FieldName=C, FieldType=Type{DataType=DECIMAL, Len=9}}]}"},
    {"VarcharVaryingRefused", "create domain d varchar varying",
     "Error: line 1, pos 31: VARYING not allowed at this point."},
    {"IntegerCollateRefused", "create domain d integer collate x",
     "Error: line 1, pos 31: Invalid use of COLLATE"},
    {"CstringOutsideExternalFunctionRefused", "create domain d cstring(10)",
     "Error: line 1, pos 23: Unexpected token: cstring"},
    {"BlobSubTypeAndSegmentSize", "create domain d blob sub_type text segment size 80",
     "CreateDomain{ObjectName=D, TypeDefinition=Type{DataType=BLOB, Len=80, BlobType=1}}"},
    {"BlobInParenthesesIsTheSameType", "create domain d blob(80, 1)",
     "CreateDomain{ObjectName=D, TypeDefinition=Type{DataType=BLOB, Len=80, BlobType=1}}"},
    {"BlobUnknownSubTypeRefused", "create domain d blob sub_type foo",
     "Error: line 1, pos 33: Unexpected token: foo, expected one of integer number,BINARY,TEXT"},
    {"BlobSubTypeAfterParenthesesRefused", "create domain d blob(80) sub_type 1",
     "Error: line 1, pos 33: Unexpected token: sub_type"},
    {"BlobCharacterSet", "create domain d blob sub_type 1 character set utf8",
     "CreateDomain{ObjectName=D, TypeDefinition=Type{DataType=BLOB, BlobType=1, CharSet=UTF8}}"},
    {"ArrayWithCharacterSetAfterIt", "create domain d char(3) [4] character set utf8",
     "CreateDomain{ObjectName=D, TypeDefinition=Type{DataType=CHAR, Len=3, ArrayDim=4, CharSet=UTF8}}"},
    {"DomainCheckColumnRefused", "create domain d integer check (value > 0 and a > 1)",
     "Error: line 1, pos 48: Unexpected token: >"},
    {"DomainCheckParameterRefused", "create domain d integer check (value > :p)",
     "Error: line 1, pos 40: Unexpected token: :"},
    {"DomainConstraintRefused", "create domain d integer primary key",
     "Error: line 1, pos 31: Unexpected token: primary"},
    {"DomainOfDomainRefused", "create domain d other_domain",
     "Error: line 1, pos 28: Domain name not allowed in type definition."},
    {"DomainDefaultNotALiteralRefused", "create domain d integer default x",
     "Error: line 1, pos 33: Invalid literal: \"x\""},
    {"DomainEveryClause", "create domain d integer default -1 not null check (value <> 0) not null",
     "CreateDomain{ObjectName=D, TypeDefinition=Type{DataType=INT, DefaultValue=-1, NotNull=true, Check=(Lit(VALUE) <> Lit(0))}}"},
    {"DomainNationalCharacter", "create domain d as national character (5)",
     "CreateDomain{ObjectName=D, TypeDefinition=Type{DataType=NATIONAL CHARACTER, Len=5}}"},
    // Kept as specified: Firebird wants TO before the new name.
    {"AlterDomainRenameWithoutTo", "alter domain d newname",
     "AlterDomainRename{ObjectName=D, NewName=NEWNAME}"},
    {"AlterDomainRenameWithToRefused", "alter domain d to e",
     "Error: line 1, pos 17: Unexpected token: to, expected one of identifier,ADD,DROP,SET,TYPE"},
    {"AlterDomainDropDefault", "alter domain d drop default",
     "AlterDomainDropDefault{ObjectName=D}"},
    {"AlterDomainDropConstraint", "alter domain d drop constraint",
     "AlterDomainDropCheck{ObjectName=D}"},
    {"AlterDomainDropCheckRefused", "alter domain d drop check",
     "Error: line 1, pos 25: Unexpected token: check"},
    {"AlterDomainSetDefault", "alter domain d set default 'x'",
     "AlterDomainSetDefault{ObjectName=D, DefaultValue='x'}"},
    {"AlterDomainSetDefaultUser", "alter domain d set default user",
     "AlterDomainSetDefault{ObjectName=D, DefaultValue=USER}"},
    {"AlterDomainSetDefaultNotALiteralRefused", "alter domain d set default x",
     "Error: line 1, pos 28: Invalid literal: \"x\""},
    {"AlterDomainAddNamedCheck", "alter domain d add constraint check (value > 1)",
     "AlterDomainAddCheck{ObjectName=D, Check=(Lit(VALUE) > Lit(1))}"},
    {"AlterDomainAddCheck", "alter domain d add check (value > 1)",
     "AlterDomainAddCheck{ObjectName=D, Check=(Lit(VALUE) > Lit(1))}"},
    {"AlterDomainAddWithoutCheckRefused", "alter domain d add value > 1",
     "Error: line 1, pos 24: Unexpected token: 'value', expected: 'CHECK'"},
    {"AlterDomainType", "alter domain d type varchar(10)",
     "AlterDomainType{ObjectName=D, NewType=Type{DataType=VARCHAR, Len=10}}"},
    {"AlterDomainTypeTakesNoClauses", "alter domain d type integer not null",
     "Error: line 1, pos 31: Unexpected token: not"},
    {"AlterDomainUnknownRefused", "alter domain d collate x",
     "Error: line 1, pos 22: Unexpected token: collate, expected one of identifier,ADD,DROP,SET,TYPE"},
    {"CreateGenerator", "create generator g",
     "CreateGenerator{ObjectName=G}"},
    {"AlterGeneratorRefused", "alter generator g",
     "Error: line 1, pos 17: Alter generator statement unknown"},
    {"AlterGeneratorNeedsAName", "alter generator 5",
     "Error: line 1, pos 17: Unexpected token: '5', expected: 'identifier'"},
    {"CreateRole", "create role r",
     "CreateRole{ObjectName=R}"},
    {"AlterRoleRefused", "alter role r",
     "Error: line 1, pos 10: Unexpected token: role"},
    {"CreateException", "create exception e 'message'",
     "CreateException{ObjectName=E, ExceptionMessage='message'}"},
    {"AlterException", "alter exception e 'other'",
     "AlterException{ObjectName=E, ExceptionMessage='other'}"},
    {"ExceptionNeedsAString", "create exception e message",
     "Error: line 1, pos 26: Unexpected token: 'message', expected: 'String'"},
    {"CreateIndex", "create index ix on t (a, b)",
     "CreateIndex{ObjectName=IX, TableName=T, FieldNames=[A, B]}"},
    {"CreateUniqueAscendingIndex", "create unique ascending index ix on t (a)",
     "CreateIndex{ObjectName=IX, Options=Asc+Unique, TableName=T, FieldNames=[A]}"},
    {"CreateUniqueDescendingIndex", "create unique descending index ix on t (a)",
     "CreateIndex{ObjectName=IX, Options=Desc+Unique, TableName=T, FieldNames=[A]}"},
    {"UniqueAfterDescendingRefused", "create descending unique index ix on t (a)",
     "Error: line 1, pos 24: Unexpected token: 'unique', expected: 'INDEX'"},
    {"IndexColumnDirectionRefused", "create index ix on t (a desc)",
     "Error: line 1, pos 28: Unexpected token: 'desc', expected: ')'"},
    {"IndexWithoutColumnsRefused", "create index ix on t ()",
     "Error: line 1, pos 23: Unexpected token: ')', expected: 'identifier'"},
    {"AlterIndexInactive", "alter index ix inactive",
     "AlterIndex{ObjectName=IX, Inactive=true}"},
    {"AlterIndexActive", "alter index ix active",
     "AlterIndex{ObjectName=IX}"},
    {"AlterIndexNeedsItsState", "alter index ix",
     "Error: line 1, pos 14: Unexpected token: , expected one of ACTIVE,INACTIVE"},
    {"AlterUniqueIndexRefused", "alter unique index ix active",
     "Error: line 1, pos 12: Unexpected token: 'unique', expected: 'INDEX'"},
    {"CreateViewWithColumnsAndCheckOption", "create view v (a, b) as select a, b from t with check option",
     "CreateView{ObjectName=V, Fields=[A, B], Select=SelectStatement{Fields=[Field{Expression=Col(A)}, Field{Expression=Col(B)}], Tables=[Table{ObjectName=T}]}, WithCheckOption=true}"},
    {"CreateViewOfEveryColumn", "create view v as select * from t",
     "CreateView{ObjectName=V, Select=SelectStatement{Fields=[*], Tables=[Table{ObjectName=T}]}}"},
    {"AlterViewRefused", "alter view v as select a from t",
     "Error: line 1, pos 10: Unexpected token: view"},
    {"ViewWithOptionWithoutCheckRefused", "create view v as select a from t with option",
     "Error: line 1, pos 44: Unexpected token: 'option', expected: 'CHECK'"},
    {"AlterTableColumnOperations", "alter table t add c integer, drop d, alter column e type varchar(10), alter f to g, alter column h position 2",
     "AlterTable{ObjectName=T, Operations=[AddField{Element=FieldDef{FieldName=C, FieldType=Type{DataType=INT}}}, DropField{ObjectName=D}, AlterFieldType{ObjectName=E, NewType=Type{DataType=VARCHAR, Len=10}}, AlterFieldName{ObjectName=F, NewName=G}, AlterFieldPosition{ObjectName=H, NewPosition=2}]}"},
    {"AlterTableConstraintOperations", "alter table t add constraint pk primary key (a), add unique (b), drop constraint c, add foreign key (x) references u",
     "AlterTable{ObjectName=T, Operations=[AddConstraint{Element=TablePrimaryKey{ConstraintName=PK, FieldList=[A]}}, AddConstraint{Element=TableUnique{FieldList=[B]}}, DropConstraint{ObjectName=C}, AddConstraint{Element=TableForeignKey{FieldList=[X], Definition=References{TableName=U}}}]}"},
    {"AlterTableAddNothingRefused", "alter table t add",
     "Error: line 1, pos 17: Unexpected token: , expected one of identifier,CONSTRAINT,CHECK,FOREIGN,PRIMARY,UNIQUE"},
    {"AlterTableUnknownOperationRefused", "alter table t modify a integer",
     "Error: line 1, pos 20: Unexpected token: modify, expected one of ALTER,ADD,DROP"},
    {"AlterColumnSetDefaultRefused", "alter table t alter a set default 1",
     "Error: line 1, pos 25: Unexpected token: set, expected one of POSITION,TYPE,TO"},
    {"AlterColumnPositionNeedsANumber", "alter table t alter column a position x",
     "Error: line 1, pos 39: Unexpected token: 'x', expected: 'integer number'"},
    {"CreateDatabaseInItsFixedOrder", "create database 'x.fdb' user 'u' password 'p' page_size = 4096 length 100 pages default character set utf8 file 'y.fdb' starting at page 101",
     "CreateDatabase{FileName='x.fdb', UserName='u', Password='p', PageSize=4096, Length=100, CharSet=UTF8, SecondaryFiles=[File{FileName='y.fdb', StartPage=101}]}"},
    {"CreateDatabaseUserAfterPageSizeRefused", "create database 'x.fdb' page_size 4096 user 'u'",
     "Error: line 1, pos 43: Unexpected token: user"},
    {"CreateSchemaWithFiles", "create schema 'x.fdb' length = 10 page file 'y' length 5 pages starting 10 file 'z'",
     "CreateDatabase{UseSchema=true, FileName='x.fdb', Length=10, SecondaryFiles=[File{FileName='y', Length=5, StartPage=10}, File{FileName='z'}]}"},
    {"FileLengthTwiceRefused", "create database 'x.fdb' file 'y' length 5 length 6",
     "Error: line 1, pos 48: Unexpected token: length"},
    {"CreateDatabasePageSizeBeyond32BitsIsZero", "create database 'x.fdb' page_size 99999999999",
     "CreateDatabase{FileName='x.fdb'}"},
    {"CreateDatabaseNeedsAString", "create database x",
     "Error: line 1, pos 17: Unexpected token: 'x', expected: 'String'"},
    {"AlterDatabaseAddFiles", "alter database add file 'y' starting at 100 file 'z'",
     "AlterDatabase{Operations=[File{FileName='y', StartPage=100}, File{FileName='z'}]}"},
    {"AlterSchemaAddFiles", "alter schema add file 'y' add file 'z' length 10",
     "AlterDatabase{UseSchema=true, Operations=[File{FileName='y'}, File{FileName='z', Length=10}]}"},
    {"AlterDatabaseNeedsAdd", "alter database file 'y'",
     "Error: line 1, pos 19: Unexpected token: 'file', expected: 'ADD'"},
    {"CreateShadowWithEveryClause", "create shadow 1 manual conditional 'x.shd' length = 100 pages file 'y' starting at 100",
     "CreateShadow{Number=1, Manual=true, Conditional=true, FileName='x.shd', Length=100, SecondaryFiles=[File{FileName='y', StartPage=100}]}"},
    {"CreateAutomaticShadow", "create shadow 2 auto 'x.shd'",
     "CreateShadow{Number=2, FileName='x.shd'}"},
    {"ShadowNeedsANumber", "create shadow s 'x'",
     "Error: line 1, pos 15: Unexpected token: 's', expected: 'integer number'"},
    {"AlterShadowRefused", "alter shadow 1 'x'",
     "Error: line 1, pos 12: Unexpected token: shadow"},
    {"CreateUnknownObjectRefused", "create foo x",
     "Error: line 1, pos 10: Expected database object type. Got: 'foo'"},
    {"AlterUnknownObjectRefused", "alter foo x",
     "Error: line 1, pos 9: Expected database object type. Got: 'foo'"},
    {"DropUnknownObjectRefused", "drop foo x",
     "Error: line 1, pos 8: Expected database object type. Got: 'foo'"},
    {"DropTable", "drop table t",
     "DropTable{ObjectName=T}"},
    {"DropIndex", "drop index ix",
     "DropIndex{ObjectName=IX}"},
    {"DropView", "drop view v",
     "DropView{ObjectName=V}"},
    {"DropProcedure", "drop procedure p",
     "DropProcedure{ObjectName=P}"},
    {"DropDomain", "drop domain d",
     "DropDomain{ObjectName=D}"},
    {"DropGenerator", "drop generator g",
     "DropGenerator{ObjectName=G}"},
    {"DropTrigger", "drop trigger tr",
     "DropTrigger{ObjectName=TR}"},
    {"DropException", "drop exception e",
     "DropException{ObjectName=E}"},
    // Kept as specified: Firebird's DROP DATABASE takes no name.
    {"DropDatabaseWithAName", "drop database db",
     "DropDatabase{ObjectName=DB}"},
    {"DropRole", "drop role r",
     "DropRole{ObjectName=R}"},
    {"DropExternalFunction", "drop external function f",
     "DropExternalFunction{ObjectName=F}"},
    {"DropExternalNeedsFunction", "drop external f",
     "Error: line 1, pos 15: Unexpected token: 'f', expected: 'FUNCTION'"},
    {"DropShadowTakesANumber", "drop shadow 1",
     "DropShadow{ObjectName=1}"},
    {"DropShadowOfANameRefused", "drop shadow s",
     "Error: line 1, pos 13: Unexpected token: 's', expected: 'integer number'"},
    {"DropTableOfANumberRefused", "drop table 1",
     "Error: line 1, pos 12: Unexpected token: '1', expected: 'identifier'"},
    // Parse-only: Firebird takes BY VALUE or FREE_IT, not both.
    {"DeclareExternalFunction", "declare external function f integer, cstring(10) returns integer by value free_it entry_point 'e' module_name 'm'",
     "DeclareExternalFunction{ObjectName=F, Arguments=[Type{DataType=INT}, Type{DataType=CSTRING, Len=10}], ReturnType=Type{DataType=INT, ByValue=true}, FreeIt=true, EntryPoint='e', ModuleName='m'}"},
    {"DeclareExternalFunctionWithoutArguments", "declare external function f returns cstring(10) free_it entry_point 'e' module_name 'm'",
     "DeclareExternalFunction{ObjectName=F, ReturnType=Type{DataType=CSTRING, Len=10}, FreeIt=true, EntryPoint='e', ModuleName='m'}"},
    {"DeclareExternalFunctionNeedsItsModule", "declare external function f integer returns integer entry_point 'e'",
     "Error: line 1, pos 67: Unexpected token: '', expected: 'MODULE_NAME'"},
    {"DeclareFunctionWithoutExternalRefused", "declare function f returns integer entry_point 'e' module_name 'm'",
     "Error: line 1, pos 16: Unexpected token: function, expected one of EXTERNAL"},
    {"ExternalFunctionDomainArgumentRefused", "declare external function f d_name returns integer entry_point 'e' module_name 'm'",
     "Error: line 1, pos 34: Domain name not allowed in type definition."},
    {"ExternalFunctionByDescriptorRefused", "declare external function f integer returns integer by descriptor entry_point 'e' module_name 'm'",
     "Error: line 1, pos 65: Unexpected token: 'descriptor', expected: 'VALUE'"},
};
// clang-format on

// clang-format off
const TGrammarCase ProcedureCases[] = {
    {"ProcedureWithParametersVariableAndTwoStatements", "create procedure p (a integer) returns (b integer) as declare variable c integer; begin b = a + 1; suspend; end",
     "CreateProcedure{ObjectName=P, InputVariables=[Param{ParamName=A, ParamType=Type{DataType=INT}}], OutputVariables=[Param{ParamName=B, ParamType=Type{DataType=INT}}], LocalVariables=[Param{ParamName=C, ParamType=Type{DataType=INT}}], Statements=[Assign{Variable=B, Expression=(Col(A) + Lit(1))}, Suspend]}"},
    {"ProcedureWithoutParameters", "create procedure p as begin end",
     "CreateProcedure{ObjectName=P}"},
    {"EmptyParameterListRefused", "create procedure p () as begin end",
     "Error: line 1, pos 21: Unexpected token: ')', expected: 'identifier'"},
    // Kept as specified: Firebird wants NOT NULL before DEFAULT in parameters.
    {"ParameterDefaultBeforeNotNull", "create procedure p (a integer default 1 not null) as begin end",
     "CreateProcedure{ObjectName=P, InputVariables=[Param{ParamName=A, ParamType=Type{DataType=INT, DefaultValue=1, NotNull=true}}]}"},
    {"ParameterNotNullBeforeDefaultRefused", "create procedure p (a integer not null default 1) as begin end",
     "Error: line 1, pos 46: Unexpected token: 'default', expected: ')'"},
    {"ParameterDomainRefused", "create procedure p (a d_name) as begin end",
     "Error: line 1, pos 28: Domain name not allowed in type definition."},
    // Parse-only: Firebird takes no CHECK on a parameter.
    {"ParameterCheck", "create procedure p (a integer check (value > 0)) as begin end",
     "CreateProcedure{ObjectName=P, InputVariables=[Param{ParamName=A, ParamType=Type{DataType=INT, Check=(Lit(VALUE) > Lit(0))}}]}"},
    {"ParameterConstraintRefused", "create procedure p (a integer primary key) as begin end",
     "Error: line 1, pos 37: Unexpected token: primary"},
    {"ReturnsNeedsParentheses", "create procedure p returns b integer as begin end",
     "Error: line 1, pos 28: Unexpected token: 'b', expected: '('"},
    {"DeclareNeedsVariable", "create procedure p as declare c integer; begin end",
     "Error: line 1, pos 31: Unexpected token: 'c', expected: 'VARIABLE'"},
    {"DeclareNeedsItsSemicolon", "create procedure p as declare variable c integer begin end",
     "Error: line 1, pos 54: Unexpected token: 'begin', expected: ';'"},
    {"BodyNeedsBegin", "create procedure p as b = 1",
     "Error: line 1, pos 23: Unexpected token: 'b', expected: 'BEGIN'"},
    {"StatementNeedsItsSemicolon", "create procedure p as begin b = 1 end",
     "Error: line 1, pos 37: Unexpected token: 'end', expected: ';'"},
    {"BodyNeedsItsEnd", "create procedure p as begin b = 1;",
     "Error: line 1, pos 34: Unexpected token: "},
    {"AssignmentToNewColumn", "create procedure p as begin new.x = 1; end",
     "CreateProcedure{ObjectName=P, Statements=[Assign{Variable=NEW.X, Expression=Lit(1)}]}"},
    {"AssignmentToOldColumnRefused", "create procedure p as begin old.x = 1; end",
     "Error: line 1, pos 32: Unexpected token: '.', expected: '='"},
    {"AssignmentToQualifiedNameRefused", "create procedure p as begin a.b = 1; end",
     "Error: line 1, pos 30: Unexpected token: '.', expected: '='"},
    {"AggregateInAssignmentRefused", "create procedure p as begin b = count(*); end",
     "Error: line 1, pos 37: Aggregate function not allowed."},
    {"IfElseWithSemicolonBeforeElse", "create procedure p as begin if (a > 0) then b = 1; else b = 2; end",
     "CreateProcedure{ObjectName=P, Statements=[If{Condition=(Col(A) > Lit(0)), TrueBranch=Assign{Variable=B, Expression=Lit(1)}, FalseBranch=Assign{Variable=B, Expression=Lit(2)}}]}"},
    {"IfElseWithoutSemicolonRefused", "create procedure p as begin if (a > 0) then b = 1 else b = 2; end",
     "Error: line 1, pos 54: Unexpected token: else"},
    {"IfBlockElse", "create procedure p as begin if (a > 0) then begin b = 1; end else b = 2; end",
     "CreateProcedure{ObjectName=P, Statements=[If{Condition=(Col(A) > Lit(0)), TrueBranch=Block{Statements=[Assign{Variable=B, Expression=Lit(1)}]}, FalseBranch=Assign{Variable=B, Expression=Lit(2)}}]}"},
    // Parse-only: Firebird refuses ";" after END.
    {"IfBlockSemicolonElse", "create procedure p as begin if (a > 0) then begin b = 1; end; else b = 2; end",
     "CreateProcedure{ObjectName=P, Statements=[If{Condition=(Col(A) > Lit(0)), TrueBranch=Block{Statements=[Assign{Variable=B, Expression=Lit(1)}]}, FalseBranch=Assign{Variable=B, Expression=Lit(2)}}]}"},
    {"SemicolonAfterIfBlockRefused", "create procedure p as begin if (a > 0) then begin b = 1; end; end",
     "Error: line 1, pos 65: Unexpected token: ;"},
    {"SemicolonAfterBlockRefused", "create procedure p as begin begin end; end",
     "Error: line 1, pos 38: Unexpected token: ;"},
    {"IfNeedsParentheses", "create procedure p as begin if a > 0 then b = 1; end",
     "Error: line 1, pos 32: Unexpected token: 'a', expected: '('"},
    {"IfNeedsThen", "create procedure p as begin if (a > 0) b = 1; end",
     "Error: line 1, pos 40: Unexpected token: 'b', expected: 'THEN'"},
    {"While", "create procedure p as begin while (a > 0) do a = a - 1; end",
     "CreateProcedure{ObjectName=P, Statements=[While{Condition=(Col(A) > Lit(0)), Statement=Assign{Variable=A, Expression=(Col(A) - Lit(1))}}]}"},
    {"WhileNeedsDo", "create procedure p as begin while (a > 0) a = a - 1; end",
     "Error: line 1, pos 43: Unexpected token: 'a', expected: 'DO'"},
    {"ForSelectWithBlock", "create procedure p as begin for select a from t into :x do begin end end",
     "CreateProcedure{ObjectName=P, Statements=[For{Select=SelectStatement{Fields=[Field{Expression=Col(A)}], Tables=[Table{ObjectName=T}]}, FieldList=[X], Statement=Block}]}"},
    {"ForSelectVariablesWithAndWithoutColons", "create procedure p as begin for select a from t into x, :y do exit; end",
     "CreateProcedure{ObjectName=P, Statements=[For{Select=SelectStatement{Fields=[Field{Expression=Col(A)}], Tables=[Table{ObjectName=T}]}, FieldList=[X, Y], Statement=Exit}]}"},
    {"ForSelectNeedsInto", "create procedure p as begin for select a from t do exit; end",
     "Error: line 1, pos 50: Unexpected token: 'do', expected: 'INTO'"},
    {"ForWithoutSelectRefused", "create procedure p as begin for a = 1 do exit; end",
     "Error: line 1, pos 33: Unexpected token: 'a', expected: 'SELECT'"},
    {"SelectInto", "create procedure p as begin select a from t into :x; end",
     "CreateProcedure{ObjectName=P, Statements=[SelectStatement{Fields=[Field{Expression=Col(A)}], Into=[X], Tables=[Table{ObjectName=T}]}]}"},
    {"SelectIntoAfterOrderBy", "create procedure p as begin select a, b from t where c = 1 order by a into x, :y; end",
     "CreateProcedure{ObjectName=P, Statements=[SelectStatement{Fields=[Field{Expression=Col(A)}, Field{Expression=Col(B)}], Into=[X, Y], OrderBy=[OrderBy{Field=A}], Tables=[Table{ObjectName=T}], Where=(Col(C) = Lit(1))}]}"},
    // Parse-only: Firebird refuses a body select without INTO.
    {"SelectWithoutInto", "create procedure p as begin select a from t; end",
     "CreateProcedure{ObjectName=P, Statements=[SelectStatement{Fields=[Field{Expression=Col(A)}], Tables=[Table{ObjectName=T}]}]}"},
    // Kept as specified: Firebird wants a symbolic name after GDSCODE.
    {"WhenSqlcodeAndGdscode", "create procedure p as begin when sqlcode -803, gdscode 335 do exit; end",
     "CreateProcedure{ObjectName=P, Statements=[When{Errors=[SQLCODE(-803), GDSCODE(335)], Statement=Exit}]}"},
    {"WhenAny", "create procedure p as begin when any do exit; end",
     "CreateProcedure{ObjectName=P, Statements=[When{AnyError=true, Statement=Exit}]}"},
    {"WhenExceptionAndSqlcode", "create procedure p as begin when exception e, sqlcode 100 do begin end end",
     "CreateProcedure{ObjectName=P, Statements=[When{Errors=[WhenException(E), SQLCODE(100)], Statement=Block}]}"},
    {"WhenOfANameRefused", "create procedure p as begin when e do exit; end",
     "Error: line 1, pos 34: Unexpected token: e, expected one of EXCEPTION,GDSCODE,SQLCODE"},
    {"WhenGdscodeNameRefused", "create procedure p as begin when gdscode lock_conflict do exit; end",
     "Error: line 1, pos 54: Unexpected token: 'lock_conflict', expected: 'integer number'"},
    {"Exception", "create procedure p as begin exception e; end",
     "CreateProcedure{ObjectName=P, Statements=[Exception{ExceptionName=E}]}"},
    {"ExceptionWithAMessageRefused", "create procedure p as begin exception 'x'; end",
     "Error: line 1, pos 41: Unexpected token: 'x', expected: 'identifier'"},
    {"ExitAndSuspend", "create procedure p as begin exit; suspend; end",
     "CreateProcedure{ObjectName=P, Statements=[Exit, Suspend]}"},
    {"PostEventOfNameAndColumn", "create procedure p as begin post_event 'x'; post_event c; end",
     "CreateProcedure{ObjectName=P, Statements=[PostEvent{EventName='x'}, PostEvent{ColName=C}]}"},
    {"PostEventOfANumberRefused", "create procedure p as begin post_event 1; end",
     "Error: line 1, pos 40: Unexpected token: 1, expected one of String,identifier"},
    {"PostEventOfAnEmptyName", "create procedure p as begin post_event ''; end",
     "CreateProcedure{ObjectName=P, Statements=[PostEvent]}"},
    {"ExecuteProcedureInABody", "create procedure p as begin execute procedure q 1 returning_values :a; end",
     "CreateProcedure{ObjectName=P, Statements=[ExecuteProcedure{ProcedureName=Q, Params=[Lit(1)], OutParams=[A]}]}"},
    {"DataStatementsInABody", "create procedure p as begin insert into t values (:a); update t set a = :a; delete from t; end",
     "CreateProcedure{ObjectName=P, Statements=[Insert{TableName=T, Values=[Param(A)]}, Update{TableName=T, Values=[Pair{FieldName=A, Value=Param(A)}]}, Delete{TableName=T}]}"},
    {"CommitInABodyRefused", "create procedure p as begin commit; end",
     "Error: line 1, pos 34: Unexpected token: commit"},
    {"EndAfterTheBodyRefused", "create procedure p as begin end end",
     "Error: line 1, pos 35: Unexpected token: end"},
    {"TriggerWithStatePositionAndTwoOperations", "create trigger tr for t active before insert or update position 5 as begin end",
     "CreateTrigger{ObjectName=TR, TableName=T, State=1, Operations=Insert+Update, Position=5}"},
    {"TriggerAfterDelete", "create trigger tr for t after delete as begin end",
     "CreateTrigger{ObjectName=TR, TableName=T, Moment=1, Operations=Delete}"},
    {"TriggerOperationsInAnyOrder", "create trigger tr for t inactive after update or delete or insert as declare variable n integer; begin end",
     "CreateTrigger{ObjectName=TR, TableName=T, State=2, Moment=1, Operations=Delete+Insert+Update, LocalVariables=[Param{ParamName=N, ParamType=Type{DataType=INT}}]}"},
    {"TriggerOperationTwice", "create trigger tr for t before insert or insert as begin end",
     "CreateTrigger{ObjectName=TR, TableName=T, Operations=Insert}"},
    {"TriggerNeedsItsMoment", "create trigger tr for t insert as begin end",
     "Error: line 1, pos 30: Unexpected token: insert, expected one of AFTER,BEFORE"},
    {"TriggerOnSelectRefused", "create trigger tr for t before select as begin end",
     "Error: line 1, pos 37: Unexpected token: select, expected one of DELETE,INSERT,UPDATE"},
    {"TriggerPositionNeedsANumber", "create trigger tr for t before insert position x as begin end",
     "Error: line 1, pos 48: Unexpected token: 'x', expected: 'integer number'"},
    {"TriggerNeedsFor", "create trigger tr t before insert as begin end",
     "Error: line 1, pos 19: Unexpected token: 't', expected: 'FOR'"},
    {"TriggerNeedsAs", "create trigger tr for t before insert begin end",
     "Error: line 1, pos 43: Unexpected token: 'begin', expected: 'AS'"},
    {"AlterTrigger", "alter trigger tr active after update position 3 as begin end",
     "AlterTrigger{ObjectName=TR, State=1, Moment=1, Operations=Update, Position=3}"},
    // Kept as specified: Firebird takes ALTER TRIGGER without a moment.
    {"AlterTriggerNeedsItsMoment", "alter trigger tr inactive",
     "Error: line 1, pos 25: Unexpected token: , expected one of AFTER,BEFORE"},
    {"AlterTriggerWithTableRefused", "alter trigger tr for t before insert as begin end",
     "Error: line 1, pos 20: Unexpected token: for, expected one of AFTER,BEFORE"},
};
// clang-format on

// The statement of the text described, or the message of its error.
std::string ParseOutcome(const std::string& Sql) {
  // The stream owns a copy of the text, so the caller's string is not needed once this line has
  // run. It is declared before the parser and therefore destroyed after it; keep that order,
  // because the parser is built on this stream and reads from it.
  std::istringstream In(Sql);
  // Built outside the try block, so an exception from the constructor would not become a result
  // string. It would leave this function and GoogleTest would report it as a failure of the
  // running test.
  TSQLParser Parser(In);
  try {
    // The caller of Parse owns the returned tree. Errors do not come back as a null tree but as
    // exceptions, which skip the rest of this block and land in the handler below.
    std::unique_ptr<TSQLElement> S = Parser.Parse();
    // The tree is only lent to the description; S keeps ownership. The text is complete before the
    // parser is called again, so the result does not depend on what the second call does to the
    // parser.
    std::string Result = test::DescribeSQL(S.get());
    // The second call checks that the text held one statement and nothing else; at the end of the
    // text it must give a null result. No expected string contains " and more", so a row that left
    // a further statement behind would fail. If this call throws, the description already built is
    // dropped and the message is returned instead. So trailing text can fail a row in two ways: as
    // an extra statement or as an error.
    if (Parser.Parse()) Result += " and more";
    // Leaving the block destroys the tree first, then the parser and last the stream. Freeing the
    // tree is thus part of what each successful row exercises, which matters for the deeply nested
    // bodies at the end.
    return Result;
  } catch (const Exception& E) {
    // Catching the common base class lets the number conversion's error through the same path as
    // the parser's. That is why the row for 2147483648 expects a message with no "Error: line"
    // prefix: the text is returned as it is, and nothing is added here. An exception that does not
    // derive from Exception is not turned into a string and fails the test by itself.
    return E.Message();
  }
}

// The fixture holds no state; it exists to carry the row as its parameter. The plain tests further
// down use the same word only as a suite name and do not derive from this class, so GetParam is
// not available in them. They run as SqlStatementGrammar, while the rows run under names with a
// prefix, such as Data/SqlStatementGrammar.
class SqlStatementGrammar : public ::testing::TestWithParam<TGrammarCase> {};

// The body is written once and runs once for each row, as a test of its own, so one wrong row does
// not hide the others. A single row can be picked by its full name, for example
// Data/SqlStatementGrammar.GivesTheTreeOrTheMessage/InsertNeedsInto. For that row the text is
// "insert t values (1)": the parser meets t at column 8 where INTO must stand, throws, and the
// message with pos 8 is compared with the row's string.
TEST_P(SqlStatementGrammar, GivesTheTreeOrTheMessage) {
  // The left side is a std::string, so the characters are compared; with a plain pointer on both
  // sides EXPECT_EQ would compare addresses. The SQL is added to the failure output because
  // TGrammarCase has no printing of its own, and GoogleTest would show the parameter only as raw
  // bytes.
  EXPECT_EQ(ParseOutcome(GetParam().Sql), GetParam().Expected) << GetParam().Sql;
}

// Without a name function GoogleTest numbers the rows, and inserting a row in the middle would
// rename all the rows after it. The result must be a std::string, so the conversion from the
// pointer is written out. The parameter is generic; GoogleTest passes a TestParamInfo whose param
// member is the row.
auto CaseName = [](const auto& Info) { return std::string(Info.param.Name); };

// The first argument is the prefix of the test names and must differ between the instantiations of
// this suite. Rows of this table show that numbers beyond 32 bits are not treated alike: SET
// GENERATOR refuses 2147483648 with the conversion's message, while CONNECT with CACHE 99999999999
// is accepted and the cache size becomes zero, so the description has no Cache field. Clause order
// is fixed as well: ROLE before USER fails at the word user.
INSTANTIATE_TEST_SUITE_P(Data, SqlStatementGrammar, ::testing::ValuesIn(DataCases), CaseName);
// A table runs only because a line like this names it; a new table needs its own line and its own
// prefix, or its rows are compiled and never run. The prefix also keeps the tables apart, so the
// same Name may appear in two of them. Several rows here pin one type rule in different places: a
// domain name is a valid type for a table column, but is refused in CREATE DOMAIN and as an
// argument of an external function.
INSTANTIATE_TEST_SUITE_P(Schema, SqlStatementGrammar, ::testing::ValuesIn(SchemaCases), CaseName);
// The rows of this table depend on one semicolon rule. A simple statement must end with a
// semicolon, also before ELSE, so "then b = 1 else" fails at else. A block must not have one after
// its END, except where ELSE follows: "end; else b = 2;" is read, while "end; end" fails at the
// semicolon. The body builders in the nesting test below follow the same rule, so a change to it
// shows up in both places.
INSTANTIATE_TEST_SUITE_P(Procedures, SqlStatementGrammar, ::testing::ValuesIn(ProcedureCases),
                         CaseName);

// Numbers out of range keep the conversion's own class; the others are the
// parser's, with the position.
TEST(SqlStatementGrammar, ErrorsKeepTheirClasses) {
  // Unlike ParseOutcome, this helper has no handler, so the exception reaches EXPECT_THROW with
  // its class intact. It returns nothing, because only the way the call ends is of interest.
  auto Parse = [](const char* Sql) {
    // As in ParseOutcome, the stream comes before the parser, so when an exception unwinds the
    // lambda the parser goes first and the stream it reads from is still there.
    std::istringstream In(Sql);
    TSQLParser P(In);
    // One call is enough, since each text below must fail within its first statement. A tree
    // returned by mistake is a temporary and is freed at the end of this line; EXPECT_THROW then
    // reports that nothing was thrown.
    P.Parse();
  };
  // 2147483648 is one more than the largest signed 32-bit value, 2147483647. The table accepts
  // -2147483648, the smallest one, so the two cases together mark the edges of the range. The text
  // is well formed as SQL and only the conversion of the number fails, which is why the class is
  // the conversion's and not the parser's. EXPECT_THROW also accepts a class derived from the one
  // named.
  EXPECT_THROW(Parse("set generator g to 2147483648"), EConvertError);
  // Here each token is legal where it stands; what is refused is the second key constraint on one
  // column. This rule beyond the plain grammar must still be reported with the parser's class, as
  // code that catches ESQLParser would otherwise miss it. The table holds the same text with its
  // message, at pos 45, the end of the word unique.
  EXPECT_THROW(Parse("create table t (id integer primary key unique)"), ESQLParser);
  // The quote before a is never closed, so the string swallows the semicolon and the end, and no
  // complete token can be formed. The failure therefore comes from the scanner, before the grammar
  // can judge the statement. No table row has an open string, so this line is the one that covers
  // that case here.
  EXPECT_THROW(Parse("create procedure p as begin x = 'a; end"), ESQLScannerError);
}

// Printing and freeing a body recurse over its statements, so deep nesting
// must end in the parser's error, never in a stack overflow.
TEST(SqlStatementGrammar, RefusesBodiesNestedTooDeeply) {
  // Builds blocks directly inside one another. Blocks(2) gives "create procedure p as begin begin
  // begin end end end": the procedure's own begin and end, plus Depth pairs inside it.
  auto Blocks = [](int Depth) {
    // This opening already contains one begin, which Depth does not count. It ends with a space,
    // as each repeated piece does, so that the words do not run together.
    std::string S = "create procedure p as begin ";
    // All the blocks are opened before the first is closed. Writing begin and end in the same loop
    // would give blocks side by side, one level deep whatever the value of Depth, and the limit
    // would never be reached.
    for (int I = 0; I < Depth; ++I)
      S += "begin ";
    // No semicolon follows these ends, because the grammar refuses one after a block that has no
    // ELSE behind it. With semicolons the deep text would fail for that reason and not for its
    // depth.
    for (int I = 0; I < Depth; ++I)
      S += "end ";
    // This end closes the procedure's own begin, which makes the counts equal: Depth + 1 of each.
    // With Depth 0 the text is still a valid, empty body.
    return S + "end";
  };
  // Builds a chain that looks flat in the text but is deep in the tree, because each IF is the
  // else branch of the one before. ElseIfs(2) gives "if (a = 0) then b = 1; else if (a = 1) then b
  // = 1; else b = 0; end" after the opening. It shows that the limit must count links of such a
  // chain too, and not only begin and end pairs.
  auto ElseIfs = [](int Links) {
    std::string S = "create procedure p as begin ";
    // Each round leaves an ELSE open at the end of the text, and the next round's IF becomes its
    // statement. The semicolon before else is required after a simple statement. The number in the
    // condition differs from link to link but has no effect on the depth.
    for (int I = 0; I < Links; ++I)
      S += "if (a = " + std::to_string(I) + ") then b = 1; else ";
    // The assignment fills the last open ELSE, or stands alone in the body when Links is 0. The
    // single end is enough, since the links open no block of their own.
    return S + "b = 0; end";
  };
  // Builds loops whose body is directly the next loop, without any block between them. Loops(2)
  // gives "for select a from t into :a do while (a > 0) do exit; end" after the opening, so both
  // kinds of loop must add to the same depth count.
  auto Loops = [](int Depth) {
    std::string S = "create procedure p as begin ";
    // Even rounds add a FOR SELECT and odd rounds a WHILE, starting with FOR at round 0. If only
    // one of the two were counted, 5000 rounds would still pass the limit of 1000 with 2500, so
    // the test sees a missing count only when the nesting goes uncounted in both.
    for (int I = 0; I < Depth; ++I)
      S += I % 2 ? "while (a > 0) do " : "for select a from t into :a do ";
    // The innermost loop needs a statement, and exit is a simple one whose semicolon closes the
    // whole chain. After it only the procedure's own end remains.
    return S + "exit; end";
  };
  // A depth of 100 is far below the limit, so these bodies must be parsed, described and freed
  // normally. Looking for "Error" is enough to tell a message from a tree here, because none of
  // the three builders writes a WHEN statement; the description of one contains "Errors=" or
  // "AnyError=" and would be taken for a failure. The output on failure is cut to 60 characters:
  // 28 of the opening and 32 of the repeated part, enough to tell which builder was used.
  for (const std::string& Sql : {Blocks(100), ElseIfs(100), Loops(100)})
    EXPECT_EQ(ParseOutcome(Sql).find("Error"), std::string::npos) << Sql.substr(0, 60);
  // 5000 is five times the limit, and 100 is a tenth of it. Both keep well away from 1000, so the
  // test does not depend on whether the procedure's own body counts as a level. The list holds
  // copies of the strings and lives until the loop ends, so the references stay valid.
  for (const std::string& Sql : {Blocks(5000), ElseIfs(5000), Loops(5000)}) {
    // Kept in a variable because both the check and the failure output need it. A stack overflow
    // cannot be caught as an exception: if the parser did not stop in time, the whole test program
    // would die here and no expectation would be reported.
    std::string Outcome = ParseOutcome(Sql);
    // Only the wording is searched for, not the whole message, because the repeated pieces differ
    // in length and the three forms reach the limit at different columns. The number 1000 is part
    // of the text, so a change of the parser's limit must be made here as well. The output is cut
    // to 200 characters, since a tree wrongly accepted at this depth would have a very long
    // description.
    EXPECT_NE(Outcome.find("Statement nested too deeply (more than 1000 levels)"),
              std::string::npos)
        << Outcome.substr(0, 200);
  }
}

} // namespace
} // namespace kx
