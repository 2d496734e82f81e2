// The message texts of template printing. English defaults; translated at
// start-up.
#pragma once

#include "base/Messages.h"

namespace kx {

// PrintToTemplate puts this on its own line after the failure's text. It is added before
// paPrintError fires, so the form's handler sees it too.
KX_RESOURCESTRING(rsprintaborted, "Print aborted.");
KX_RESOURCESTRING(rsfieldwithoutclosingbracket, "Field [%s without a closing bracket ].");
KX_RESOURCESTRING(rstagwithoutclosingbracket, "Tag {%s without a closing bracket }.");
KX_RESOURCESTRING(rsunknowntag, "Unknown tag: %s");
KX_RESOURCESTRING(rsinvalidusetagform,
                  "Tags {form|%s} and {form|%s} are in the same paragraph. Using more than one tag "
                  "\"form\" in the same paragraph is invalid. ");
KX_RESOURCESTRING(rsinvalidusetaggrid,
                  "Tags {grid|%s} and {grid|%s} are in the same table row. Using more than one tag "
                  "\"grid\" in the same table row is invalid.");
KX_RESOURCESTRING(rsendwthbegin, "End tag without begin tag.");
KX_RESOURCESTRING(rsinvalidusinggrouptag, "Using more than one tag \"group\" in the same paragraph "
                                          "or the same row of the table is invalid.");
KX_RESOURCESTRING(rspivotgridnotfound, "Pivot grid not found: %s");
KX_RESOURCESTRING(rspivotgridnothtml, "A pivot table prints only into an HTML template: %s");
KX_RESOURCESTRING(rsnotobjfield, "Field is not object");
// The value is the extension in lower case with its dot: "Report.PDF" gives ".pdf", a name without
// extension an empty text. It is raised before any scratch file is made.
KX_RESOURCESTRING(rsunsupportedtemplate, "Unsupported template type: %s");
// A file of the print failed: the template's file name and the reason.
KX_RESOURCESTRING(rsprinttemplatefailed, "Could not open the template %s: %s");
// Also serves a filesystem_error, such as an output folder that cannot be created. The values are
// the template's file name without its folder, then the reason, and a translation has to keep both
// places.
KX_RESOURCESTRING(rsprintdocumentfailed, "Could not write the document of the template %s: %s");
KX_RESOURCESTRING(rspartoversized, "The document part %s is too large.");

} // namespace kx
