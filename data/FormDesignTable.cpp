#include "data/FormDesignTable.h"

#include "model/KxForm.h"
#include "model/LfmParser.h"

namespace kx {

bool FormTableFromDesign(std::string_view LfmText, TFormTable& Table) {
  TLfmParser P; // no ImagesDir: pictures of the design are not written
  std::unique_ptr<TkxForm> Form = P.Parse(LfmText);
  if (!Form) return false;
  Form->ExtractGridAndTree();
  Table = GetFormTable(*Form);
  return true;
}

} // namespace kx
