// The message texts of the renderer's frame pages (login, connecting, info
// and error pages, shared blocks, navigation) and of the JSON errors of the
// commands. English defaults; translated at start-up.
#pragma once

#include "base/Messages.h"

namespace kx {

KX_RESOURCESTRING(rswelcome, "Welcome!");
KX_RESOURCESTRING(rsuser, "User");
KX_RESOURCESTRING(rspassword, "Password");
KX_RESOURCESTRING(rslogin, "Login");
KX_RESOURCESTRING(rslogintitle, "Login");
KX_RESOURCESTRING(rsconnecting, "Connecting...");
KX_RESOURCESTRING(rsserveritself, "Server itself");
KX_RESOURCESTRING(rsabouttext,
                  "<h1>Kexora Web Server</h1><p>The server is working.</p><p>Version: %s</p>"
                  "<p>Open an application at its address: /connection-name/</p>");
KX_RESOURCESTRING(rsexit, "Exit");
KX_RESOURCESTRING(rsoutput, "Output");
KX_RESOURCESTRING(rsanyformnotfound, "Form not found");
KX_RESOURCESTRING(rsanyformnotfoundmsg,
                  "It looks like you made a typo in the address, or this form no longer exists.");
KX_RESOURCESTRING(rsaccessdenied, "Your rights to view this form/report have been restricted by "
                                  "the database administrator.");
KX_RESOURCESTRING(rsformnotsel, "Form not selected");
KX_RESOURCESTRING(rsnoformindb, "There are no forms in the database.");
KX_RESOURCESTRING(rsselectanyform, "Select any form.");
KX_RESOURCESTRING(rscompileerror, "Compile error");

// Navigation blocks.
KX_RESOURCESTRING(rsdata, "Data");
KX_RESOURCESTRING(rsreports, "Reports");
KX_RESOURCESTRING(rsusermonitor, "User monitor");
KX_RESOURCESTRING(rsdatedetail, "Day Week Month Quarter Half-Year Year");
KX_RESOURCESTRING(rsperiodselect, "Dates by");

// The names of icon buttons, icon links and pictures, which screen readers
// read in place of the picture.
KX_RESOURCESTRING(rssave, "Save");
KX_RESOURCESTRING(rscancel, "Cancel");
KX_RESOURCESTRING(rsback, "Back");
KX_RESOURCESTRING(rsdelete, "Delete");
KX_RESOURCESTRING(rsprint, "Print");
KX_RESOURCESTRING(rscopy, "Copy");
KX_RESOURCESTRING(rsadd, "Add");
KX_RESOURCESTRING(rsfilter, "Filter");
KX_RESOURCESTRING(rsmenu, "Menu");
KX_RESOURCESTRING(rsclose, "Close");
KX_RESOURCESTRING(rsclear, "Clear");
KX_RESOURCESTRING(rsrefresh, "Refresh");
// A row's icons with the row's name and its number in the list or grid
// (two rows may show the same name); a row without a name by its number.
KX_RESOURCESTRING(rseditrow, "Edit %s, row %d");
KX_RESOURCESTRING(rsviewrow, "View %s, row %d");
KX_RESOURCESTRING(rsdeleterow, "Delete %s, row %d");
KX_RESOURCESTRING(rseditrownumber, "Edit row %d");
KX_RESOURCESTRING(rsviewrownumber, "View row %d");
KX_RESOURCESTRING(rsdeleterownumber, "Delete row %d");
// The header of the column of the rows' icons.
KX_RESOURCESTRING(rsrowcommands, "Actions");
// The pager's buttons.
KX_RESOURCESTRING(rsfirstpage, "First page");
KX_RESOURCESTRING(rspreviouspage, "Previous page");
KX_RESOURCESTRING(rsnextpage, "Next page");
KX_RESOURCESTRING(rslastpage, "Last page");
KX_RESOURCESTRING(rspagenumber, "Page %s");
// A sub-form row's title line: the row's caption and its main record's name.
KX_RESOURCESTRING(rsrowofrecord, "%s of %s");
KX_RESOURCESTRING(rschoosedate, "Choose a date");
KX_RESOURCESTRING(rschoosetime, "Choose a time");
KX_RESOURCESTRING(rsopenlist, "Open the list");
// The button of a file field's menu, named with the field ("Contract: file").
KX_RESOURCESTRING(rsfilemenu, "%s: file");
KX_RESOURCESTRING(rsaddvalue, "Add a value");
KX_RESOURCESTRING(rsdeletevalue, "Delete the value");
KX_RESOURCESTRING(rsdeletecondition, "Delete the condition");
KX_RESOURCESTRING(rsfieldtoadd, "Field to filter by");
KX_RESOURCESTRING(rsfrom, "From");
KX_RESOURCESTRING(rsto, "To");
KX_RESOURCESTRING(rsloggedout, "You have logged out.");

// The messages of the JSON error codes (the texts that carry markup are
// shown as HTML by the page scripts).
KX_RESOURCESTRING(rsnolinkform,
                  "The record cannot be edited. The action could not be completed. Possible "
                  "cause: You opened the same record in several browser tabs at the same time and "
                  "saved/discarded changes in one of the tabs. Refresh your browser page to "
                  "continue editing the record again");
KX_RESOURCESTRING(rsrecordused, "Cannot delete the record because it is in use.");
KX_RESOURCESTRING(rsdeletereclimited,
                  "Unable to delete a record because access to subordinate data is restricted.");
KX_RESOURCESTRING(rsrecordnotactive,
                  "<p>The action could not be completed.</p><p>Possible reasons: You are editing "
                  "the records of one table at the same time in several tabs. You can only edit "
                  "one table record at a time.</p>");
KX_RESOURCESTRING(rscannotchangerec,
                  "Can not change the record. The record has already been saved or the changes "
                  "have been canceled. Possible reasons: You are editing the records of one table "
                  "at the same time in several tabs. You can only edit one table record at a "
                  "time. Refresh your browser page to edit the record again.");
KX_RESOURCESTRING(rsinvalidfreshvaluemsg,
                  "It looks like the web page contains stale data. For example this is possible "
                  "if you are working with the same record in multiple tabs. The page will be "
                  "updated.");
KX_RESOURCESTRING(rsinvalidfreshvalue, "Invalid fresh value.");
// A picture field's upload that no image decoder reads.
KX_RESOURCESTRING(rsnotapicture, "The file is not a picture");

} // namespace kx
