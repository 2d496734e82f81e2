# The package's version: the server's own (its build date, which its banner
# and its log name), then the number of commits of the sources, so that a
# package of later sources upgrades one of earlier ones. Computed when the
# package is made (cpack), so a build configured before a pull still makes
# a package of the new version.
function(kx_package_version out source_dir)
  file(STRINGS ${source_dir}/base/Formats.cpp date
    REGEX "return EncodeDate\\([0-9]+, [0-9]+, [0-9]+\\);")
  if(NOT date MATCHES "EncodeDate\\(20([0-9][0-9]), ([0-9]+), ([0-9]+)\\)")
    message(FATAL_ERROR "packaging: no build date in base/Formats.cpp's GetBuildDate")
  endif()
  math(EXPR yy "${CMAKE_MATCH_1}")
  set(version ${yy}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3})
  find_program(git git)
  if(git)
    execute_process(COMMAND ${git} rev-list --count HEAD WORKING_DIRECTORY ${source_dir}
      OUTPUT_VARIABLE commits OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND commits MATCHES "^[0-9]+$")
      string(APPEND version "+${commits}")
    endif()
  endif()
  set(${out} ${version} PARENT_SCOPE)
endfunction()
