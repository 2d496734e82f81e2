/*
 * Pairs the keys the page scripts ask for with resource strings and writes the pairs out as one
 * JSON object in a single pass. The table holds pointers to the message objects, not their texts,
 * so every call reads the texts as they stand at that moment. Messages that this unit's own header
 * does not declare come from the expression, filter, grid and render headers.
 */
#include "render/PageScriptMessages.h"

#include "base/Json.h"
#include "expr/ExprMessages.h"
#include "render/FilterMessages.h"
#include "render/GridMessages.h"
#include "render/RenderMessages.h"

#include <utility>

namespace kx {

std::string PageScriptMessages() {
  // The key each script asks for, and its message.
  static const std::pair<const char*, const TResourceString*> Keys[] = {
      {"askDeleteListRecord", &rsaskdeletelistrecord},
      {"askDeleteRow", &rsaskdeleterow},
      {"askDeleteRecord", &rsaskdeleterecord},
      {"askDiscard", &rsaskdiscardchanges},
      {"askSave", &rsasksaverecord},
      {"askDuplicate", &rsaskduplicate},
      {"duplicateRecord", &rsduplicaterecordonly},
      {"duplicateWithRows", &rsduplicatewithrows},
      {"yes", &rsyes},
      {"no", &rsno},
      {"ok", &rsanswerok},
      {"cancel", &rsanswercancel},
      {"abort", &rsanswerabort},
      {"retry", &rsanswerretry},
      {"ignore", &rsanswerignore},
      {"all", &rsanswerall},
      {"noToAll", &rsanswernotoall},
      {"yesToAll", &rsansweryestoall},
      {"help", &rsanswerhelp},
      {"close", &rsclose},
      {"httpStatus", &rshttpstatus},
      {"none", &rsnochoice},
      {"add", &rsadd},
      {"newRecordHint", &rsnewrecordhint},
      {"open", &rsopenchosen},
      {"openHint", &rsopenchosenhint},
      {"more", &rsmore},
      {"months", &rsmonthnames},
      {"days", &rsweeknamesbrief},
      {"previousMonth", &rspreviousmonth},
      {"nextMonth", &rsnextmonth},
      {"hours", &rshours},
      {"minutes", &rsminutes},
      {"seconds", &rsseconds},
      {"view", &rsviewpicture},
      {"upload", &rsupload},
      {"download", &rsdownload},
      {"clear", &rsclear},
      {"not", &rsnot},
      {"empty", &rsempty},
      {"addValue", &rsaddvalue},
      {"delValue", &rsdeletevalue},
      {"delField", &rsdeletecondition},
      {"field", &rsfieldtoadd},
      {"noCondition", &rsnocondition},
      {"openDocument", &rsopendocument},
      {"skipToContent", &rsskiptocontent},
      {"formsAndReports", &rsformsandreports},
      {"formTabs", &rsformtabs},
      {"pages", &rspages},
  };
  std::string Json = "{";
  for (const auto& [Key, Message] : Keys) {
    // While only the opening brace stands the size is 1, so the first pair gets no comma before
    // it.
    if (Json.size() > 1) Json += ',';
    Json += '"';
    // The key goes in unescaped: a new one must hold no quote, backslash or "<".
    Json += Key;
    Json += "\":";
    // JsonQuote brings the value's own quotes, which is why none are added around it here.
    for (char C : JsonQuote(Message->Text())) {
      if (C == '<')
        Json += "\\u003c";
      else
        Json += C;
    }
  }
  return Json + "}";
}

} // namespace kx
