// Form designs made in memory for the engine tests, kept in their own source
// file: the model's form header and the dataset headers cannot meet in one
// file yet.
#pragma once

#include "data/FormTable.h"

#include <memory>

namespace kx {
class TkxForm;
}

namespace kx::test {

// Form 1 of the "shop" fixture: edit 101, number 102, picture 103, file 104,
// date 105, an object field 106 and a record id 107 (no columns), 101 and 102
// inside a group box.
std::shared_ptr<TkxForm> ShopItemsForm();
// Sub-form 2 of form 1: edit 201, number 202.
std::shared_ptr<TkxForm> ShopNotesForm();
// Form Id (sub-form of PId when > 0) with an edit 101, a picture 102 and a file 103.
std::shared_ptr<TkxForm> EditImageFileForm(int Id, int PId);
// A form with only an object field and a record id.
std::shared_ptr<TkxForm> NoColumnsForm(int Id, int PId);

} // namespace kx::test
