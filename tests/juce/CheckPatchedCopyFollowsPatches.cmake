# Checks that cmake/PatchedJuce.cmake re-makes the patched copy at the next build when a patch
# or a module file is added or removed, and leaves it alone when nothing changed:
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -DGENERATOR=<generator> -P CheckPatchedCopyFollowsPatches.cmake
# It configures a project that includes the real PatchedJuce.cmake, with a stand-in for
# Debian's JUCE (a package configuration and two module files) and a patch folder of its own,
# then builds it after each change.

file(REMOVE_RECURSE "${WORK_DIR}")
set(modules "${WORK_DIR}/system/modules")
set(config "${WORK_DIR}/system/config")
set(patches "${WORK_DIR}/patches")
set(project "${WORK_DIR}/project")
set(build "${WORK_DIR}/build")
set(copy "${build}/juce-patched/modules")

file(WRITE "${modules}/juce_core/juce_core.h" "one\ntwo\n")
file(WRITE "${modules}/juce_events/juce_events.h" "alpha\nbeta\n")
# As Debian's configuration names its modules folder; the version file is all find_package needs.
file(WRITE "${config}/JUCEConfig.cmake" "set(JUCE_MODULES_DIR \"${modules}\" CACHE INTERNAL \"\")\n")
file(WRITE "${config}/JUCEConfigVersion.cmake"
    "set(PACKAGE_VERSION 7.0.5)\nset(PACKAGE_VERSION_EXACT TRUE)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
# The build reads its marker text from the lock patch.
file(WRITE "${patches}/message-manager-lock.patch"
    "--- a/juce_core/juce_core.h\n+++ b/juce_core/juce_core.h\n@@ -1,2 +1,3 @@\n one\n"
    "+static const char testPatchMarker[] = \"test marker\";\n two\n")
set(second_patch
    "--- a/juce_events/juce_events.h\n+++ b/juce_events/juce_events.h\n@@ -1,2 +1,2 @@\n alpha\n-beta\n+gamma\n")
file(WRITE "${project}/CMakeLists.txt"
    "cmake_minimum_required(VERSION 3.22)\nproject(PatchedCopyCheck NONE)\ninclude(\"${SOURCE_DIR}/cmake/PatchedJuce.cmake\")\n")

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed:\n${output}")
    endif()
endfunction()

function(build_after what)
    run("The build after ${what}" "${CMAKE_COMMAND}" --build "${build}")
endfunction()

function(expect_copy file text what)
    if(NOT EXISTS "${copy}/${file}")
        message(FATAL_ERROR "After ${what}, the copy has no ${file}")
    endif()
    file(READ "${copy}/${file}" found)
    if(NOT found STREQUAL text)
        message(FATAL_ERROR "After ${what}, the copy's ${file} reads\n${found}\nand not\n${text}")
    endif()
endfunction()

set(core_patched "one\nstatic const char testPatchMarker[] = \"test marker\";\ntwo\n")

run("Configuring" "${CMAKE_COMMAND}" -S "${project}" -B "${build}" -G "${GENERATOR}"
    "-DHOUSE_SYSTEM_JUCE_CONFIG_DIR=${config}" "-DHOUSE_JUCE_PATCHES_DIR=${patches}")
expect_copy(juce_core/juce_core.h "${core_patched}" "configuring")
expect_copy(juce_events/juce_events.h "alpha\nbeta\n" "configuring")

# Nothing changed: the copy stays as it was made, so nothing compiled from it is rebuilt.
file(TIMESTAMP "${copy}/juce_core/juce_core.h" made "%s%f")
build_after("no change")
file(TIMESTAMP "${copy}/juce_core/juce_core.h" kept "%s%f")
if(NOT kept STREQUAL made)
    message(FATAL_ERROR "A build with nothing changed made the copy again")
endif()

file(WRITE "${patches}/second.patch" "${second_patch}")
build_after("adding a patch")
expect_copy(juce_events/juce_events.h "alpha\ngamma\n" "adding a patch")
expect_copy(juce_core/juce_core.h "${core_patched}" "adding a patch")

file(REMOVE "${patches}/second.patch")
build_after("removing a patch")
expect_copy(juce_events/juce_events.h "alpha\nbeta\n" "removing a patch")

file(WRITE "${modules}/juce_events/juce_added.h" "added\n")
build_after("adding a module file")
expect_copy(juce_events/juce_added.h "added\n" "adding a module file")

file(REMOVE "${modules}/juce_events/juce_added.h")
build_after("removing a module file")
if(EXISTS "${copy}/juce_events/juce_added.h")
    message(FATAL_ERROR "After removing a module file, the copy still has it")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
