# JUCE settings every JUCE target of ours shares: no web browser or curl, and the codecs and
# image libraries from the system instead of the copies JUCE carries (Debian's JUCE leaves
# them out of its module sources).
set(HOUSE_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1)

# The settings of every plug-in's JUCE build.
set(HOUSE_PLUGIN_JUCE_DEFINITIONS
    ${HOUSE_JUCE_DEFINITIONS}
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=0)

# Multiply and add stay two roundings: a fused multiply-add, which the compiler may choose in one
# loop and not in its twin or its remainder, would make the output depend on the block size or
# the target CPU.
set(HOUSE_DSP_COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU,Clang>:-ffp-contract=off>)

# The JUCE modules any of our plug-ins compiles in.
set(HOUSE_JUCE_MODULES juce_audio_utils juce_gui_extra juce_dsp juce_audio_formats)

# JUCE's headers as the plug-ins see them, without the module sources that JUCE's targets carry:
# code compiled against this once can go into every plug-in, and each plug-in keeps the one copy
# of JUCE it compiles itself. Only settings that reach the headers matter here, and they are the
# plug-ins' own; the plug-ins' names and codes stay out, since no shared code may depend on them.
add_library(house_juce_headers INTERFACE)
foreach(module IN LISTS HOUSE_JUCE_MODULES)
    target_include_directories(house_juce_headers INTERFACE
        $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(house_juce_headers INTERFACE
        $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
target_compile_definitions(house_juce_headers INTERFACE
    ${HOUSE_PLUGIN_JUCE_DEFINITIONS}
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=0
    JucePlugin_Build_Standalone=0
    JucePlugin_Enable_ARA=0
    $<IF:$<CONFIG:DEBUG>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)
target_compile_features(house_juce_headers INTERFACE cxx_std_17)

# house_collect_sources(<variable> dirs..)
# The .cpp and .h files below the given folders (relative to the source tree, or absolute).
function(house_collect_sources variable)
    set(sources)
    foreach(dir IN LISTS ARGN)
        get_filename_component(folder "${dir}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
        file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h")
        list(APPEND sources ${dir_sources})
    endforeach()
    set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# Hidden symbols: two of our plug-ins loaded into one host process never bind to each other's
# classes, tables or embedded data.
function(house_hide_symbols target)
    set_target_properties(${target} PROPERTIES
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN TRUE)
endfunction()

# house_add_shared_code(<target> SOURCE_DIRS dirs.. [LIBRARIES libs..])
#
# A static library of our own code that several plug-ins link. It is compiled once, against
# house_juce_headers; the JUCE code it calls comes from the plug-in that links it.
function(house_add_shared_code target)
    cmake_parse_arguments(ARG "" "" "SOURCE_DIRS;LIBRARIES" ${ARGN})
    house_collect_sources(sources ${ARG_SOURCE_DIRS})
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    # The JUCE settings stay private: every target that links this one brings its own.
    target_link_libraries(${target}
        PUBLIC ${ARG_LIBRARIES}
        PRIVATE house_juce_headers juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
    target_compile_options(${target} PUBLIC ${HOUSE_DSP_COMPILE_OPTIONS})
    house_hide_symbols(${target})
endfunction()

# house_add_plugin(<target> PRODUCT_NAME .. COMPANY_NAME .. MANUFACTURER_CODE .. PLUGIN_CODE ..
#                  VERSION .. VST3_CATEGORIES .. [NEEDS_MIDI_INPUT] [NEEDS_MIDI_OUTPUT]
#                  SOURCE_DIRS dirs.. [MODULES juce modules..] [LIBRARIES libs..])
#
# Adds a VST3 plug-in with the house settings. <target> is the plug-in's shared-code
# library, which the tests link: it re-exports the JUCE include folders and definitions,
# so tests reuse the JUCE code compiled into it instead of compiling JUCE again. Every plug-in
# links the code shared by all of them, HouseCommon.
function(house_add_plugin target)
    house_use_light_juce_flags()
    set(flags NEEDS_MIDI_INPUT NEEDS_MIDI_OUTPUT)
    set(one_value PRODUCT_NAME COMPANY_NAME MANUFACTURER_CODE PLUGIN_CODE VERSION)
    set(multi_value VST3_CATEGORIES SOURCE_DIRS MODULES LIBRARIES)
    cmake_parse_arguments(ARG "${flags}" "${one_value}" "${multi_value}" ${ARGN})

    set(midi_in FALSE)
    set(midi_out FALSE)
    if(ARG_NEEDS_MIDI_INPUT)
        set(midi_in TRUE)
    endif()
    if(ARG_NEEDS_MIDI_OUTPUT)
        set(midi_out TRUE)
    endif()

    juce_add_plugin(${target}
        PRODUCT_NAME "${ARG_PRODUCT_NAME}"
        COMPANY_NAME "${ARG_COMPANY_NAME}"
        PLUGIN_MANUFACTURER_CODE "${ARG_MANUFACTURER_CODE}"
        PLUGIN_CODE "${ARG_PLUGIN_CODE}"
        VERSION "${ARG_VERSION}"
        FORMATS VST3
        VST3_CATEGORIES ${ARG_VST3_CATEGORIES}
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT ${midi_in}
        NEEDS_MIDI_OUTPUT ${midi_out}
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        COPY_PLUGIN_AFTER_BUILD FALSE)

    house_collect_sources(sources ${ARG_SOURCE_DIRS})
    target_sources(${target} PRIVATE ${sources})

    target_compile_definitions(${target} PUBLIC ${HOUSE_PLUGIN_JUCE_DEFINITIONS})
    # Public: tests and benchmarks compile the same inline code under the same rule.
    target_compile_options(${target} PUBLIC ${HOUSE_DSP_COMPILE_OPTIONS})

    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")

    target_link_libraries(${target}
        PRIVATE
            juce::juce_audio_utils
            juce::juce_gui_extra
            ${ARG_MODULES}
            juce::juce_recommended_config_flags
            juce::juce_recommended_warning_flags
        PUBLIC
            ${ARG_LIBRARIES}
            HouseCommon
            PkgConfig::SYSTEM_CODECS
            Threads::Threads)

    # The shared code calls JUCE, which lives in this library: whoever links it (the bundle, the
    # tests) reads this library once more after the shared code, so that the JUCE objects only
    # the shared code needs are found too. Those objects may call system libraries listed
    # before that second reading, which Debian's compiler drops as unneeded outside sanitizer
    # builds (--as-needed): the linker keeps every library listed.
    target_link_libraries(${target} INTERFACE "$<TARGET_LINKER_FILE:${target}>")
    target_link_options(${target} INTERFACE "LINKER:--no-as-needed")

    # Tests link this library: hand them the JUCE headers and settings it was built with.
    target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
endfunction()

# Runs a command on a virtual X display of its own, and where screenshots of editors and
# controls go.
set(HOUSE_WITH_DISPLAY "${CMAKE_CURRENT_LIST_DIR}/with-display.sh")
set(HOUSE_SCREENSHOT_DIR "${CMAKE_BINARY_DIR}/screenshots")

# house_add_test(<target> LINK <libs..> SOURCE_DIRS <dirs..> [WITH_DISPLAY])
# One GoogleTest executable from every .cpp below the given folders, each test known to CTest.
# WITH_DISPLAY runs every test on a virtual X display of its own (editor tests: pointer moves,
# menus, screenshots).
function(house_add_test target)
    cmake_parse_arguments(ARG "WITH_DISPLAY" "" "LINK;SOURCE_DIRS" ${ARGN})
    house_collect_sources(sources ${ARG_SOURCE_DIRS})
    if(NOT sources)
        return()
    endif()
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main)
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
    if(ARG_WITH_DISPLAY)
        target_compile_definitions(${target} PRIVATE HOUSE_SCREENSHOT_DIR="${HOUSE_SCREENSHOT_DIR}")
        set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${HOUSE_WITH_DISPLAY}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/xdg-config")
endfunction()
