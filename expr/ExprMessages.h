// Messages of the expression language shown to users (English defaults; the
// message table translates them at start-up). "Field not found: %s" is the
// model's rsfieldnotfound and the two IIF messages are base's.
#pragma once

#include "base/Messages.h"

namespace kx {

// Display names of the static type letters.
KX_RESOURCESTRING(rsnumber, "Number");
KX_RESOURCESTRING(rstext, "Text");
KX_RESOURCESTRING(rsdate, "Date");
KX_RESOURCESTRING(rstime, "Time");
KX_RESOURCESTRING(rsboolean, "Boolean");
KX_RESOURCESTRING(rsnumberortext, "Number or Text");
KX_RESOURCESTRING(rsunknown, "Unknown");

// Parser.
KX_RESOURCESTRING(rsunexpectedtoken, "Unexpected token %s");
KX_RESOURCESTRING(rsexpectedclosingbracketorop, "Expected closing bracket or operation.");
KX_RESOURCESTRING(rsoperandexpected, "Operand expected");
KX_RESOURCESTRING(rsendlineexpected, "End of line expected");
KX_RESOURCESTRING(rssqbrexpected, "Square bracket expected");
KX_RESOURCESTRING(rsfieldnameempty, "Field name is empty");
KX_RESOURCESTRING(rsinvalidnumber, "Invalid number");
KX_RESOURCESTRING(rsargexpected, "Argument expected");
KX_RESOURCESTRING(rscommaexpected, "Comma expected");
KX_RESOURCESTRING(rsobjectnothavelinkform, "The object [%s] does not have an linked form.");
KX_RESOURCESTRING(rsfieldnotobject, "Field [%s] not is objects.");
KX_RESOURCESTRING(rsobjectfieldnotfound, "Object field not found: %s");
KX_RESOURCESTRING(rsfuncnotfound2, "Function not found: %s");
KX_RESOURCESTRING(rsinvalidnumberargsfunc,
                  "Invalid number arguments of function %s. Got %d expected %d.");
KX_RESOURCESTRING(rsincompatibleargoffunc,
                  "Incompatible argument #%d of function %s. Got %s expected %s.");
KX_RESOURCESTRING(rsinvalidopfortype, "Operation %s is not valid for %s type.");
KX_RESOURCESTRING(rsinvalidopfortypeexpected,
                  "Operation %s is not valid for %s type. Expected %s.");
KX_RESOURCESTRING(rsopnotvalidfordifoperands,
                  "Operation %s is not valid for operands of different types: %s and %s. "
                  "Operands must be of the same type.");
// Guards of this server against texts that would exhaust the stack.
KX_RESOURCESTRING(rsexprtoodeep, "The expression is nested too deeply.");

// Evaluation.
KX_RESOURCESTRING(rsdivisionbyzero, "Division by zero");
KX_RESOURCESTRING(rsillegalnumericop, "Illegal numeric operation");
KX_RESOURCESTRING(rsillegalstringop, "Illegal string operation");
KX_RESOURCESTRING(rsillegalbooleanop, "Illegal boolean operation");
KX_RESOURCESTRING(rsillegaldatetimeop, "Illegal date/time operation");
KX_RESOURCESTRING(rsresultincompatiblewithfield,
                  "The result of evaluating the expression is incompatible with the field. For "
                  "example, you can not write text into a numeric field.");
KX_RESOURCESTRING(rsextmodulefailedmsg,
                  "Call function %s failed in the extension module %s. Try to find and remove the "
                  "module that causes the error.");
KX_RESOURCESTRING(rsfuncnotimplemented, "Function %s is not available in this version.");
KX_RESOURCESTRING(rsformsnotavailable, "In this expression forms is not available");
KX_RESOURCESTRING(rsfieldnotdate, "Field [%s] not date");

// Aggregates and row functions.
KX_RESOURCESTRING(rsformorquerynotfound, "Form or query not found: %s");
KX_RESOURCESTRING(rscouldnotopenformds, "Could not open form dataset [%s].");
KX_RESOURCESTRING(rscouldnotopenqueryds, "Could not open query dataset [%s].");

// Database lookups.
KX_RESOURCESTRING(rsfieldincompatiblewithfunc,
                  "Field [%s] is incompatible with the function. The function works only with "
                  "fields of the \"Number\" type.");
KX_RESOURCESTRING(rscannotuseobjectfield, "You cannot use the field of object [%s].");

// Word lists of the date functions, blank-separated; rsfmtdatemonth holds the
// month words as a written date uses them (a translation gives them their
// grammatical form there).
KX_RESOURCESTRING(rsweeknames, "Monday Tuesday Wednesday Thursday Friday Saturday Sunday");
KX_RESOURCESTRING(rsweeknamesbrief, "Mon Tue Wed Thu Fri Sat Sun");
KX_RESOURCESTRING(rsmonthnames, "January February March April May June July August September "
                                "October November December");
KX_RESOURCESTRING(rsmonthnamesbrief, "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec");
KX_RESOURCESTRING(rsfmtdatemonth, "January February March April May June July August September "
                                  "October November December");

// The declension library.
KX_RESOURCESTRING(rspadegnotinitialized, "Padeg library has been not initialized.");
KX_RESOURCESTRING(rspadegnoentrypoint, "Padeg library has no entry point %s.");
KX_RESOURCESTRING(rspadeggenderrange, "Параметр \"Род\" может принимать значения от 0 до 2");
KX_RESOURCESTRING(rspadegcaserange, "Параметр \"Падеж\" может принимать значения от 1 до 6");
KX_RESOURCESTRING(rspadegformrange, "Параметр \"Форма\" может принимать значения от 0 до 3");

} // namespace kx
