// Statement tree elements of stored procedures and triggers and of the
// statements of their bodies: local variables, blocks, assignments, IF,
// WHILE, FOR SELECT, WHEN handlers, EXCEPTION, POST_EVENT, EXIT and SUSPEND.
// Bodies print on several lines, nested statements indented, and put ";"
// where Firebird's procedural language wants one: after every statement that
// does not end with END.
#pragma once

#include "sql/SqlTreeSchema.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kx {

// A parameter or local variable: its name and type.
class TSQLProcedureParamDef final : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> ParamName;
  std::unique_ptr<TSQLTypeDefinition> ParamType;
};

// The base of procedures and triggers: the declarations and the body.
class TSQLCreateOrAlterProcedureTriggerStatement : public TSQLCreateOrAlterStatement {
public:
  using TSQLCreateOrAlterStatement::TSQLCreateOrAlterStatement;
  TSQLElementList LocalVariables; // TSQLProcedureParamDef elements
  TSQLElementList Statements;

protected:
  // The local variables and the BEGIN ... END body.
  std::string BodySQL(TSQLFormatOptions Options, int Indent) const;
};

class TSQLAlterCreateProcedureStatement : public TSQLCreateOrAlterProcedureTriggerStatement {
public:
  using TSQLCreateOrAlterProcedureTriggerStatement::TSQLCreateOrAlterProcedureTriggerStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  TSQLElementList InputVariables;  // TSQLProcedureParamDef elements
  TSQLElementList OutputVariables; // TSQLProcedureParamDef elements
};

class TSQLCreateProcedureStatement final : public TSQLAlterCreateProcedureStatement {
public:
  using TSQLAlterCreateProcedureStatement::TSQLAlterCreateProcedureStatement;
};

class TSQLAlterProcedureStatement final : public TSQLAlterCreateProcedureStatement {
public:
  using TSQLAlterCreateProcedureStatement::TSQLAlterCreateProcedureStatement;
};

enum class TTriggerState : int32_t { tsNone, tsActive, tsInactive };
enum class TTriggerMoment : int32_t { tmBefore, tmAfter };
enum class TTriggerOperation : uint8_t { toDelete, toInsert, toUpdate };
using TTriggerOperations = TSQLFlagSet<TTriggerOperation>;

class TSQLAlterCreateTriggerStatement : public TSQLCreateOrAlterProcedureTriggerStatement {
public:
  using TSQLCreateOrAlterProcedureTriggerStatement::TSQLCreateOrAlterProcedureTriggerStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  TTriggerMoment Moment = TTriggerMoment::tmBefore;
  TTriggerOperations Operations;
  int32_t Position = 0;
  TTriggerState State = TTriggerState::tsNone;
  std::unique_ptr<TSQLIdentifierName> TableName;
};

class TSQLCreateTriggerStatement final : public TSQLAlterCreateTriggerStatement {
public:
  using TSQLAlterCreateTriggerStatement::TSQLAlterCreateTriggerStatement;
};

class TSQLAlterTriggerStatement final : public TSQLAlterCreateTriggerStatement {
public:
  using TSQLAlterCreateTriggerStatement::TSQLAlterCreateTriggerStatement;
};

// --- body statements ---

class TSQLStatementBlock final : public TSQLStatement {
public:
  using TSQLStatement::TSQLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  TSQLElementList Statements;
};

class TSQLAssignStatement final : public TSQLStatement {
public:
  using TSQLStatement::TSQLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLExpression> Expression;
  std::unique_ptr<TSQLIdentifierName> Variable;
};

class TSQLIFStatement final : public TSQLStatement {
public:
  using TSQLStatement::TSQLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLExpression> Condition;
  std::unique_ptr<TSQLStatement> FalseBranch;
  std::unique_ptr<TSQLStatement> TrueBranch;
};

class TSQLForStatement final : public TSQLStatement {
public:
  using TSQLStatement::TSQLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  TSQLElementList FieldList; // the INTO variables
  std::unique_ptr<TSQLSelectStatement> Select;
  std::unique_ptr<TSQLStatement> Statement;
};

class TSQLWhileStatement final : public TSQLStatement {
public:
  using TSQLStatement::TSQLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLExpression> Condition;
  std::unique_ptr<TSQLStatement> Statement;
};

class TSQLWhenStatement final : public TSQLStatement {
public:
  using TSQLStatement::TSQLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  bool AnyError = false;
  TSQLElementList Errors; // TSQLWhenError elements
  std::unique_ptr<TSQLStatement> Statement;
};

class TSQLExceptionStatement final : public TSQLStatement {
public:
  using TSQLStatement::TSQLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> ExceptionName;
};

class TSQLExitStatement final : public TSQLStatement {
public:
  using TSQLStatement::TSQLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLSuspendStatement final : public TSQLStatement {
public:
  using TSQLStatement::TSQLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLPostEventStatement final : public TSQLStatement {
public:
  using TSQLStatement::TSQLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> ColName;
  std::string EventName;
};

// --- error conditions of WHEN ---

class TSQLWhenError : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
};

class TSQLWhenSQLError final : public TSQLWhenError {
public:
  using TSQLWhenError::TSQLWhenError;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  int32_t ErrorCode = 0;
};

class TSQLWhenGDSError final : public TSQLWhenError {
public:
  using TSQLWhenError::TSQLWhenError;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  int32_t GDSErrorNumber = 0;
};

class TSQLWhenException final : public TSQLWhenError {
public:
  using TSQLWhenError::TSQLWhenError;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> ExceptionName;
};

// Whether the statement's text ends with the keyword END: a block, or an IF,
// WHILE, FOR or WHEN whose last branch does. Such a statement takes no ";"
// after it, as the parser reads it and Firebird requires.
bool SQLStatementEndsWithEnd(const TSQLElement* Statement);

} // namespace kx
