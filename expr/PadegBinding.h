// The binding to libPadeg, the external Russian declension library: full
// names, posts, offices, counted nouns and money amounts declined, numbers
// and fractions in words. The library is loaded on first use from the
// program directory (GetAppDir() + "libPadeg.so") and stays loaded; every
// operation takes and gives UTF-8 and converts to the library's UTF-16.
//
// Gender is 0 (the library decides), 1 male, 2 female; case is 1 to 6; the
// money form 0 to 3. Range errors are raised before the library is called;
// a library that cannot be loaded raises rspadegnotinitialized (the next call
// tries again), one that lacks the entry point a call needs raises
// rspadegnoentrypoint; a non-zero status of the library gives empty text.
#pragma once

#include "base/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

std::string PadegFIO(std::string_view FullName, int32_t Gender, int32_t Case);
// Surname and first name (the first two words) declined as first name,
// blank, surname; further words are dropped.
std::string PadegIF(std::string_view FullName, int32_t Gender, int32_t Case);
std::string PadegNominative(std::string_view FullName);
std::string PadegAppointment(std::string_view Post, int32_t Case);
std::string PadegFullAppointment(std::string_view Post, std::string_view Office, int32_t Case);
std::string PadegOffice(std::string_view Office, int32_t Case);
// 1 male, 2 female, 0 undetermined.
int32_t PadegSex(std::string_view FullName);
// Always 0; the library is not asked.
int32_t PadegID(std::string_view FullName);
// The declined name as "Surname I.O." and "I.O. Surname".
std::string PadegFIOBrief(std::string_view FullName, int32_t Gender, int32_t Case);
std::string PadegIOFBrief(std::string_view FullName, int32_t Gender, int32_t Case);
// The first, second and third word of a full name (words are separated by
// characters up to code 32); no library call.
std::string PadegF(std::string_view FullName);
std::string PadegI(std::string_view FullName);
std::string PadegO(std::string_view FullName);
std::string PadegMoney(Currency Amount, std::string_view CurrencyName, int32_t Case, int32_t Form);
std::string PadegNumber(long double Value, int32_t Gender, int32_t Digits, bool Flag1, bool Flag2);
// The noun is lower-cased before the call.
std::string PadegNumeral(std::string_view Noun, int32_t Case, int32_t Gender, bool Flag1,
                         bool Flag2);
std::string PadegFraction(long double Value);

} // namespace kx
