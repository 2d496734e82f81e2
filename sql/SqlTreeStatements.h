// Statement tree elements of the data and access statements: INSERT, UPDATE
// and DELETE (also statements of procedure and trigger bodies), COMMIT and
// ROLLBACK, EXECUTE PROCEDURE, the client-side SET and CONNECT, and GRANT and
// REVOKE with their privileges and grantees. The server only builds and frees
// these trees; their printed forms are Firebird SQL that parses back to the
// same tree.
#pragma once

#include "sql/SqlTreeSelect.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kx {

// --- data-modification statements ---

// The base of INSERT and UPDATE.
class TSQLTableDMLStatement : public TSQLDMLStatement {
public:
  using TSQLDMLStatement::TSQLDMLStatement;
  std::unique_ptr<TSQLIdentifierName> TableName;
};

class TSQLInsertStatement final : public TSQLTableDMLStatement {
public:
  using TSQLTableDMLStatement::TSQLTableDMLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;

  // At most one source is present: each setter frees the other.
  void SetSelect(std::unique_ptr<TSQLSelectStatement> ASelect);
  void SetValues(std::unique_ptr<TSQLElementList> AValues);
  const TSQLSelectStatement* Select() const { return FSelect.get(); }
  const TSQLElementList* Values() const { return FValues.get(); }

  std::unique_ptr<TSQLElementList> Fields; // column names; nil unless given

private:
  std::unique_ptr<TSQLSelectStatement> FSelect;
  std::unique_ptr<TSQLElementList> FValues; // expressions
};

class TSQLUpdatePair final : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> FieldName;
  std::unique_ptr<TSQLExpression> Value;
};

class TSQLUpdateStatement final : public TSQLTableDMLStatement {
public:
  using TSQLTableDMLStatement::TSQLTableDMLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  TSQLElementList Values; // TSQLUpdatePair elements
  std::unique_ptr<TSQLExpression> WhereClause;
};

class TSQLDeleteStatement final : public TSQLDMLStatement {
public:
  using TSQLDMLStatement::TSQLDMLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> AliasName;
  std::unique_ptr<TSQLIdentifierName> TableName;
  std::unique_ptr<TSQLExpression> WhereClause;
};

// --- transaction statements ---

class TSQLTransactionStatement : public TSQLStatement {
public:
  using TSQLStatement::TSQLStatement;
  bool Release = false;
  std::unique_ptr<TSQLIdentifierName> TransactionName;
  bool Work = false;

protected:
  // The clauses after the keyword, in the order the grammar reads them.
  std::string ClausesSQL(TSQLFormatOptions Options, bool WorkFirst) const;
};

class TSQLRollBackStatement final : public TSQLTransactionStatement {
public:
  using TSQLTransactionStatement::TSQLTransactionStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLCommitStatement final : public TSQLTransactionStatement {
public:
  using TSQLTransactionStatement::TSQLTransactionStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  bool Retain = false;
};

// --- calls and client statements ---

class TSQLExecuteProcedureStatement final : public TSQLDMLStatement {
public:
  using TSQLDMLStatement::TSQLDMLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  TSQLElementList OutParams; // variable names of RETURNING_VALUES
  TSQLElementList Params;    // argument expressions
  std::unique_ptr<TSQLIdentifierName> ProcedureName;
  std::unique_ptr<TSQLIdentifierName> TransactionName;
};

// A SET command of the interactive client; prints as a comment line.
class TSQLSetISQLStatement final : public TSQLStatement {
public:
  using TSQLStatement::TSQLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::string Arguments;
};

class TSQLConnectStatement final : public TSQLStatement {
public:
  using TSQLStatement::TSQLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  int32_t Cache = 0;
  std::string DatabaseName;
  std::string Password;
  std::string Role;
  std::string UserName;
};

// --- privileges ---

class TSQLPrivilege : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
};

class TSQLInsertPrivilege final : public TSQLPrivilege {
public:
  using TSQLPrivilege::TSQLPrivilege;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLDeletePrivilege final : public TSQLPrivilege {
public:
  using TSQLPrivilege::TSQLPrivilege;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLSelectPrivilege final : public TSQLPrivilege {
public:
  using TSQLPrivilege::TSQLPrivilege;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLAllPrivilege final : public TSQLPrivilege {
public:
  using TSQLPrivilege::TSQLPrivilege;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

// A privilege that may name columns; prints the column list alone.
class TSQLColumnPrivilege : public TSQLPrivilege {
public:
  using TSQLPrivilege::TSQLPrivilege;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLElementList> Columns; // column names; nil unless given
};

class TSQLUpdatePrivilege final : public TSQLColumnPrivilege {
public:
  using TSQLColumnPrivilege::TSQLColumnPrivilege;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLReferencePrivilege final : public TSQLColumnPrivilege {
public:
  using TSQLColumnPrivilege::TSQLColumnPrivilege;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

// --- grantees ---

class TSQLGrantee : public TSQLIdentifierName {
public:
  using TSQLIdentifierName::TSQLIdentifierName;
};

class TSQLUserGrantee final : public TSQLGrantee {
public:
  using TSQLGrantee::TSQLGrantee;
};

// A grantee whose kind prints before its name ("PROCEDURE P").
class TSQLKindGrantee : public TSQLGrantee {
public:
  using TSQLGrantee::TSQLGrantee;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;

protected:
  virtual std::string_view Kind() const = 0;
};

class TSQLGroupGrantee final : public TSQLKindGrantee {
public:
  using TSQLKindGrantee::TSQLKindGrantee;

protected:
  std::string_view Kind() const override { return "GROUP "; }
};

class TSQLProcedureGrantee final : public TSQLKindGrantee {
public:
  using TSQLKindGrantee::TSQLKindGrantee;

protected:
  std::string_view Kind() const override { return "PROCEDURE "; }
};

class TSQLViewGrantee final : public TSQLKindGrantee {
public:
  using TSQLKindGrantee::TSQLKindGrantee;

protected:
  std::string_view Kind() const override { return "VIEW "; }
};

class TSQLTriggerGrantee final : public TSQLKindGrantee {
public:
  using TSQLKindGrantee::TSQLKindGrantee;

protected:
  std::string_view Kind() const override { return "TRIGGER "; }
};

class TSQLPublicGrantee final : public TSQLGrantee {
public:
  using TSQLGrantee::TSQLGrantee;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

// --- grant and revoke statements ---

class TSQLGrantStatement : public TSQLStatement {
public:
  using TSQLStatement::TSQLStatement;
  // " TO " (" FROM " for a revoke) and the grantees.
  std::string GranteesSQL(TSQLFormatOptions Options, int Indent, bool Revoke) const;
  TSQLElementList Grantees;
};

class TSQLTableGrantStatement : public TSQLGrantStatement {
public:
  using TSQLGrantStatement::TSQLGrantStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  bool GrantOption = false;
  TSQLElementList Privileges;
  std::unique_ptr<TSQLIdentifierName> TableName;

protected:
  std::string PrivilegesOnSQL(TSQLFormatOptions Options, int Indent) const;
};

class TSQLTableRevokeStatement final : public TSQLTableGrantStatement {
public:
  using TSQLTableGrantStatement::TSQLTableGrantStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLProcedureGrantStatement : public TSQLGrantStatement {
public:
  using TSQLGrantStatement::TSQLGrantStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  bool GrantOption = false;
  std::unique_ptr<TSQLIdentifierName> ProcedureName;
};

// Its GrantOption is read but not printed: Firebird's revoke of the option
// is REVOKE GRANT OPTION FOR, a form this statement does not have.
class TSQLProcedureRevokeStatement final : public TSQLProcedureGrantStatement {
public:
  using TSQLProcedureGrantStatement::TSQLProcedureGrantStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLRoleGrantStatement : public TSQLGrantStatement {
public:
  using TSQLGrantStatement::TSQLGrantStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  bool AdminOption = false;
  TSQLElementList Roles; // role names
};

class TSQLRoleRevokeStatement final : public TSQLRoleGrantStatement {
public:
  using TSQLRoleGrantStatement::TSQLRoleGrantStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

} // namespace kx
