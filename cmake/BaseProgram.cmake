# isp_base_program(<target> <kind>)
#
# Makes <target> a program that deliveries can be built on: it carries the
# identity record of src/platform/base_mark.cpp with <kind> (a name of
# kBaseKinds in src/platform/base_identity.h: window, console), which
# isp-pack looks for in a base's bytes.
function(isp_base_program target kind)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/base_mark.cpp)
  target_compile_definitions(${target} PRIVATE ISP_BASE_KIND="${kind}")
endfunction()
