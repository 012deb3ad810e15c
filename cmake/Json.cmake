# JSON through nlohmann/json, Debian's nlohmann-json3-dev: header-only, so the
# same headers serve the native, static, arm64 and Windows builds.  A cross
# build must not search the build machine's /usr/include as a whole, so the
# target isp_json sees only the nlohmann folder, through a link in the build
# tree.
find_path(ISP_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
  NO_DEFAULT_PATH)
if(NOT ISP_NLOHMANN_JSON_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (scripts/deps)")
endif()
set(ispJsonInclude ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${ispJsonInclude})
file(CREATE_LINK ${ISP_NLOHMANN_JSON_DIR}/nlohmann ${ispJsonInclude}/nlohmann SYMBOLIC)
add_library(isp_json INTERFACE)
target_include_directories(isp_json SYSTEM INTERFACE ${ispJsonInclude})
