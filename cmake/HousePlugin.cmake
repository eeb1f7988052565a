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

# house_add_plugin(<target> PRODUCT_NAME .. COMPANY_NAME .. MANUFACTURER_CODE .. PLUGIN_CODE ..
#                  VERSION .. VST3_CATEGORIES .. [NEEDS_MIDI_INPUT] [NEEDS_MIDI_OUTPUT]
#                  SOURCE_DIRS dirs.. [MODULES juce modules..] [LIBRARIES libs..])
#
# Adds a VST3 plug-in with the house settings. <target> is the plug-in's shared-code
# library, which the tests link: it re-exports the JUCE include folders and definitions,
# so tests reuse the JUCE code compiled into it instead of compiling JUCE again.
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

    set(sources)
    foreach(dir IN LISTS ARG_SOURCE_DIRS)
        file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS
            "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.h")
        list(APPEND sources ${dir_sources})
    endforeach()
    target_sources(${target} PRIVATE ${sources})

    target_compile_definitions(${target} PUBLIC
        ${HOUSE_JUCE_DEFINITIONS}
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0)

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
            PkgConfig::SYSTEM_CODECS
            Threads::Threads)

    # Tests link this library: hand them the JUCE headers and settings it was built with.
    target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
endfunction()

# house_add_test(<target> LINK <libs..> SOURCE_DIRS <dirs..>)
# One GoogleTest executable from every .cpp below the given folders, each test known to CTest.
function(house_add_test target)
    cmake_parse_arguments(ARG "" "" "LINK;SOURCE_DIRS" ${ARGN})
    set(sources)
    foreach(dir IN LISTS ARG_SOURCE_DIRS)
        file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
        list(APPEND sources ${dir_sources})
    endforeach()
    if(NOT sources)
        return()
    endif()
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main)
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/xdg-config")
endfunction()
