# Installs the changelog Debian asks of a package, its one entry naming the
# version of the sources now (as the package's control file does).
# KX_SOURCE_DIR, KX_WORK_DIR, KX_DOC_DIR and KX_MAINTAINER come from the
# install rule.
include(${KX_SOURCE_DIR}/packaging/Version.cmake)
kx_package_version(version ${KX_SOURCE_DIR})
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${KX_WORK_DIR}/changelog "kexora (${version}) unstable; urgency=medium

  * Built from the Kexora sources.

 -- ${KX_MAINTAINER}  ${date}
")
execute_process(COMMAND gzip -9nf ${KX_WORK_DIR}/changelog RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "packaging: gzip failed on the changelog")
endif()
file(INSTALL DESTINATION ${CMAKE_INSTALL_PREFIX}/${KX_DOC_DIR} TYPE FILE
  FILES ${KX_WORK_DIR}/changelog.gz)
