# isp_version_resource(<target> <description>)
#
# Gives a Windows program the version record that Explorer's properties show,
# with the project's version (the one version of every program).  isp.exe
# has its record among its other resources (src/win32_app/resources.rc).
# Elsewhere than Windows it does nothing.
if(WIN32)
  enable_language(RC)
endif()

function(isp_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(ISP_RESOURCE_NAME ${target})
  set(ISP_RESOURCE_FILE ${target}.exe)
  set(ISP_RESOURCE_DESCRIPTION "${description}")
  set(numbers ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} 0)
  list(TRANSFORM numbers REPLACE "^$" "0")
  list(SUBLIST numbers 0 4 numbers)
  list(JOIN numbers "," ISP_RESOURCE_VERSION_NUMBERS)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_resource.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
