# Small helpers shared by the CMakeLists files of the subfolders.

# tervane_collect_sources(<out-var> <glob>...)
# Globs (CONFIGURE_DEPENDS, so new files are picked up at the next build)
# and returns a sorted list.
function(tervane_collect_sources out)
    file(GLOB _found LIST_DIRECTORIES false CONFIGURE_DEPENDS ${ARGN})
    list(SORT _found)
    set(${out} "${_found}" PARENT_SCOPE)
endfunction()

# tervane_collect_sources_recursive(<out-var> <glob>...)
function(tervane_collect_sources_recursive out)
    file(GLOB_RECURSE _found LIST_DIRECTORIES false CONFIGURE_DEPENDS ${ARGN})
    list(SORT _found)
    set(${out} "${_found}" PARENT_SCOPE)
endfunction()

# tervane_sources_define_wide_entry(<out-var> <source>...)
# TRUE when one of the sources defines wmain or wWinMain (then the executable
# needs -municode so the MinGW start-up code calls the wide entry point).
function(tervane_sources_define_wide_entry out)
    set(_wide FALSE)
    foreach(_src IN LISTS ARGN)
        if(_src MATCHES "\\.(cpp|cc|cxx|c)$" AND EXISTS "${_src}")
            file(STRINGS "${_src}" _hits REGEX "(^|[^A-Za-z0-9_])(wmain|wWinMain)[ \t]*\\(")
            if(_hits)
                set(_wide TRUE)
                break()
            endif()
        endif()
    endforeach()
    set(${out} ${_wide} PARENT_SCOPE)
endfunction()

# tervane_executable_entry(<target> <source>...)
# Adds -municode to <target> when its own sources have a wide entry point.
function(tervane_executable_entry target)
    tervane_sources_define_wide_entry(_wide ${ARGN})
    if(_wide)
        target_link_options(${target} PRIVATE -municode)
    endif()
endfunction()
