// Column types of datasets and the Firebird types they come from, with the
// names used in error messages.
#pragma once

namespace kx {

enum class TFieldType {
  ftUnknown,   // the null type of "select null as x": every value is Null
  ftString,    // VARCHAR, and the texts of newer types the client does not know
  ftFixedChar, // CHAR: trailing blanks of the padding removed
  ftSmallint,  // SMALLINT
  ftInteger,   // INTEGER
  ftLargeint,  // BIGINT
  ftBoolean,   // BOOLEAN
  ftFloat,     // FLOAT, DOUBLE PRECISION
  ftBCD,       // NUMERIC/DECIMAL with a scale up to 4: Currency
  ftFMTBcd,    // NUMERIC/DECIMAL with a larger scale: the scaled value as a double
  ftDate,      // DATE
  ftTime,      // TIME
  ftDateTime,  // TIMESTAMP
  ftMemo,      // text blob (sub-type 1)
  ftBlob,      // any other blob
  ftBytes,     // CHAR/VARCHAR with character set OCTETS
};

const char* FieldTypeName(TFieldType T);
bool IsBlobType(TFieldType T);    // ftMemo, ftBlob
bool IsTextType(TFieldType T);    // ftString, ftFixedChar, ftMemo
bool IsIntegerType(TFieldType T); // ftSmallint, ftInteger, ftLargeint
bool IsNumericType(TFieldType T); // integers, ftFloat, ftBCD, ftFMTBcd
bool IsDateTimeType(TFieldType T);

} // namespace kx
