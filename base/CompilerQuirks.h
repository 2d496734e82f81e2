// Narrow switches for known false warnings of one compiler, put around the
// few functions that trip them, so that every other warning stays an error.
#pragma once

// GCC 12 with inlining (-O2 and up) reports -Wrestrict "may overlap" on the
// memcpy inside std::string's own replace/insert when a literal is joined to a
// temporary string or assigned to one (GCC bugs 105329 and 105651); the
// strings never overlap. Older and newer compilers, and clang, see nothing.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#define KX_GCC12_NO_FALSE_RESTRICT_BEGIN                                                           \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define KX_GCC12_NO_FALSE_RESTRICT_END _Pragma("GCC diagnostic pop")
#else
#define KX_GCC12_NO_FALSE_RESTRICT_BEGIN
#define KX_GCC12_NO_FALSE_RESTRICT_END
#endif
