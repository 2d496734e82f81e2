// Statement tree elements of the schema statements: generators, roles,
// domains, exceptions, indexes, external functions, tables with their column
// definitions, constraints and alterations, views, databases, shadows and the
// DROP family. The column constraints here are also what a type definition
// prints as its Constraint. The server only builds and frees these trees.
#pragma once

#include "sql/SqlTreeSelect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kx {

// The base of every CREATE and ALTER statement; prints the object name alone.
class TSQLCreateOrAlterStatement : public TSQLDDLStatement {
public:
  using TSQLDDLStatement::TSQLDDLStatement;
  // Derived statements override this to put their own keywords and clauses around the name; a
  // class that adds no override, such as the generator and index bases, falls back to the bare
  // name.
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> ObjectName;

protected:
  // Protected so that derived PrintSQL overrides can place the name wherever their statement needs
  // it; it takes no indent because a name stays on one line.
  std::string NameSQL(TSQLFormatOptions Options) const;
};

// --- generators and roles ---

class TSQLCreateOrAlterGenerator : public TSQLCreateOrAlterStatement {
public:
  using TSQLCreateOrAlterStatement::TSQLCreateOrAlterStatement;
};

// Adds no fields: the inherited ObjectName is the whole content of the statement.
class TSQLCreateGeneratorStatement final : public TSQLCreateOrAlterGenerator {
public:
  using TSQLCreateOrAlterGenerator::TSQLCreateOrAlterGenerator;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLSetGeneratorStatement final : public TSQLCreateOrAlterGenerator {
public:
  using TSQLCreateOrAlterGenerator::TSQLCreateOrAlterGenerator;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // Holds -2147483648 to 2147483647, so a larger literal has to be dealt with before it is stored
  // here. The default 0 cannot be told apart from an explicit 0.
  int32_t NewValue = 0;
};

class TSQLCreateRoleStatement final : public TSQLCreateOrAlterStatement {
public:
  using TSQLCreateOrAlterStatement::TSQLCreateOrAlterStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

// --- domains ---

class TSQLCreateDomainStatement final : public TSQLCreateOrAlterStatement {
public:
  using TSQLCreateOrAlterStatement::TSQLCreateOrAlterStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // There is no separate constraint field on the domain: a constraint belongs to the type
  // definition and prints through its Constraint.
  std::unique_ptr<TSQLTypeDefinition> TypeDefinition;
};

// Base of the domain alterations. Each node carries one change, and its class says which one;
// ObjectName is the domain being altered. Every class derived from it here supplies its own
// PrintSQL.
class TSQLAlterDomainStatement : public TSQLCreateOrAlterStatement {
public:
  using TSQLCreateOrAlterStatement::TSQLCreateOrAlterStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

// The class alone carries the operation. No operand is needed because the default being dropped is
// not named.
class TSQLAlterDomainDropDefaultStatement final : public TSQLAlterDomainStatement {
public:
  using TSQLAlterDomainStatement::TSQLAlterDomainStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLAlterDomainDropCheckStatement final : public TSQLAlterDomainStatement {
public:
  using TSQLAlterDomainStatement::TSQLAlterDomainStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLAlterDomainSetDefaultStatement final : public TSQLAlterDomainStatement {
public:
  using TSQLAlterDomainStatement::TSQLAlterDomainStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // Typed as a literal rather than a general expression, so a computed default cannot be stored
  // here.
  std::unique_ptr<TSQLLiteral> DefaultValue;
};

class TSQLAlterDomainRenameStatement final : public TSQLAlterDomainStatement {
public:
  using TSQLAlterDomainStatement::TSQLAlterDomainStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // The name after the change; the inherited ObjectName keeps the current name. Swapping the two
  // would rename in the wrong direction.
  std::unique_ptr<TSQLIdentifierName> NewName;
};

class TSQLAlterDomainTypeStatement final : public TSQLAlterDomainStatement {
public:
  using TSQLAlterDomainStatement::TSQLAlterDomainStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLTypeDefinition> NewType;
};

class TSQLAlterDomainAddCheckStatement final : public TSQLAlterDomainStatement {
public:
  using TSQLAlterDomainStatement::TSQLAlterDomainStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // The bare condition, not a constraint node, so there is no place here for a constraint name.
  std::unique_ptr<TSQLExpression> Check;
};

// --- exceptions ---

class TSQLCreateExceptionStatement : public TSQLCreateOrAlterStatement {
public:
  using TSQLCreateOrAlterStatement::TSQLCreateOrAlterStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLStringLiteral> ExceptionMessage;
};

// Declares no PrintSQL, so the one inherited from the CREATE class runs for this node too. Because
// it derives from that class, a dynamic_cast to TSQLCreateExceptionStatement also succeeds on an
// ALTER; code that must tell them apart has to test for this class first.
class TSQLAlterExceptionStatement final : public TSQLCreateExceptionStatement {
public:
  using TSQLCreateExceptionStatement::TSQLCreateExceptionStatement;
};

// --- indexes ---

enum class TIndexOption : uint8_t { ioAscending, ioDescending, ioUnique };
using TIndexOptions = TSQLFlagSet<TIndexOption>;

class TSQLCreateOrAlterIndexStatement : public TSQLCreateOrAlterStatement {
public:
  using TSQLCreateOrAlterStatement::TSQLCreateOrAlterStatement;
};

// ObjectName is the index and TableName is the table it is built on; mixing them up still
// compiles, as both are identifier nodes.
class TSQLCreateIndexStatement final : public TSQLCreateOrAlterIndexStatement {
public:
  using TSQLCreateOrAlterIndexStatement::TSQLCreateOrAlterIndexStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // Inside PrintSQL the format parameter has the same name and hides this member, so the index
  // flags must be reached as this->Options. Being a set, it can hold ioUnique together with a
  // direction, as in a unique descending index; the type does not stop both directions being
  // present.
  TIndexOptions Options;
  // Order is significant: an index on (A, B) is not the same as one on (B, A).
  TSQLElementList FieldNames;
  std::unique_ptr<TSQLIdentifierName> TableName;
};

class TSQLAlterIndexStatement final : public TSQLCreateOrAlterIndexStatement {
public:
  using TSQLCreateOrAlterIndexStatement::TSQLCreateOrAlterIndexStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // A plain two-state flag: a node that nobody sets stands for the active state.
  bool Inactive = false;
};

// --- external functions ---

class TSQLDeclareExternalFunctionStatement final : public TSQLCreateOrAlterStatement {
public:
  using TSQLCreateOrAlterStatement::TSQLCreateOrAlterStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // Positional, so reordering the elements changes the signature of the function.
  TSQLElementList Arguments; // TSQLTypeDefinition elements
  // Kept as plain text like ModuleName, not as an identifier node; the name used on the SQL side
  // is ObjectName.
  std::string EntryPoint;
  bool FreeIt = false;
  std::string ModuleName;
  std::unique_ptr<TSQLTypeDefinition> ReturnType;
};

// --- tables ---

class TSQLTableFieldDef final : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // Null when the column has no computing expression, so test it before use.
  std::unique_ptr<TSQLExpression> ComputedBy;
  std::unique_ptr<TSQLIdentifierName> FieldName;
  std::unique_ptr<TSQLTypeDefinition> FieldType;
};

class TSQLCreateOrAlterTableStatement : public TSQLCreateOrAlterStatement {
public:
  using TSQLCreateOrAlterStatement::TSQLCreateOrAlterStatement;
};

class TSQLCreateTableStatement final : public TSQLCreateOrAlterTableStatement {
public:
  using TSQLCreateOrAlterTableStatement::TSQLCreateOrAlterTableStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // Columns and table constraints go into separate lists, which do not record how they were
  // interleaved. For (A INTEGER, PRIMARY KEY (A), B INTEGER), FieldDefs holds A and B while this
  // list holds the primary key.
  TSQLElementList Constraints; // table constraints
  // Null for a table without an external file.
  std::unique_ptr<TSQLStringLiteral> ExternalFileName;
  TSQLElementList FieldDefs; // TSQLTableFieldDef elements
};

class TSQLAlterTableStatement final : public TSQLCreateOrAlterTableStatement {
public:
  using TSQLCreateOrAlterTableStatement::TSQLCreateOrAlterTableStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // The operation classes have two unrelated bases: TSQLAlterTableOperation, which has ObjectName,
  // and TSQLAlterTableAddElementOperation, which has Element instead. They share only TSQLElement,
  // so code walking this list must check the class before reading either field.
  TSQLElementList Operations;
};

// Alter-table operations on a column or constraint named ObjectName.
class TSQLAlterTableOperation : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // A column name or a constraint name depending on the derived class; for a rename it is the old
  // name.
  std::unique_ptr<TSQLIdentifierName> ObjectName;
};

// Adds nothing but a common type for the two drops, so code can recognise either with one cast.
class TSQLDropTableElementOperation : public TSQLAlterTableOperation {
public:
  using TSQLAlterTableOperation::TSQLAlterTableOperation;
};

class TSQLDropTableFieldOperation final : public TSQLDropTableElementOperation {
public:
  using TSQLDropTableElementOperation::TSQLDropTableElementOperation;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLDropTableConstraintOperation final : public TSQLDropTableElementOperation {
public:
  using TSQLDropTableElementOperation::TSQLDropTableElementOperation;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLAlterTableFieldNameOperation final : public TSQLAlterTableOperation {
public:
  using TSQLAlterTableOperation::TSQLAlterTableOperation;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> NewName;
};

class TSQLAlterTableFieldTypeOperation final : public TSQLAlterTableOperation {
public:
  using TSQLAlterTableOperation::TSQLAlterTableOperation;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLTypeDefinition> NewType;
};

class TSQLAlterTableFieldPositionOperation final : public TSQLAlterTableOperation {
public:
  using TSQLAlterTableOperation::TSQLAlterTableOperation;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // Zero is also what a node reads as when no position was ever stored.
  int32_t NewPosition = 0;
};

// Declared early because ConstraintDef() below returns a pointer to it while the class itself
// comes near the end of the header. The body that casts to it needs the full definition.
class TSQLTableConstraintDef;

// ADD of a column or a table constraint, held in Element.
class TSQLAlterTableAddElementOperation : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
  // Typed as the common base, so storing the wrong kind of element compiles and only shows up when
  // FieldDef() or ConstraintDef() makes its checked cast.
  std::unique_ptr<TSQLElement> Element;
};

// FieldDef() hands out a raw pointer while Element keeps ownership: do not delete it, and do not
// use it after Element is replaced or this node is destroyed.
class TSQLAlterTableAddFieldOperation final : public TSQLAlterTableAddElementOperation {
public:
  using TSQLAlterTableAddElementOperation::TSQLAlterTableAddElementOperation;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // Element as a column definition; raises EInvalidCast for another class.
  TSQLTableFieldDef* FieldDef() const;
};

// The counterpart for constraints; the pointer from ConstraintDef() is borrowed from Element under
// the same terms.
class TSQLAlterTableAddConstraintOperation final : public TSQLAlterTableAddElementOperation {
public:
  using TSQLAlterTableAddElementOperation::TSQLAlterTableAddElementOperation;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // Element as a table constraint; raises EInvalidCast for another class.
  TSQLTableConstraintDef* ConstraintDef() const;
};

// --- views ---

class TSQLAlterCreateViewStatement : public TSQLCreateOrAlterStatement {
public:
  using TSQLCreateOrAlterStatement::TSQLCreateOrAlterStatement;
  // Empty when the view names no columns of its own and takes them from the select.
  TSQLElementList Fields; // column names
  std::unique_ptr<TSQLSelectStatement> Select;
  bool WithCheckOption = false;
};

class TSQLCreateViewStatement final : public TSQLAlterCreateViewStatement {
public:
  using TSQLAlterCreateViewStatement::TSQLAlterCreateViewStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

// --- databases and shadows ---

// A secondary file of a database or shadow.
class TSQLDatabaseFileInfo final : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::string FileName;
  // Like StartPage, a plain integer without a separate unset state: a value nobody stored reads as
  // 0.
  int32_t Length = 0;
  int32_t StartPage = 0;
};

class TSQLAlterCreateDatabaseStatement : public TSQLCreateOrAlterStatement {
public:
  using TSQLCreateOrAlterStatement::TSQLCreateOrAlterStatement;
  // Held in the shared base so that the CREATE and ALTER forms both carry it.
  bool UseSchema = false;
};

class TSQLCreateDatabaseStatement final : public TSQLAlterCreateDatabaseStatement {
public:
  using TSQLAlterCreateDatabaseStatement::TSQLAlterCreateDatabaseStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> CharSet;
  // Plain text rather than an identifier node, as are Password and UserName; only CharSet is a
  // name. An empty string is the state before anything is stored.
  std::string FileName;
  int32_t Length = 0;
  int32_t PageSize = 0;
  std::string Password;
  TSQLElementList SecondaryFiles; // TSQLDatabaseFileInfo elements
  std::string UserName;
};

class TSQLAlterDatabaseStatement final : public TSQLAlterCreateDatabaseStatement {
public:
  using TSQLAlterCreateDatabaseStatement::TSQLAlterCreateDatabaseStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // Holds file descriptions, unlike the list of the same name in TSQLAlterTableStatement, which
  // holds operation nodes.
  TSQLElementList Operations; // TSQLDatabaseFileInfo elements
};

class TSQLCreateShadowStatement final : public TSQLCreateOrAlterStatement {
public:
  using TSQLCreateOrAlterStatement::TSQLCreateOrAlterStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // Independent of Manual: the fields themselves allow every combination of the two.
  bool Conditional = false;
  std::string FileName;
  int32_t Length = 0;
  bool Manual = false;
  // An integer here, whereas TSQLDropShadowStatement carries the number in its ObjectName.
  // Creating shadow 2 stores Number = 2; dropping it stores a name whose text is 2.
  int32_t Number = 0;
  TSQLElementList SecondaryFiles; // TSQLDatabaseFileInfo elements
};

// --- DROP ---

class TSQLDropStatement : public TSQLDDLStatement {
public:
  using TSQLDDLStatement::TSQLDDLStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // Supplies the object kind for the statement and makes this class abstract. The result is a
  // view, so an override must return text that outlives the call, such as a literal; a view of a
  // local string would dangle.
  virtual std::string_view DropObjectKeyword() const = 0;
  std::unique_ptr<TSQLIdentifierName> ObjectName;
};

// Defines one complete final class per use, differing only in name and keyword. The expansion ends
// with its own semicolon, so the uses carry none. Keyword must be a string literal, since only a
// view of it is returned. A new plain DROP kind needs one more line before the #undef.
#define KX_SQL_DROP_STATEMENT(Class, Keyword)                                                      \
  class Class final : public TSQLDropStatement {                                                   \
  public:                                                                                          \
    using TSQLDropStatement::TSQLDropStatement;                                                    \
    std::string_view DropObjectKeyword() const override { return Keyword; }                        \
  };
// Expands to a final class TSQLDropTableStatement whose DropObjectKeyword() returns "TABLE"; name
// and printing come from the base. A kind of two words, such as EXTERNAL FUNCTION below, is passed
// as one string.
KX_SQL_DROP_STATEMENT(TSQLDropTableStatement, "TABLE")
KX_SQL_DROP_STATEMENT(TSQLDropIndexStatement, "INDEX")
KX_SQL_DROP_STATEMENT(TSQLDropViewStatement, "VIEW")
KX_SQL_DROP_STATEMENT(TSQLDropProcedureStatement, "PROCEDURE")
KX_SQL_DROP_STATEMENT(TSQLDropDomainStatement, "DOMAIN")
KX_SQL_DROP_STATEMENT(TSQLDropGeneratorStatement, "GENERATOR")
KX_SQL_DROP_STATEMENT(TSQLDropTriggerStatement, "TRIGGER")
KX_SQL_DROP_STATEMENT(TSQLDropExceptionStatement, "EXCEPTION")
KX_SQL_DROP_STATEMENT(TSQLDropDatabaseStatement, "DATABASE")
KX_SQL_DROP_STATEMENT(TSQLDropRoleStatement, "ROLE")
KX_SQL_DROP_STATEMENT(TSQLDropExternalFunctionStatement, "EXTERNAL FUNCTION")
#undef KX_SQL_DROP_STATEMENT

// A shadow is named by its number, which prints as written: as a name it
// would print quoted and no longer read as a number.
class TSQLDropShadowStatement final : public TSQLDropStatement {
public:
  using TSQLDropStatement::TSQLDropStatement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // Still required although PrintSQL is overridden: the function is pure in the base, and without
  // it the class could not be instantiated.
  std::string_view DropObjectKeyword() const override { return "SHADOW"; }
};

// --- constraints ---

// Prints "CONSTRAINT name" when named, else nothing.
class TSQLConstraintDef : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // Null for an unnamed constraint. HeadSQL ends in a blank only when there is a name, so a
  // derived class can append its body directly: an unnamed UNIQUE gets no leading blank, a named
  // one reads CONSTRAINT, name, UNIQUE.
  std::unique_ptr<TSQLIdentifierName> ConstraintName;

protected:
  // The name clause followed by a blank, or nothing.
  std::string HeadSQL(TSQLFormatOptions Options, int Indent) const;
};

// fkaNone means that no action is recorded, while fkaNoAction is an explicit NO ACTION. SQL treats
// an omitted action as NO ACTION, but keeping the values apart lets the tree tell what was
// written.
enum class TForeignKeyAction : int32_t {
  fkaNone,
  fkaNoAction,
  fkaCascade,
  fkaSetDefault,
  fkaSetNull
};

// The referenced side of a foreign key, shared by the column and table forms. The referencing
// columns are not held here: for the column form it is the column that carries the constraint, for
// the table form the FieldList of TSQLTableForeignKeyConstraintDef.
class TSQLForeignKeyDefinition final : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // May be empty, in which case SQL takes the primary key of the referenced table.
  TSQLElementList FieldList; // referenced columns
  TForeignKeyAction OnDelete = TForeignKeyAction::fkaNone;
  TForeignKeyAction OnUpdate = TForeignKeyAction::fkaNone;
  std::unique_ptr<TSQLIdentifierName> TableName;
};

// Column constraints.
class TSQLFieldConstraint : public TSQLConstraintDef {
public:
  using TSQLConstraintDef::TSQLConstraintDef;
};

// Has no column field, because a column constraint applies to the column whose type definition
// holds it.
class TSQLUniqueFieldConstraint final : public TSQLFieldConstraint {
public:
  using TSQLFieldConstraint::TSQLFieldConstraint;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLPrimaryKeyFieldConstraint final : public TSQLFieldConstraint {
public:
  using TSQLFieldConstraint::TSQLFieldConstraint;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLForeignKeyFieldConstraint final : public TSQLFieldConstraint {
public:
  using TSQLFieldConstraint::TSQLFieldConstraint;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLForeignKeyDefinition> Definition;
};

class TSQLCheckFieldConstraint final : public TSQLFieldConstraint {
public:
  using TSQLFieldConstraint::TSQLFieldConstraint;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // The same role as Check in TSQLTableCheckConstraintDef, under another name.
  std::unique_ptr<TSQLExpression> Expression;
};

// Two or more constraints of one column; its own name is not printed.
class TSQLFieldConstraintList final : public TSQLFieldConstraint {
public:
  using TSQLFieldConstraint::TSQLFieldConstraint;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // Lets the single Constraint of a type definition carry several: a column with UNIQUE and a
  // CHECK holds this node with two entries, while a column with just one holds that constraint
  // directly. Code looking for a particular constraint has to handle both shapes. Names belong on
  // the entries, as the list's own is not printed.
  TSQLElementList List;
};

// Table constraints.
class TSQLTableConstraintDef : public TSQLConstraintDef {
public:
  using TSQLConstraintDef::TSQLConstraintDef;
};

class TSQLTableCheckConstraintDef final : public TSQLTableConstraintDef {
public:
  using TSQLTableConstraintDef::TSQLTableConstraintDef;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLExpression> Check;
};

// Base of the table constraints that apply to a column list; FieldListSQL gives them one shared
// way to print it. A table CHECK does not derive from it, as its columns appear only inside the
// condition.
class TSQLTableFieldsConstraintDef : public TSQLTableConstraintDef {
public:
  using TSQLTableConstraintDef::TSQLTableConstraintDef;
  // "(" the column names ")".
  std::string FieldListSQL(TSQLFormatOptions Options, int Indent) const;
  // Order matters for a foreign key, where columns pair by position with those of the referenced
  // table.
  TSQLElementList FieldList; // column names
};

class TSQLTableUniqueConstraintDef final : public TSQLTableFieldsConstraintDef {
public:
  using TSQLTableFieldsConstraintDef::TSQLTableFieldsConstraintDef;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLTablePrimaryKeyConstraintDef final : public TSQLTableFieldsConstraintDef {
public:
  using TSQLTableFieldsConstraintDef::TSQLTableFieldsConstraintDef;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

// Two column lists meet here. For FOREIGN KEY (A, B) REFERENCES T (X, Y), the inherited FieldList
// holds A and B, while Definition holds T as TableName and X and Y in its own FieldList, so A
// pairs with X and B with Y.
class TSQLTableForeignKeyConstraintDef final : public TSQLTableFieldsConstraintDef {
public:
  using TSQLTableFieldsConstraintDef::TSQLTableFieldsConstraintDef;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLForeignKeyDefinition> Definition;
};

} // namespace kx
