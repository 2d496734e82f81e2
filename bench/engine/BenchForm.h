// The products form of the demo (form 4: edit 401, number 402, combo 403),
// made in memory for the benchmark; apart from the dataset code because the
// model's form header and the dataset headers cannot meet in one file yet.
#pragma once

#include <memory>

namespace kx {
class TkxForm;
std::shared_ptr<TkxForm> DemoProductsForm();
} // namespace kx
