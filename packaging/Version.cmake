# The project's version (top CMakeLists.txt) is the Debian package's: the
# server's version, which is its build date (GetBuildDate in
# base/Formats.cpp, "yy.m.d": 24.5.14), and a fourth number counting the
# packages made of that server version. It comes from the sources alone, so
# a clone, a shallow clone and a tarball of one commit make the same
# version. To release a package, raise the fourth number; when the build
# date changes, the first three follow it and the fourth starts again at 1
# (24.5.14.3, then 24.6.2.1): each is higher than the one before, for apt.
# A version whose first three numbers are not the build date stops the
# configuration, so that the package never names another version than the
# server it holds.
file(STRINGS ${CMAKE_SOURCE_DIR}/base/Formats.cpp kx_build_date
  REGEX "return EncodeDate\\([0-9]+, [0-9]+, [0-9]+\\);")
if(NOT kx_build_date MATCHES "EncodeDate\\(20([0-9][0-9]), ([0-9]+), ([0-9]+)\\)")
  message(FATAL_ERROR "no build date in base/Formats.cpp's GetBuildDate")
endif()
math(EXPR kx_build_year "${CMAKE_MATCH_1}")
set(kx_server_version ${kx_build_year}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3})
if(NOT PROJECT_VERSION_TWEAK OR
    NOT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}" STREQUAL
    kx_server_version)
  message(FATAL_ERROR "The version ${PROJECT_VERSION} (project() in CMakeLists.txt) must be the "
    "server's ${kx_server_version} (GetBuildDate in base/Formats.cpp) and the number of its "
    "package: ${kx_server_version}.1, ${kx_server_version}.2, ...")
endif()
