// The data-type grammar of the parser: the type word with its length,
// precision and scale, blob details, character set, array dimension and
// collation, and, for the schema statements, procedure parameters and
// external functions, the clauses after it (DEFAULT, NOT NULL, CHECK,
// constraints, COLLATE, BY VALUE). A CAST reads the type alone: the clauses
// would only carry invalid SQL to Firebird there.
#include "sql/SqlParser.h"

namespace kx {

using enum TSQLToken;
using enum TSQLDataType;
using enum TParseTypeFlag;

// Shared by character lengths, numeric precision, array dimensions and blob segment sizes. FToken
// stays on the number, so the caller has to step past it.
int32_t TSQLParser::RequireLength() {
  Expect(tsqlIntegerNumber);
  auto V = static_cast<int32_t>(SQLTokenToInteger(FTokenText, 32));
  // The printer leaves out a length of 0 or less, which would turn
  // CHAR(-5) into CHAR(1).
  if (V <= 0) RaiseUnexpected();
  return V;
}

// Enters on the token before the type word, since the first step moves onto it, and returns on the
// first token not used. Flags carries the context: it decides whether domain names, CSTRING and
// the trailing clauses are accepted.
std::unique_ptr<TSQLTypeDefinition> TSQLParser::ParseTypeDefinition(TSQLElement* Parent,
                                                                    TParseTypeFlags Flags) {
  NextToken();
  auto T = MakeElement<TSQLTypeDefinition>(Parent);
  switch (FToken) {
  case tsqlIdentifier:
    if (!Flags.Contains(ptfAllowDomainName))
      RaiseError("Domain name not allowed in type definition.");
    T->DataType = sdtDomain;
    T->TypeName = FTokenText;
    T->TypeNameQuoted = FTokenQuoted;
    NextToken();
    break;
  case tsqlBLOB:
    T->DataType = sdtBlob;
    ParseBlobDetails(*T);
    break;
  case tsqlChar:
  case tsqlCHARACTER:
  case tsqlCString:
  case tsqlNChar:
  case tsqlNATIONAL:
  case tsqlVARCHAR:
    // CSTRING exists only for the parameters and results of external functions; anywhere else it
    // is refused before its length is read.
    if (FToken == tsqlCString && !Flags.Contains(ptfExternalFunction) &&
        !Flags.Contains(ptfExternalFunctionResult))
      RaiseUnexpected();
    ParseCharacterType(*T, Flags);
    break;
  case tsqlDouble:
    NextToken();
    Expect(tsqlPrecision);
    T->DataType = sdtDoublePrecision;
    NextToken();
    break;
  case tsqlDecimal:
  case tsqlNUMERIC:
    // The type is taken from FToken, so it must be set before the NextToken below. Without a
    // parenthesis, length and scale keep their initial values.
    T->DataType = FToken == tsqlDecimal ? sdtDecimal : sdtNumeric;
    NextToken();
    if (FToken == tsqlBraceOpen) {
      NextToken();
      T->Len = RequireLength();
      NextToken();
      if (FToken != tsqlBraceClose) {
        NextToken();
        Expect(tsqlIntegerNumber);
        int64_t Scale = SQLTokenToInteger(FTokenText, 32);
        // Stored in a byte: a larger scale would print as another number.
        if (Scale < 0 || Scale > 255) RaiseUnexpected();
        T->Scale = static_cast<uint8_t>(Scale);
        NextToken();
        Expect(tsqlBraceClose);
      }
      NextToken();
    }
    break;
  case tsqlDate:
  case tsqlFLOAT:
  case tsqlINT:
  case tsqlINTEGER:
  case tsqlSmallint:
  case tsqlTime:
  case tsqlTimeStamp:
    T->DataType = FToken == tsqlDate        ? sdtDate
                  : FToken == tsqlFLOAT     ? sdtFloat
                  : FToken == tsqlSmallint  ? sdtSmallInt
                  : FToken == tsqlTime      ? sdtTime
                  : FToken == tsqlTimeStamp ? sdtDateTime
                                            : sdtInteger;
    NextToken();
    break;
  default:
    RaiseUnexpected();
  }
  if (FToken == tsqlSquareBraceOpen) {
    NextToken();
    T->ArrayDim = RequireLength();
    NextToken();
    Consume(tsqlSquareBraceClose);
    // Firebird writes the character set of an array after its dimension,
    // which is where the printer puts it.
    if (FToken == tsqlCHARACTER && T->CharSet.empty() && T->DataType >= sdtChar &&
        T->DataType <= sdtNVarChar)
      ParseCharacterSet(*T);
  }
  // Read here and not only in ParseTypeClauses, because a CAST or an altered domain skips that
  // method but may still carry a collation.
  if (FToken == tsqlCOLLATE) ParseCollation(*T);
  if (!Flags.Contains(ptfCast) && !Flags.Contains(ptfAlterDomain)) ParseTypeClauses(*T, Flags);
  return T;
}

void TSQLParser::ParseCollation(TSQLTypeDefinition& T) {
  // The range test relies on the enumerators from sdtChar to sdtNVarChar standing together. A type
  // inserted between them would accept COLLATE as well.
  if ((T.DataType < sdtChar || T.DataType > sdtNVarChar) && T.DataType != sdtBlob)
    RaiseError("Invalid use of COLLATE");
  NextToken();
  Expect(tsqlIdentifier);
  auto C = MakeElement<TSQLCollation>(&T);
  C->AddPart(FTokenText, FTokenQuoted);
  T.Collation = std::move(C);
  NextToken();
}

void TSQLParser::ParseTypeClauses(TSQLTypeDefinition& T, TParseTypeFlags Flags) {
  static const TSQLTokens ConstraintStarts{tsqlCONSTRAINT, tsqlCHECK, tsqlPRIMARY, tsqlReferences,
                                           tsqlUNIQUE};
  if (FToken == tsqlDEFAULT) {
    NextToken();
    T.DefaultValue = ParseLiteral(&T);
    // ParseLiteral stays on the literal, so the step past it is made here.
    NextToken();
  }
  auto NotNull = [&] {
    if (FToken != tsqlNOT) return;
    NextToken();
    Expect(tsqlNULL);
    T.NotNull = true;
    NextToken();
  };
  // NOT NULL may stand before or after CHECK, which is why the lambda is called on both sides of
  // it. When FToken is not NOT, it does nothing.
  NotNull();
  // Outside a table field CHECK is stored in Check. For a table field it is left to the next test,
  // whose set also holds CHECK, and becomes a field constraint.
  if (FToken == tsqlCHECK && !Flags.Contains(ptfTableFieldDef))
    T.Check = ParseCheckConstraint(&T, false);
  NotNull();
  if (ConstraintStarts.Contains(FToken)) {
    if (!Flags.Contains(ptfAllowConstraint)) RaiseUnexpected();
    T.Constraint = ParseFieldConstraints(&T);
  }
  if (FToken == tsqlCHECK && Flags.Contains(ptfTableFieldDef))
    T.Check = ParseCheckConstraint(&T, false);
  if (FToken == tsqlCOLLATE) ParseCollation(T);
  // BY is taken only for the result of an external function; otherwise it stays current for the
  // caller.
  if (FToken == tsqlBY && Flags.Contains(ptfExternalFunctionResult)) {
    NextToken();
    Consume(tsqlValue);
    T.ByValue = true;
  }
}

void TSQLParser::ParseCharacterType(TSQLTypeDefinition& T, TParseTypeFlags) {
  switch (FToken) {
  case tsqlCString:
    T.DataType = sdtCstring;
    break;
  case tsqlNChar:
    T.DataType = sdtNChar;
    break;
  case tsqlNATIONAL:
    T.DataType = sdtNChar;
    NextToken();
    // NATIONAL needs CHAR or CHARACTER after it. FToken stops on that word, as in the other cases,
    // so the shared NextToken below fits them all.
    ExpectOneOf({tsqlChar, tsqlCHARACTER});
    break;
  case tsqlVARCHAR:
    T.DataType = sdtVarChar;
    break;
  default:
    T.DataType = sdtChar;
    break;
  }
  NextToken();
  // VARYING turns the fixed type into its variable form: NATIONAL CHARACTER VARYING(10) starts as
  // sdtNChar and ends as sdtNVarChar with length 10. VARCHAR VARYING is an error.
  if (FToken == TSQLVARYING) {
    if (T.DataType == sdtChar)
      T.DataType = sdtVarChar;
    else if (T.DataType == sdtNChar)
      T.DataType = sdtNVarChar;
    else
      RaiseError("VARYING not allowed at this point.");
    NextToken();
  }
  if (FToken == tsqlBraceOpen) {
    NextToken();
    T.Len = RequireLength();
    NextToken();
    Consume(tsqlBraceClose);
  } else if (T.DataType == sdtCstring) {
    // The length is optional for the other character types, but CSTRING must have one.
    RaiseUnexpected();
  }
  if (FToken == tsqlCHARACTER) {
    if (T.DataType == sdtCstring) RaiseUnexpected();
    ParseCharacterSet(T);
  }
}

void TSQLParser::ParseCharacterSet(TSQLTypeDefinition& T) {
  NextToken();
  Consume(tsqlSET);
  Expect(tsqlIdentifier);
  T.CharSet = FTokenText;
  NextToken();
}

// Two forms give the same result. The short BLOB(80, 1) sets Len to 80 and BlobType to 1; the long
// one does it with the sub-type TEXT and SEGMENT SIZE 80.
void TSQLParser::ParseBlobDetails(TSQLTypeDefinition& T) {
  NextToken();
  if (FToken == tsqlBraceOpen) {
    NextToken();
    T.Len = RequireLength();
    NextToken();
    if (FToken == tsqlCOMMA) {
      NextToken();
      Expect(tsqlIntegerNumber);
      T.BlobType = static_cast<int32_t>(SQLTokenToInteger(FTokenText, 32));
      NextToken();
    }
    Consume(tsqlBraceClose);
    // The short form already covers both values, so the long clauses may not follow it.
    if (FToken == tsqlSUBTYPE || FToken == tsqlSegment) RaiseUnexpected();
  } else {
    if (FToken == tsqlSUBTYPE) {
      NextToken();
      if (FToken == tsqlIntegerNumber)
        T.BlobType = static_cast<int32_t>(SQLTokenToInteger(FTokenText, 32));
      else if (FToken == tsqlBinary)
        T.BlobType = 0;
      else if (FToken == tsqlText)
        T.BlobType = 1;
      else
        RaiseExpectedOneOf({tsqlIntegerNumber, tsqlBinary, tsqlText});
      NextToken();
    }
    if (FToken == tsqlSegment) {
      NextToken();
      Consume(tsqlSize);
      T.Len = RequireLength();
      NextToken();
    }
  }
  // A character set may follow either form, and it is read whatever the sub-type is.
  if (FToken == tsqlCHARACTER) ParseCharacterSet(T);
}

} // namespace kx
