# JUCE as Debian ships it, with our patches (cmake/juce-patches/*.patch) applied to a copy of
# its module source in the build tree. Debian's own package configuration is loaded with only
# its modules folder pointed at the copy, so every target that adds a JUCE module (plug-ins,
# tests, tools) compiles the patched copy and none reaches the system's. A patch that no longer
# applies exactly (a different JUCE) stops the configure step.
#
# The copy is made again whenever a patch or a module file is added, removed or changed, and
# only then: the next build configures again and re-makes it; an unchanged copy keeps its
# timestamps, and nothing is rebuilt. It lies at the same place in
# every build folder, so ccache, whose base folder is the source tree, sees the same relative
# paths from every build folder inside the tree and a second build folder hits the cache.

set(HOUSE_JUCE_VERSION 7.0.5)
set(HOUSE_SYSTEM_JUCE_CONFIG_DIR "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-${HOUSE_JUCE_VERSION}"
    CACHE PATH "Debian's JUCE package configuration, whose module source is copied and patched")
# A test of this file points it at patches of its own.
if(NOT DEFINED HOUSE_JUCE_PATCHES_DIR)
    set(HOUSE_JUCE_PATCHES_DIR "${CMAKE_CURRENT_LIST_DIR}/juce-patches")
endif()

# house_copy_patched_juce_modules(<system modules> <copy>)
# Makes <copy> Debian's modules with every patch applied, unless it already is.
function(house_copy_patched_juce_modules system_modules copy)
    find_program(HOUSE_PATCH_PROGRAM patch REQUIRED)
    # CONFIGURE_DEPENDS: every build globs again, so that a patch or module file added or
    # removed since makes it configure again, as a changed one does.
    file(GLOB patches CONFIGURE_DEPENDS "${HOUSE_JUCE_PATCHES_DIR}/*.patch")
    list(SORT patches)

    # What the copy is made from: every module file by name and content, and every patch.
    file(GLOB_RECURSE module_files LIST_DIRECTORIES false RELATIVE "${system_modules}" CONFIGURE_DEPENDS "${system_modules}/*")
    list(SORT module_files)
    set(inputs)
    foreach(file IN LISTS module_files)
        file(SHA256 "${system_modules}/${file}" hash)
        string(APPEND inputs "${file} ${hash}\n")
    endforeach()
    foreach(patch IN LISTS patches)
        file(SHA256 "${patch}" hash)
        string(APPEND inputs "${patch} ${hash}\n")
    endforeach()
    string(SHA256 fingerprint "${inputs}")

    # A change to any of them makes the build configure again, and so copy again.
    list(TRANSFORM module_files PREPEND "${system_modules}/")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${module_files} ${patches})

    set(stamp "${copy}.fingerprint")
    if(EXISTS "${stamp}" AND EXISTS "${copy}")
        file(READ "${stamp}" previous)
        if(previous STREQUAL fingerprint)
            return()
        endif()
    endif()

    message(STATUS "Copying JUCE's modules from ${system_modules} into ${copy} and applying our patches")
    file(REMOVE "${stamp}")
    file(REMOVE_RECURSE "${copy}")
    file(COPY "${system_modules}/" DESTINATION "${copy}")
    foreach(patch IN LISTS patches)
        execute_process(
            COMMAND "${HOUSE_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                    --directory "${copy}" --input "${patch}"
            RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE "${copy}")
            message(FATAL_ERROR "${patch} does not apply to the JUCE modules in ${system_modules}: "
                "they are not the JUCE ${HOUSE_JUCE_VERSION} the patch was made for.\n${output}")
        endif()
    endforeach()
    # Written last: a configure step stopped halfway makes the copy again.
    file(WRITE "${stamp}" "${fingerprint}")
endfunction()

set(house_system_juce_config "${HOUSE_SYSTEM_JUCE_CONFIG_DIR}/JUCEConfig.cmake")
if(NOT EXISTS "${house_system_juce_config}")
    message(FATAL_ERROR "No JUCE ${HOUSE_JUCE_VERSION} package configuration in ${HOUSE_SYSTEM_JUCE_CONFIG_DIR} "
        "(scripts/setup.sh installs juce-modules-source): our JUCE patches are made for that version.")
endif()
file(READ "${house_system_juce_config}" house_juce_config_text)
if(NOT house_juce_config_text MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
    message(FATAL_ERROR "${house_system_juce_config} does not set its modules folder as JUCE ${HOUSE_JUCE_VERSION}'s does")
endif()
set(HOUSE_SYSTEM_JUCE_MODULES_DIR "${CMAKE_MATCH_1}")
set(house_juce_patched_dir "${CMAKE_BINARY_DIR}/juce-patched")
house_copy_patched_juce_modules("${HOUSE_SYSTEM_JUCE_MODULES_DIR}" "${house_juce_patched_dir}/modules")

# Debian's configuration as it is but for where its modules come from; the files of its own it
# includes (the LV2 helper) stay where they are.
string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${HOUSE_SYSTEM_JUCE_CONFIG_DIR}" house_juce_config_text "${house_juce_config_text}")
string(REPLACE "${HOUSE_SYSTEM_JUCE_MODULES_DIR}" "${house_juce_patched_dir}/modules" house_juce_config_text "${house_juce_config_text}")
file(WRITE "${house_juce_patched_dir}/config/JUCEConfig.cmake.new" "${house_juce_config_text}")
configure_file("${house_juce_patched_dir}/config/JUCEConfig.cmake.new" "${house_juce_patched_dir}/config/JUCEConfig.cmake" COPYONLY)
configure_file("${HOUSE_SYSTEM_JUCE_CONFIG_DIR}/JUCEConfigVersion.cmake" "${house_juce_patched_dir}/config/JUCEConfigVersion.cmake" COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${house_system_juce_config}")

set(JUCE_DIR "${house_juce_patched_dir}/config" CACHE PATH "Debian's JUCE package configuration on the patched copy of its modules" FORCE)
find_package(JUCE ${HOUSE_JUCE_VERSION} EXACT CONFIG REQUIRED PATHS "${JUCE_DIR}" NO_DEFAULT_PATH)
if(NOT JUCE_MODULES_DIR STREQUAL "${house_juce_patched_dir}/modules")
    message(FATAL_ERROR "JUCE's modules come from ${JUCE_MODULES_DIR}, not from the patched copy in ${house_juce_patched_dir}/modules")
endif()

# The text every binary compiled from the patched copy carries, for the build's checks.
file(STRINGS "${HOUSE_JUCE_PATCHES_DIR}/message-manager-lock.patch" house_juce_marker_line REGEX "PatchMarker\\[\\] = \"")
if(NOT house_juce_marker_line MATCHES "PatchMarker\\[\\] = \"([^\"]+)\"")
    message(FATAL_ERROR "No marker text in ${HOUSE_JUCE_PATCHES_DIR}/message-manager-lock.patch")
endif()
set(HOUSE_JUCE_PATCH_MARKER "${CMAKE_MATCH_1}")
