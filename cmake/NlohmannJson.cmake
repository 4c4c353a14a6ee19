# Makes the host's header-only nlohmann/json usable by the cross build without
# putting /usr/include on the include path: the build tree gets a folder
# holding only nlohmann/ (a symbolic link to the host folder, or a copy where
# links are not possible), and the interface target `nlohmann_json_headers`
# points at it.

if(NOT TERVANE_NLOHMANN_DIR)
    set(TERVANE_NLOHMANN_DIR /usr/include/nlohmann)
endif()

if(NOT EXISTS "${TERVANE_NLOHMANN_DIR}/json.hpp")
    message(FATAL_ERROR
        "nlohmann/json.hpp not found in ${TERVANE_NLOHMANN_DIR}. "
        "Install nlohmann-json3-dev (bash scripts/setup.sh).")
endif()

set(TERVANE_NLOHMANN_INCLUDE_DIR "${CMAKE_BINARY_DIR}/third_party/include")
file(MAKE_DIRECTORY "${TERVANE_NLOHMANN_INCLUDE_DIR}")
if(NOT EXISTS "${TERVANE_NLOHMANN_INCLUDE_DIR}/nlohmann/json.hpp")
    file(REMOVE_RECURSE "${TERVANE_NLOHMANN_INCLUDE_DIR}/nlohmann")
    file(CREATE_LINK "${TERVANE_NLOHMANN_DIR}" "${TERVANE_NLOHMANN_INCLUDE_DIR}/nlohmann"
         SYMBOLIC RESULT _tervane_link_result)
    if(NOT _tervane_link_result EQUAL 0)
        file(COPY "${TERVANE_NLOHMANN_DIR}/" DESTINATION "${TERVANE_NLOHMANN_INCLUDE_DIR}/nlohmann")
    endif()
endif()

if(NOT TARGET nlohmann_json_headers)
    add_library(nlohmann_json_headers INTERFACE)
    target_include_directories(nlohmann_json_headers SYSTEM INTERFACE "${TERVANE_NLOHMANN_INCLUDE_DIR}")
    add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json_headers)
endif()
