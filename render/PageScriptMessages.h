// The texts the page scripts show (questions, the buttons of message boxes,
// the menus of pictures and files, the calendar, the lookup lists, the
// names of what they add to a page), translated at start-up like every
// other message. Every page template that runs scripts takes them as one
// JSON object through its "[messages]" placeholder, which FillTemplate
// fills first: page.js reads it and offers each text by its key.
#pragma once

#include "base/Messages.h"

#include <string>

namespace kx {

// Questions before a change that cannot be undone.
KX_RESOURCESTRING(rsaskdeletelistrecord, "Delete this record?");
KX_RESOURCESTRING(rsaskdeleterow, "Delete this row?");
KX_RESOURCESTRING(rsaskdeleterecord, "Delete the record?");
KX_RESOURCESTRING(rsaskdiscardchanges, "Discard the changes?");
KX_RESOURCESTRING(rsasksaverecord, "Save the record?");
KX_RESOURCESTRING(rsaskduplicate, "Duplicate the record:");
KX_RESOURCESTRING(rsduplicaterecordonly, "Record only");
KX_RESOURCESTRING(rsduplicatewithrows, "With its rows");

// The answers a message box offers.
KX_RESOURCESTRING(rsanswerok, "OK");
KX_RESOURCESTRING(rsanswercancel, "Cancel");
KX_RESOURCESTRING(rsanswerabort, "Abort");
KX_RESOURCESTRING(rsanswerretry, "Retry");
KX_RESOURCESTRING(rsanswerignore, "Ignore");
KX_RESOURCESTRING(rsanswerall, "All");
KX_RESOURCESTRING(rsanswernotoall, "No to all");
KX_RESOURCESTRING(rsansweryestoall, "Yes to all");
KX_RESOURCESTRING(rsanswerhelp, "Help");
KX_RESOURCESTRING(rshttpstatus, "The server answered with status %s.");

// The lists of lookup and combo boxes.
KX_RESOURCESTRING(rsnochoice, "(none)");
KX_RESOURCESTRING(rsnewrecordhint, "A new record (Insert)");
KX_RESOURCESTRING(rsopenchosen, "Open");
KX_RESOURCESTRING(rsopenchosenhint, "The chosen record (F2)");

// The calendar (its month and day names are the date functions') and the
// time picker.
KX_RESOURCESTRING(rspreviousmonth, "Previous month");
KX_RESOURCESTRING(rsnextmonth, "Next month");
KX_RESOURCESTRING(rshours, "Hours");
KX_RESOURCESTRING(rsminutes, "Minutes");
KX_RESOURCESTRING(rsseconds, "Seconds");

// The menus of picture and file fields.
KX_RESOURCESTRING(rsviewpicture, "View");
KX_RESOURCESTRING(rsupload, "Upload");
KX_RESOURCESTRING(rsdownload, "Download");

// The filter page.
KX_RESOURCESTRING(rsnocondition, "No condition: every record is listed. Choose a field above "
                                 "and add a condition for it with +.");

// A document or page the browser opened no window for, offered as a link.
KX_RESOURCESTRING(rsopendocument, "Open the document");

// The frame of every page.
KX_RESOURCESTRING(rsskiptocontent, "Skip to content");
KX_RESOURCESTRING(rsformsandreports, "Forms and reports");
KX_RESOURCESTRING(rsformtabs, "Open forms");
KX_RESOURCESTRING(rspages, "Pages");

// The texts above as one JSON object by their keys ("<" written as an
// escape, so that the object may stand inside a script element).
std::string PageScriptMessages();

} // namespace kx
